// An off-screen OpenGL context for tests: Mesa's surfaceless EGL platform, a
// compatibility-profile context (OpenGL 1.x calls work) and a framebuffer
// object to render into, so no X display is needed.
//
//     EglTestContext gl(64, 64);
//     ASSERT_TRUE(gl.ok()) << gl.error();
//     ... draw ..., gl.readPixels() / gl.readDepths()
//
// Link kerfo::opengl. Include this before any other GL header.
#pragma once

#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>
#include <vector>

// Owns a surfaceless EGL context and a framebuffer object with an RGBA8 colour and a 24-bit depth
// renderbuffer; the constructor does all the setup, and after any failed step ok() is false and
// error() names that step. Copying is deleted because the destructor frees the context and the GL
// names.
class EglTestContext {
public:
    // Both renderbuffers and the viewport take this size, so readPixels() returns width * height *
    // 4 bytes: 64 x 64 gives 16384.
    EglTestContext(int width = 64, int height = 64) : width_(width), height_(height) { open(); }
    ~EglTestContext() { close(); }
    EglTestContext(const EglTestContext&) = delete;
    EglTestContext& operator=(const EglTestContext&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Makes this context current again (after another context was used).
    bool makeCurrent() {
        // False when open() stopped before a display or context existed.
        if (display_ == EGL_NO_DISPLAY || context_ == EGL_NO_CONTEXT)
            return false;
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return false;
        // With no surface the default framebuffer has nothing to draw into, so the framebuffer
        // object is bound again each time.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        return true;
    }

    // RGBA bytes, bottom row first.
    std::vector<unsigned char> readPixels() const {
        std::vector<unsigned char> px(static_cast<size_t>(width_) * height_ * 4);
        // Rows are packed with no padding, so the read fills the vector exactly.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    // Window depths in [0, 1], bottom row first.
    std::vector<float> readDepths() const {
        std::vector<float> d(static_cast<size_t>(width_) * height_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
        return d;
    }

private:
    // Callers write "return fail(...)", so open() stops at the first failed step; whatever was
    // made before it is freed by close().
    void fail(const std::string& why) {
        error_ = why;
        ok_ = false;
    }

    void open() {
        // The platform-display entry point is an extension looked up at run time; when it is
        // absent display_ stays EGL_NO_DISPLAY and the next check fails.
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            display_ =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY)
            return fail("no surfaceless EGL display");
        EGLint major = 0;
        EGLint minor = 0;
        if (!eglInitialize(display_, &major, &minor))
            return fail("eglInitialize failed");
        // A pbuffer-capable desktop OpenGL config with 8 bits a colour channel and a 24-bit depth
        // buffer; no pbuffer is ever created, since drawing goes into the framebuffer object.
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,
                                        EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_DEPTH_SIZE,
                                        24,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count < 1)
            return fail("no EGL config for desktop OpenGL");
        // The API must be bound before eglCreateContext, or the context would be made for the
        // currently bound API.
        if (!eglBindAPI(EGL_OPENGL_API))
            return fail("eglBindAPI(EGL_OPENGL_API) failed");
        const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                         EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
        if (context_ == EGL_NO_CONTEXT)
            return fail("eglCreateContext failed");
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return fail("eglMakeCurrent failed");
        // Lets GLEW load entry points that the driver does not advertise as extensions.
        glewExperimental = GL_TRUE;
        // Under EGL glewInit may answer GLEW_ERROR_NO_GLX_DISPLAY although the
        // entry points are loaded.
        GLenum glew = glewInit();
        if (glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY)
            return fail("glewInit failed");
        // The framebuffer calls are function pointers loaded by GLEW; a null pointer means they
        // are not available.
        if (!glGenFramebuffers)
            return fail("no framebuffer objects");
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width_, height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        // Checked only after both attachments, since the status describes the whole framebuffer.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return fail("framebuffer incomplete");
        glViewport(0, 0, width_, height_);
        ok_ = true;
    }

    void close() {
        // No display means open() made nothing to free.
        if (display_ == EGL_NO_DISPLAY)
            return;
        if (context_ != EGL_NO_CONTEXT) {
            // GL deletions act on the current context, so this one is made current first.
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
            // The pointer test covers an open() that failed before glewInit loaded the delete
            // functions.
            if (fbo_ && glDeleteFramebuffers) {
                glDeleteFramebuffers(1, &fbo_);
                glDeleteRenderbuffers(1, &colour_);
                glDeleteRenderbuffers(1, &depth_);
            }
            // The context is released from the thread before it is destroyed.
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display_, context_);
        }
        // The display is shared by every context of the process: it is left
        // initialised rather than terminated under another test's context.
    }

    int width_;
    int height_;
    bool ok_ = false;
    std::string error_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint fbo_ = 0;
    GLuint colour_ = 0;
    GLuint depth_ = 0;
};
