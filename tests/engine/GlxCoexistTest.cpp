// The depth grid beside a GLX context in the same process and thread, as the
// stock display's window context will be: each engine operation makes its own
// EGL context current and lets go of it, and the cells are drawn in the GLX
// context.
// gtest and our headers come before Xlib's, whose macros (None, Bool,
// Status) would clash with them.
#include <gtest/gtest.h>

#include <cstdlib>

#include <GL/glew.h>

#include <EGL/egl.h>

#include "engine/SimBlock3d.h"
#include "tests/engine/EngineTestSupport.h"
#include "tools/ToolClass.h"

#include <GL/glx.h>

namespace {

struct GlxPbuffer {
    Display* dpy = nullptr;
    GLXContext ctx = nullptr;
    GLXPbuffer pbuf = 0;
    GlxPbuffer() {
        dpy = XOpenDisplay(nullptr);
        if (!dpy)
            return;
        const int attrs[] = {GLX_DRAWABLE_TYPE,
                             GLX_PBUFFER_BIT,
                             GLX_RENDER_TYPE,
                             GLX_RGBA_BIT,
                             GLX_RED_SIZE,
                             8,
                             GLX_GREEN_SIZE,
                             8,
                             GLX_BLUE_SIZE,
                             8,
                             GLX_DEPTH_SIZE,
                             24,
                             None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), attrs, &count);
        if (!configs || count < 1)
            return;
        const int size[] = {GLX_PBUFFER_WIDTH, 64, GLX_PBUFFER_HEIGHT, 64, None};
        pbuf = glXCreatePbuffer(dpy, configs[0], size);
        ctx = glXCreateNewContext(dpy, configs[0], GLX_RGBA_TYPE, nullptr, True);
        XFree(configs);
    }
    ~GlxPbuffer() {
        if (!dpy)
            return;
        glXMakeContextCurrent(dpy, None, None, nullptr);
        if (ctx)
            glXDestroyContext(dpy, ctx);
        if (pbuf)
            glXDestroyPbuffer(dpy, pbuf);
        XCloseDisplay(dpy);
    }
    bool ok() const { return dpy && ctx && pbuf; }
    bool makeCurrent() { return glXMakeContextCurrent(dpy, pbuf, pbuf, ctx); }
    void release() { glXMakeContextCurrent(dpy, None, None, nullptr); }
};

} // namespace

TEST(GlxBeside, GridAndDisplayContextsTakeTurns) {
    // The OpenGL depth grid's contexts are what take turns here, also where
    // a software renderer would get the CPU grid.
    setenv("KERFO_DEPTH_GRID", "gl", 1);
    GlxPbuffer glx;
    if (!glx.ok())
        GTEST_SKIP() << "no GLX pbuffer on this display";
    ASSERT_TRUE(glx.makeCurrent());
    glewInit();
    glx.release();

    std::vector<CToolClass> saved = g_toolCrib;
    CToolClass mill;
    mill.metric = true;
    mill.diameter = mill.bottomFlat = 20;
    mill.fluteLength = 20;
    mill.tNumber = 1;
    g_toolCrib = {mill};
    g_bMetric = true;

    TestLinks t;
    CSimBlock3d block(t.links());
    // The turns are taken only by the OpenGL pass: the CPU pass needs no context.
    block.gridChoice = DepthGridChoice::OpenGL;
    block.SetResolution(0);
    block.SetBottom(-0.9999);
    block.Setup(GLBox(GLPoint(0, 0, -1), GLPoint(100, 100, 0)));
    ASSERT_TRUE(block.HasHeightMap());
    while (block.building)
        block.BuildCells(false);
    t.display.SetRequestedTool(1);

    auto render = [&] {
        EXPECT_TRUE(glx.makeCurrent());
        glClearColor(1, 1, 1, 0);
        glClearDepth(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 100, 0, 100, 100, -100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_LIGHT0);
        glPushMatrix();
        block.Draw();
        glPopMatrix();
        std::vector<unsigned char> px(64 * 64 * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glx.release();
        return px;
    };
    auto white = [](const std::vector<unsigned char>& px, int x, int y) {
        const unsigned char* p = &px[static_cast<size_t>(y * 64 + x) * 4];
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    };

    std::vector<unsigned char> px = render();
    EXPECT_FALSE(white(px, 32, 32));
    std::vector<GLPoint> points = {GLPoint(50, 50, -1.5)};
    block.Tick(points);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_EQ(t.dialog.status.size(), 1u)
        << (t.dialog.status.empty() ? std::string("no status") : t.dialog.status.back());
    px = render();
    EXPECT_TRUE(white(px, 32, 32));
    EXPECT_FALSE(white(px, 5, 5));

    // A display that forgets to let go of its context first: the grid's
    // context cannot be made current beside it, the pass says so and cuts
    // nothing, and the display's context is left alone.
    ASSERT_TRUE(glx.makeCurrent());
    points = {GLPoint(20, 20, -1.5)};
    block.Tick(points);
    EXPECT_EQ(t.dialog.status.back(), "Failure in GL subsystem. Error #5");
    EXPECT_EQ(glXGetCurrentContext(), glx.ctx);
    glx.release();
    px = render();
    EXPECT_FALSE(white(px, 13, 13));
    // Taking turns again, the next pass cuts.
    points = {GLPoint(20, 20, -1.5)};
    block.Tick(points);
    px = render();
    EXPECT_TRUE(white(px, 13, 13));

    g_toolCrib = saved;
}
