/*
 * Makes the depth grid's off-screen OpenGL context through EGL on Mesa's surfaceless platform and
 * builds its float depth framebuffer. The steps run in order. ChooseConfig takes the process-wide
 * display and a pbuffer-capable desktop-GL config, BindApi selects desktop OpenGL, Create makes
 * the context and MakeCurrent binds it with no surface. Only after that can LoadExtensions,
 * Renderer, Version and CreateDepthTarget call OpenGL. Every instance shares the display, while
 * each owns its config and context, which the destructor destroys.
 */
#include "engine/GridContext.h"

#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace {

// One EGL display for the process. It is never terminated: terminating it
// would pull the contexts of every other depth grid out from under them.
EGLDisplay sharedDisplay() {
    // Built once on the first call, thread-safely as a function-local static. A missing extension
    // entry point or a failed eglInitialize leaves EGL_NO_DISPLAY, which ChooseConfig reports as
    // failure.
    static EGLDisplay display = [] {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay d = EGL_NO_DISPLAY;
        if (getPlatformDisplay)
            d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY) {
            EGLint major = 0, minor = 0;
            if (!eglInitialize(d, &major, &minor))
                d = EGL_NO_DISPLAY;
        }
        return d;
    }();
    return display;
}

} // namespace

GridContext::~GridContext() {
    if (context_) {
        EGLDisplay d = static_cast<EGLDisplay>(display_);
        // The context is unbound first when this thread still has it current, so no destroyed
        // context stays current here.
        if (eglGetCurrentContext() == static_cast<EGLContext>(context_))
            eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(d, static_cast<EGLContext>(context_));
    }
}

bool GridContext::ChooseConfig() {
    EGLDisplay d = sharedDisplay();
    if (d == EGL_NO_DISPLAY)
        return false;
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    // Only the first matching config is taken; found of zero means the driver offers none for
    // pbuffers with desktop OpenGL.
    if (!eglChooseConfig(d, attributes, &config, 1, &found) || found < 1)
        return false;
    display_ = d;
    config_ = config;
    return true;
}

bool GridContext::BindApi() {
    return eglBindAPI(EGL_OPENGL_API) == EGL_TRUE;
}

bool GridContext::Create() {
    // A repeated call after success keeps the existing context, and without a chosen config
    // nothing is made.
    if (context_)
        return true;
    if (!display_ || !config_)
        return false;
    EGLContext c = eglCreateContext(static_cast<EGLDisplay>(display_),
                                    static_cast<EGLConfig>(config_), EGL_NO_CONTEXT, nullptr);
    if (c == EGL_NO_CONTEXT)
        return false;
    context_ = c;
    return true;
}

bool GridContext::MakeCurrent() {
    if (!context_)
        return false;
    // The API is per thread: the display's GLX side may have changed it.
    eglBindAPI(EGL_OPENGL_API);
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void GridContext::Release() {
    if (display_)
        eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                       EGL_NO_CONTEXT);
}

bool GridContext::LoadExtensions() {
    // GLEW looks for a GLX display even though the entry points it loads
    // serve any context: GLEW_ERROR_NO_GLX_DISPLAY is no failure here as long
    // as the framebuffer functions are there.
    const GLenum result = glewInit();
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY)
        return false;
    return glGenFramebuffers && glBindFramebuffer && glFramebufferRenderbuffer &&
           glCheckFramebufferStatus && glGenRenderbuffers && glBindRenderbuffer &&
           glRenderbufferStorage && glDeleteFramebuffers && glDeleteRenderbuffers;
}

std::string GridContext::Renderer() {
    // Pending errors are drained so that later glGetError checks see only errors raised from here
    // on.
    while (glGetError() != GL_NO_ERROR) {
    }
    const GLubyte* text = glGetString(GL_RENDERER);
    return text ? reinterpret_cast<const char*>(text) : "";
}

std::string GridContext::Version() {
    const GLubyte* text = glGetString(GL_VERSION);
    return text ? reinterpret_cast<const char*>(text) : "";
}

unsigned int GridContext::CreateDepthTarget(int pixelsX, int pixelsY, unsigned int& frameBuffer,
                                            unsigned int& depthBuffer) {
    // 32-bit float depths: a cleared 0.5 reads back as exactly 0.5.
    glGenRenderbuffers(1, &depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, pixelsX, pixelsY);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    // With no colour attachment, colour drawing and reading are switched off; otherwise the
    // framebuffer could report itself incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    const GLenum complete = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The status was read while the framebuffer was bound, and unbinding now leaves the target
    // unbound for the caller.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}
