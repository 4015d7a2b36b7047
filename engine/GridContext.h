// The depth grid's own OpenGL context: off-screen, on Mesa's surfaceless EGL
// platform, so the engine needs no window and no X server. Rendering goes into
// a framebuffer object, never into a surface.
//
// Each step is virtual so that tests can make one of them fail and watch the
// depth grid report it.
#pragma once

#include <string>

class GridContext {
public:
    GridContext() = default;
    virtual ~GridContext();
    GridContext(const GridContext&) = delete;
    GridContext& operator=(const GridContext&) = delete;

    // Finds the display and a configuration that can render off-screen with
    // desktop OpenGL (what a pixel format is to a window).
    virtual bool ChooseConfig();
    // Selects desktop OpenGL for the context about to be created.
    virtual bool BindApi();
    // Creates the rendering context; false when none could be made.
    virtual bool Create();
    virtual bool Exists() const { return context_ != nullptr; }
    // Makes the context current on this thread, with no surface.
    virtual bool MakeCurrent();
    // Leaves no EGL context current on this thread.
    virtual void Release();
    // Loads the framebuffer entry points; true when they are there.
    virtual bool LoadExtensions();
    // What the current context renders with and its version (GL_RENDERER,
    // GL_VERSION).
    virtual std::string Renderer();
    virtual std::string Version();
    // With the context current: a framebuffer with a 32-bit float depth
    // renderbuffer of that size, left unbound. Returns the framebuffer's
    // completeness (GL_FRAMEBUFFER_COMPLETE when usable); the names are set
    // whatever it says, for the caller to delete.
    virtual unsigned int CreateDepthTarget(int pixelsX, int pixelsY, unsigned int& frameBuffer,
                                           unsigned int& depthBuffer);

protected:
    void* display_ = nullptr;
    void* config_ = nullptr;
    void* context_ = nullptr;
};
