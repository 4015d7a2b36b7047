/*
 * An OpenGL canvas that draws the simulated stock, the spinning tool preview, the toolpath and a
 * text overlay, and turns mouse drags into panning, zooming and trackball rotation. PaintNow draws
 * a frame whole, while PaintSlice spreads it over time-boxed calls. Both run BeginScene,
 * DrawStock, EndScene and PaintOverlay and report frame times to pacer_, which together with
 * repaintPending answers FrameDue. When paintFromTimer is set, RequestRepaint only raises
 * repaintPending for the timer to act on. SetTool and rebuildPath mark display lists stale, and
 * the next paint frees them with the context current.
 */
#include "display/SimDisplay.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include <chrono>

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "display/GlxRelease.h"
#include "engine/RotaryStock.h"
#include "geometry/MaterialTable.h"
#include "tools/WideText.h"
#include "tools/shape/ToolShape.h"

// Set by the constructor; the destructor clears it only while it still points at the display being
// destroyed.
SimDisplay* g_pSimDisplay = nullptr;

namespace {

// The bitmap fonts need GLUT's own start-up once per process.
void EnsureGlut() {
    // Checked on the first call only; if GLUT is already started elsewhere, glutInit is skipped.
    static bool started = false;
    if (started)
        return;
    started = true;
    if (glutGet(GLUT_INIT_STATE))
        return;
    int argc = 1;
    char name[] = "kerfo";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
}

// Only Latin-1 glyphs exist in the bitmap font.
std::string FontText(const std::string& utf8) {
    std::string out;
    // Each code point below 256 becomes one Latin-1 byte; any other shows as '?'.
    for (wchar_t c : narrowToWide(utf8))
        out.push_back(c < 256 ? static_cast<char>(c) : '?');
    return out;
}

wxGLAttributes CanvasAttributes(bool* supported) {
    wxGLAttributes attrs;
    // Only the 24-bit format is tested; the 16-bit fallback is returned untested.
    attrs.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
    *supported = wxGLCanvas::IsDisplaySupported(attrs);
    if (*supported)
        return attrs;
    wxGLAttributes fallback;
    fallback.PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
    return fallback;
}

// Without the wanted format (double-buffered RGBA with a 24-bit depth
// buffer) the display says so once and makes do with a 16-bit depth buffer.
const wxGLAttributes& DisplayAttributes() {
    static bool supported = false;
    // Chosen once per process; supported is set during this initialisation, before the check below
    // reads it.
    static const wxGLAttributes attrs = CanvasAttributes(&supported);
    static bool told = false;
    if (!supported && !told) {
        told = true;
        wxBell();
        wxMessageBox("ChoosePixelFormat Display Failed");
    }
    return attrs;
}

double NowMs() {
    using namespace std::chrono;
    // Only differences of these values mean anything, since the steady clock's epoch is
    // unspecified.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The screen's refresh period; 60 Hz when the screen does not say.
double RefreshPeriodMs(const wxWindow* window) {
    const int index = wxDisplay::GetFromWindow(window);
    const int hz = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index))
                       .GetCurrentMode()
                       .refresh;
    // 144 Hz gives 6.94 ms; a mode reporting 0 gives 16.67 ms.
    return 1000.0 / (hz > 0 ? hz : 60);
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(SimDisplay, wxGLCanvas)
    EVT_PAINT(SimDisplay::OnPaint)
    EVT_SIZE(SimDisplay::OnSize)
    EVT_ERASE_BACKGROUND(SimDisplay::OnEraseBackground)
    EVT_LEFT_DOWN(SimDisplay::OnLeftDown)
    EVT_LEFT_UP(SimDisplay::OnLeftUp)
    EVT_LEFT_DCLICK(SimDisplay::OnLeftDClick)
    EVT_MIDDLE_DOWN(SimDisplay::OnMiddleDown)
    EVT_MIDDLE_UP(SimDisplay::OnMiddleUp)
    EVT_RIGHT_DOWN(SimDisplay::OnRightDown)
    EVT_RIGHT_UP(SimDisplay::OnRightUp)
    EVT_MOTION(SimDisplay::OnMotion)
    EVT_MOUSEWHEEL(SimDisplay::OnWheel)
    EVT_MOUSE_CAPTURE_LOST(SimDisplay::OnCaptureLost)
wxEND_EVENT_TABLE()
    // clang-format on

    SimDisplay::SimDisplay(wxWindow* parent, const wxRect& rect, SimDisplaySource& source,
                           EngineDialogLink* dialogLink, const std::string& toolProfilePath)
    : wxGLCanvas(parent, DisplayAttributes(), wxID_ANY, rect.GetPosition(), rect.GetSize(),
                 wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      toolPreview(std::make_unique<C3dObject>()), stock(EngineLinks{dialogLink, this, this}),
      source_(source), dialogLink_(dialogLink), pacer_(RefreshPeriodMs(parent)) {
    g_pSimDisplay = this;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    LoadToolProfile(*toolPreview, toolProfilePath);
    // The viewport starts at the client size the canvas was created with; OnSize keeps it current
    // afterwards.
    const wxSize size = GetClientSize();
    viewportW = size.x;
    viewportH = size.y;
    view.ball.SetViewport(viewportW, viewportH);
}

SimDisplay::~SimDisplay() {
    // The lists of the tool and the path belong to this context.
    if (glContext && MakeCurrent()) {
        toolPreview->DeleteDisplayList();
        if (pathList != 0)
            glDeleteLists(pathList, 1);
        ReleaseGlxContext();
    }
    if (g_pSimDisplay == this)
        g_pSimDisplay = nullptr;
}

bool SimDisplay::MakeCurrent() {
    // Made on first use.
    if (!glContext)
        glContext = std::make_unique<wxGLContext>(this);
    if (!glContext->IsOK()) {
        // The window's pixel format took no context: said once, then the
        // paints draw nothing.
        if (!contextChecked_) {
            contextChecked_ = true;
            wxBell();
            wxMessageBox("SetPixelFormat Failed in Display");
        }
        return false;
    }
    // A hidden window is not drawn; callers take false as nothing to paint.
    if (!IsShownOnScreen())
        return false;
    return glContext->SetCurrent(*this);
}

void SimDisplay::SetExtents(const GLBox& box) {
    extents = box;
    // The box's midpoint: X from 0 to 100 gives 50. BeginScene later overwrites both from the
    // fitted projection.
    viewCentreX = (box.max.x() - box.min.x()) / 2 + box.min.x();
    viewCentreY = (box.max.y() - box.min.y()) / 2 + box.min.y();
}

void SimDisplay::SetViewPreset(int index) {
    view.SetViewPreset(index);
    RequestRepaint(true);
}

void SimDisplay::WheelZoom(int delta) {
    view.Wheel(delta);
    RequestRepaint(true);
}

void SimDisplay::RequestRepaint(bool erase) {
    // Under the timer a repaint is only flagged, so the timer can ask FrameDue and the pacer can
    // hold it back; otherwise wxWidgets queues a paint event.
    if (paintFromTimer)
        repaintPending = true;
    else
        Refresh(erase);
}

void SimDisplay::ReplaceMessage(const std::string& earlier, const std::string& text,
                                std::uint32_t colour) {
    overlay.ReplaceMessage(earlier, text, colour);
}

void SimDisplay::AddMessage(const std::string& text, std::uint32_t colour) {
    overlay.AddMessage(text, colour);
}

void SimDisplay::UpdateObjectBounds(C3dObject& object) {
    // Seeds that every vertex narrows; with no vertices the box stays inverted, min 999 and max
    // -999.
    double lo[3] = {999, 999, 999};
    double hi[3] = {-999, -999, -999};
    for (const GLPoint& v : object.vertices) {
        const GLPoint p = v + object.position;
        const double c[3] = {p.x(), p.y(), p.z()};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], c[i]);
            hi[i] = std::max(hi[i], c[i]);
        }
    }
    object.bounds = GLBox(GLPoint(lo[0], lo[1], lo[2], 0), GLPoint(hi[0], hi[1], hi[2], 0));
}

void SimDisplay::SetTool(CToolClass& tool) {
    toJobUnits(tool, g_bMetric);
    // The old list belongs to this window's context: the next paint deletes it.
    toolPreview->listStale = true;
    BuildSpinToolSolid(*toolPreview, tool.diameter, tool.taper, tool.fluteLength, tool.bottomFlat,
                       tool.bottomRad);
    toolPreview->materialIndex = toolMaterialIndex;
    // The tool points down the negative Z axis.
    toolPreview->direction = GLPoint(0.0, 0.0, -1.0, 0.0);
    // Taken after the solid is rebuilt, with each vertex offset by the object's position.
    UpdateObjectBounds(*toolPreview);
}

void SimDisplay::Beep(BeepKind /*kind*/) {
    wxBell();
}

void SimDisplay::MessageBox(const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text.c_str()));
}

// ---- painting --------------------------------------------------------------

void SimDisplay::OnEraseBackground(wxEraseEvent& /*event*/) {
    // The frame covers the whole window; erasing would only flicker.
}

void SimDisplay::OnPaint(wxPaintEvent& /*event*/) {
    // wxWidgets expects a wxPaintDC in a paint handler even though GL draws the pixels.
    wxPaintDC dc(this);
    PaintNow();
}

bool SimDisplay::FrameDue(bool playing) const {
    // A pending request and the pacer's consent are both needed; playing makes the pacer add its
    // rest after heavy frames.
    return repaintPending && pacer_.Due(NowMs(), playing);
}

void SimDisplay::RequestOpeningFrame() {
    // The stock's drawing finds out that the cells are complete only within
    // the frame: until then every frame asks for the next.
    if (stock.buildProgress < kStockBuiltProgress && stock.HasHeightMap() && source_.JobValid())
        repaintPending = true;
}

void SimDisplay::PaintNow() {
    // Cleared first, so requests raised during this frame, by RequestOpeningFrame or by the end of
    // building, survive it. A whole frame also abandons any sliced frame in progress.
    repaintPending = false;
    slice_.open = false;
    RequestOpeningFrame();
    // Without a current context nothing is drawn and no frame time is recorded; the build still
    // advances below.
    if (MakeCurrent()) {
        const double start = NowMs();
        Frame();
        SwapBuffers();
        // The frame is timed to its end: the renderer works behind the calls.
        glFinish();
        pacer_.FrameDrawn(start, NowMs());
        ++framesPainted;
    }
    ReleaseGlxContext();
    // The paints carry the creation of the cells on together with the timer;
    // the frame after the last cell shows the finished stock.
    if (stock.building) {
        stock.Tick(source_.SteppedPoints());
        if (!stock.building)
            repaintPending = true;
    }
}

void SimDisplay::PaintSlice(double budgetMs) {
    const double start = NowMs();
    // Without a context the partial frame is dropped along with the request.
    if (!MakeCurrent()) {
        slice_.open = false;
        repaintPending = false;
        ReleaseGlxContext();
        return;
    }
    // The first slice clears the colour buffer and sets up the scene; BeginScene saves the
    // viewport and matrices that later slices reload.
    if (!slice_.open) {
        repaintPending = false;
        RequestOpeningFrame();
        if (toolPreview->listStale) {
            toolPreview->DeleteDisplayList();
            toolPreview->listStale = false;
        }
        glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        BeginScene();
        slice_ = SlicedFrame{true, 0, 0.0};
    } else {
        // The same view as the frame's first slice.
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(modelview);
    }
    // A thirty-second of the stock at a time, until the budget is spent; the
    // renderer works behind the calls, hence the wait before each look at
    // the clock.
    const std::size_t cellCount = source_.JobValid() ? stock.cells.size() : 0;
    // 1000 cells give chunks of 31, so 33 chunks with the last of 8. At least one chunk is drawn
    // per call even when the budget is already spent, so a frame always moves on.
    const std::size_t chunk = std::max<std::size_t>(cellCount / 32, 1);
    while (slice_.nextCell < cellCount) {
        const std::size_t last = std::min(slice_.nextCell + chunk, cellCount);
        DrawStock(slice_.nextCell, last);
        slice_.nextCell = last;
        glFinish();
        if (NowMs() - start > budgetMs)
            break;
    }
    // Only the slice that draws the last cell adds the path and overlay and swaps.
    if (slice_.nextCell >= cellCount) {
        if (cellCount == 0)
            DrawStock(0, 0); // the stock's own upkeep (lists to free, progress)
        EndScene();
        PaintOverlay();
        ReportGlErrors();
        SwapBuffers();
        glFinish();
        slice_.open = false;
        ++framesPainted;
    }
    const double end = NowMs();
    // busyMs sums the slices' working time without the gaps between them, so three slices of 5 ms
    // give FrameDrawn(end - 15, end).
    slice_.busyMs += end - start;
    if (!slice_.open)
        pacer_.FrameDrawn(end - slice_.busyMs, end);
    ReleaseGlxContext();
    if (stock.building) {
        stock.Tick(source_.SteppedPoints());
        if (!stock.building)
            repaintPending = true;
    }
}

void SimDisplay::Frame() {
    if (toolPreview->listStale) {
        toolPreview->DeleteDisplayList();
        toolPreview->listStale = false;
    }
    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT);
    RenderScene();
    PaintOverlay();
    ReportGlErrors();
}

void SimDisplay::ReportGlErrors() {
    // Drained once per frame; a context that lost itself keeps answering,
    // hence the bound.
    for (int i = 0; i < 16; ++i) {
        const GLenum code = glGetError();
        if (code == GL_NO_ERROR)
            return;
        const std::string line = glErrors_.Line(code);
        // Repeats of a code already logged come back empty and are dropped; without a dialog link
        // nothing is logged.
        if (!line.empty() && dialogLink_ != nullptr)
            dialogLink_->LogToHost(line);
    }
}

bool SimDisplay::CaptureFrame(std::vector<unsigned char>& rgb, int& width, int& height) {
    if (!MakeCurrent())
        return false;
    width = viewportW;
    height = viewportH;
    // Into a framebuffer of its own: what another window covers of this one
    // is never drawn into the window's buffers.
    static const bool loaded = glewInit() == GLEW_OK || glGenFramebuffers != nullptr;
    GLuint fbo = 0;
    GLuint buffers[2] = {0, 0};
    if (loaded && glGenFramebuffers != nullptr) {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(2, buffers);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  buffers[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        // Depth and stencil together, since Lights clears both.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  buffers[1]);
        // An incomplete framebuffer is torn down and the capture reads the back buffer instead.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteRenderbuffers(2, buffers);
            glDeleteFramebuffers(1, &fbo);
            fbo = 0;
        } else {
            glReadBuffer(GL_COLOR_ATTACHMENT0);
        }
    }
    if (fbo == 0)
        glReadBuffer(GL_BACK);
    // There is no SwapBuffers, so the captured frame never reaches the window.
    Frame();
    glFinish();
    rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    // Rows are tightly packed: width 101 gives 303 bytes per row, where the default alignment of 4
    // would pad to 304 and overrun rgb. The bottom row comes first.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    if (fbo != 0) {
        // The default framebuffer is bound again before the objects go.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(2, buffers);
        glDeleteFramebuffers(1, &fbo);
    }
    ReleaseGlxContext();
    return true;
}

void SimDisplay::RenderScene() {
    BeginScene();
    DrawStock(0, stock.cells.size());
    EndScene();
}

void SimDisplay::BeginScene() {
    const RotaryStock* turned = source_.JobValid() ? source_.TurnedStock() : nullptr;
    GLBox fitted = extents;
    if (turned) {
        // The view fits the cylinder, its axis along X, with room for it to
        // stand up out of the screen when the view turns.
        const double r = turned->Radius();
        // A cylinder of radius 10 from X 0 to 50 fits X -10 to 60, Y -15 to 15 and Z -10 to 10; A
        // keeps the extents' range.
        fitted.min = GLPoint(turned->XMin() - r, -1.5 * r, -r, extents.min.a());
        fitted.max = GLPoint(turned->XMax() + r, 1.5 * r, r, extents.max.a());
    }
    ortho = FitExtents(fitted, viewportW, viewportH);
    // Depth clears to 0 and SetupSceneState tests GL_GREATER, so the first fragment at any pixel
    // passes.
    glClearDepth(0.0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, viewportW, viewportH);
    glOrtho(ortho.left, ortho.right, ortho.bottom, ortho.top, ortho.nearZ, ortho.farZ);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // The background is drawn in plain ortho coordinates, before any view transform.
    Background();

    viewCentreX = (ortho.right - ortho.left) / 2 + ortho.left;
    viewCentreY = (ortho.top - ortho.bottom) / 2 + ortho.bottom;
    const double* pan = view.pan;
    glTranslated(-pan[0], -pan[1], pan[2]);
    // With the final translation the three make a net move that puts the world point viewCentre +
    // pan at the view centre, so the rotation and zoom between them act about that point.
    glTranslated(viewCentreX + pan[0], viewCentreY + pan[1], -pan[2]);
    SetupSceneState();
    view.ball.ApplyRotation();

    // Opening turn and zoom while the cells are made.
    if (stock.buildProgress <= 0.0)
        stock.buildProgress += 0.001;
    // g is the square root of progress: 0.25 gives 0.5, turning 177.25° about X, 77.25° about Y
    // and -37.25° about Z with zoom 0.4. As g nears 1 the turns vanish and zoom nears 0.8. During
    // the build this zoom replaces the user's.
    double g = std::sqrt(stock.buildProgress * 10000) / 100;
    if (stock.buildProgress < kStockBuiltProgress && source_.JobValid() && !turned) {
        g = std::max(g, 0.0);
        glRotated(354.5 - 354.5 * g, 1, 0, 0);
        glRotated(154.5 - 154.5 * g, 0, 1, 0);
        glRotated(74.5 * g - 74.5, 0, 0, 1);
        view.zoom = g * 100 * 0.008;
    }
    glScaled(view.zoom, view.zoom, view.zoom);
    glTranslated(-(viewCentreX + pan[0]), -(viewCentreY + pan[1]), -pan[2]);

    // A quarter degree per scene, so the tool spins at a speed that follows the frame rate.
    toolPreview->spinAngle -= 0.25;
    toolPreview->position = source_.ToolPos();
    // Saved so lighting changes made while drawing the tool do not reach the stock.
    glPushAttrib(GL_LIGHTING_BIT);
    toolPreview->Draw();
    glPopAttrib();

    // Kept for PickPoint and for the later slices of a sliced frame.
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
}

void SimDisplay::DrawStock(std::size_t first, std::size_t last) {
    if (!source_.JobValid())
        return;
    glPushMatrix();
    if (const RotaryStock* turned = source_.TurnedStock()) {
        // The cylinder turned by the current A, under the standing tool.
        if (first == 0) {
            glRotated(source_.ToolPos().a(), 1.0, 0.0, 0.0);
            turnedView_.Draw(*turned, stock.material);
        }
    } else {
        // Cells from first up to, not including, last.
        stock.Draw(first, last);
    }
    glPopMatrix();
}

void SimDisplay::EndScene() {
    // The cached list is freed here, where the context is current; DrawPath builds it again.
    if (rebuildPath) {
        if (pathList != 0)
            glDeleteLists(pathList, 1);
        pathList = 0;
        rebuildPath = false;
    }
    // The path shows while building even when hidden, and never without a valid job.
    if (source_.JobValid() && (!source_.HidePath() || stock.building)) {
        // The path list turns off lighting, depth test and blending; these saved bits restore
        // them.
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
        glPushMatrix();
        // On a turned stock the path lies on the stock and turns with it.
        if (source_.TurnedStock())
            glRotated(source_.ToolPos().a(), 1.0, 0.0, 0.0);
        DrawPath();
        glPopMatrix();
        glPopAttrib();
    }
}

void SimDisplay::Background() {
    // Bands from grey-blue below to pale above, unlit and under everything.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    const double W = std::fabs(ortho.right - ortho.left);
    const double H = std::fabs(ortho.bottom - ortho.top);
    // Sixty bands per view height from -2H to 2H, 240 in all, each ten view widths wide. The
    // colour runs linearly in t/H, so bands outside 0 to H continue past c0 and c1. A zero-height
    // view draws none, which also keeps the loop from never ending.
    const double step = H / 60;
    const double c0[3] = {0.3, 0.3734, 0.39203};
    const double c1[3] = {0.7, 0.77, 0.79};
    if (step > 0.0) {
        for (double t = -2 * H; t < 2 * H; t += step) {
            glColor3d(c0[0] + (c1[0] - c0[0]) * t / H, c0[1] + (c1[1] - c0[1]) * t / H,
                      c0[2] + (c1[2] - c0[2]) * t / H);
            glRectd(-10 * W / 2, -H / 2 + t, 10 * W / 2, -H / 2 + t + step);
        }
    }
    glPopAttrib();
}

void SimDisplay::SetupSceneState() {
    Lights();
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    // Reversed depth test, matching the clear depth of 0 in BeginScene.
    glDepthFunc(GL_GREATER);
    // The stock fades in through its material's alpha.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    // With colour material off, surfaces take their colours from glMaterial, not glColor.
    glDisable(GL_COLOR_MATERIAL);
    // The zoom scales the model, and with it the normals: lit at unit length
    // the material looks the same at every zoom.
    glEnable(GL_NORMALIZE);
}

void SimDisplay::Lights() {
    const GLfloat pos0[4] = {0, 0, 1, 0};
    const GLfloat pos1[4] = {1, 0, 1, 0};
    const GLfloat pos2[4] = {-1, 0, 1, 0};
    // Three directional lights (w 0) set under an identity modelview, so they stay fixed to the
    // viewer however the view turns.
    glPushMatrix();
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, pos0);
    glLightfv(GL_LIGHT1, GL_POSITION, pos1);
    glLightfv(GL_LIGHT2, GL_POSITION, pos2);
    glPopMatrix();

    const GLfloat global[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glShadeModel(GL_SMOOTH);
    // Depth and stencil are cleared here, once per scene.
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);

    const GLfloat white[4] = {1, 1, 1, 1};
    const GLfloat spec[4] = {0.6f, 0.6f, 0.6f, 1};
    for (GLenum light : {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2}) {
        glEnable(light);
        glLightfv(light, GL_DIFFUSE, white);
        glLightfv(light, GL_SPECULAR, spec);
        glLightfv(light, GL_AMBIENT, white);
        glLightf(light, GL_SPOT_EXPONENT, 64);
    }

    // A lamp above the visible centre. Extents wholly at negative X and Y
    // would give it no distance to fall off over; it then shines unweakened.
    double h = std::max(extents.max.x(), extents.max.y());
    // Positional (w 1) and, unlike the first three, placed under the current modelview.
    const GLfloat pos3[4] = {0, 0, static_cast<GLfloat>(h), 1};
    const GLfloat diffuse3[4] = {0.6f, 0.6f, 0.6f, 1};
    const GLfloat spec3[4] = {0.1f, 0.1f, 0.1f, 1};
    const GLfloat ambient3[4] = {0, 0, 0, 1};
    const GLfloat down[3] = {0, 0, -1};
    glEnable(GL_LIGHT3);
    glLightfv(GL_LIGHT3, GL_POSITION, pos3);
    glLightfv(GL_LIGHT3, GL_DIFFUSE, diffuse3);
    glLightfv(GL_LIGHT3, GL_SPECULAR, spec3);
    glLightfv(GL_LIGHT3, GL_AMBIENT, ambient3);
    glLightfv(GL_LIGHT3, GL_SPOT_DIRECTION, down);
    glLightf(GL_LIGHT3, GL_CONSTANT_ATTENUATION, h > 0 ? 0.0f : 1.0f);
    // The factor is 3h/d: with h 100 it is 3 at distance 100 and 1 at 300.
    glLightf(GL_LIGHT3, GL_LINEAR_ATTENUATION, h > 0 ? static_cast<GLfloat>(1.0 / (3 * h)) : 0.0f);
    glLightf(GL_LIGHT3, GL_QUADRATIC_ATTENUATION, 0);
    // A 90° cutoff with exponent 0 lights the whole half-space below the lamp evenly.
    glLightf(GL_LIGHT3, GL_SPOT_CUTOFF, 90);
    glLightf(GL_LIGHT3, GL_SPOT_EXPONENT, 0);
}

void SimDisplay::DrawPath() {
    // Compiled once, then replayed until EndScene frees it.
    if (pathList != 0) {
        glCallList(pathList);
        return;
    }
    const std::vector<PathSegment> lines =
        BuildPathSegments(source_.PathVertices(), extents, source_.TurnedStock() != nullptr);
    pathList = glGenLists(1);
    // With no list name free nothing is drawn, and the next frame tries again.
    if (pathList == 0)
        return;
    glNewList(pathList, GL_COMPILE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    for (const PathSegment& s : lines) {
        // Each segment carries its own colour.
        glColor3fv(s.rgb);
        glVertex3d(s.from.x(), s.from.y(), s.from.z());
        glVertex3d(s.to.x(), s.to.y(), s.to.z());
    }
    glEnd();
    glEndList();
    glCallList(pathList);
}

OverlayInfo SimDisplay::Info() const {
    OverlayInfo info;
    info.mouse = mouseWorld;
    info.toolPos = source_.ToolPos();
    info.jobValid = source_.JobValid();
    info.toolName = wideToNarrow(stock.tool.name);
    info.requestedTool = requestedTool;
    // Extents spanning more than one A value count as rotary.
    info.rotary = extents.min.a() != extents.max.a();
    info.building = stock.building;
    info.buildProgress = stock.buildProgress;
    source_.FillJobInfo(info);
    return info;
}

void SimDisplay::PaintOverlay() {
    EnsureGlut();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Pixel coordinates with the origin at the lower left, deep enough in Z for any raster
    // position.
    glOrtho(0, viewportW, 0, viewportH, -100000, 100000);
    glViewport(0, 0, viewportW, viewportH);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Every matrix and bit pushed here is popped at the end, so the 3D view and a later slice are
    // untouched.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    overlay.lineHeight = 12;
    for (const OverlayLine& line : overlay.Lines(Info())) {
        const std::string text = FontText(line.text);
        // The pixel width places the text for its alignment.
        const int width = glutBitmapLength(GLUT_BITMAP_HELVETICA_12,
                                           reinterpret_cast<const unsigned char*>(text.c_str()));
        float rgba[4];
        SimOverlay::TextColour(line.colour, line.opacity, rgba);
        glColor4fv(rgba);
        glRasterPos2i(SimOverlay::TextX(line.align, viewportW, width),
                      overlay.LineY(line.line, viewportH));
        for (char c : text)
            glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, static_cast<unsigned char>(c));
    }
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// ---- mouse -----------------------------------------------------------------

GLPoint SimDisplay::PickPoint(int x, int y) const {
    const double wx = x;
    // Window y runs down and GL's y runs up, hence the flip against the viewport height.
    const double wy = viewport[3] - y;
    double a[3] = {0, 0, 0};
    double b[3] = {0, 0, 0};
    gluUnProject(wx, wy, 0.0, modelview, projection, viewport, &a[0], &a[1], &a[2]);
    gluUnProject(wx, wy, 1.0, modelview, projection, viewport, &b[0], &b[1], &b[2]);
    // The midpoint of the near and far points under the cursor, using the matrices saved by the
    // last BeginScene.
    return GLPoint((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, 0.0);
}

void SimDisplay::Capture(bool on) {
    // Keeps captures and releases paired, one of each per drag.
    if (on && !HasCapture())
        CaptureMouse();
    else if (!on && HasCapture())
        ReleaseMouse();
}

void SimDisplay::OnSize(wxSizeEvent& event) {
    // Skip lets the canvas's own size handling run too.
    event.Skip();
    const wxSize size = GetClientSize();
    viewportW = size.x;
    viewportH = size.y;
    view.ball.SetViewport(viewportW, viewportH);
}

void SimDisplay::OnLeftDown(wxMouseEvent& event) {
    Capture(true);
    const int x = event.GetX();
    const int y = event.GetY();
    // Ctrl+Shift rotates, Ctrl pans and Shift zooms; a plain click only captures and takes the
    // focus.
    if (event.ControlDown() && event.ShiftDown()) {
        view.ball.BeginDrag(x, y);
        rotating = true;
    } else if (event.ControlDown()) {
        panning = true;
        panAnchor = PickPoint(x, y);
        lastMouseX = x;
        lastMouseY = y;
    } else if (event.ShiftDown()) {
        zoomDragging = true;
        lastMouseX = x;
        lastMouseY = y;
    }
    SetFocus();
    event.Skip();
}

void SimDisplay::OnLeftUp(wxMouseEvent& event) {
    // Releasing the left button ends any of the three drags.
    zoomDragging = rotating = panning = false;
    Capture(false);
    event.Skip();
}

void SimDisplay::OnLeftDClick(wxMouseEvent& /*event*/) {
    view.Home();
    RequestRepaint(true);
}

void SimDisplay::OnMiddleDown(wxMouseEvent& event) {
    view.ball.BeginDrag(event.GetX(), event.GetY());
    rotating = true;
    RequestRepaint(true);
}

void SimDisplay::OnMiddleUp(wxMouseEvent& /*event*/) {
    view.ball.EndDrag();
    rotating = false;
    RequestRepaint(true);
}

void SimDisplay::OnRightDown(wxMouseEvent& event) {
    // A right drag pans with no modifier.
    panning = true;
    Capture(true);
    panAnchor = PickPoint(event.GetX(), event.GetY());
    lastMouseX = event.GetX();
    lastMouseY = event.GetY();
}

void SimDisplay::OnRightUp(wxMouseEvent& event) {
    panning = false;
    lastMouseX = event.GetX();
    lastMouseY = event.GetY();
    Capture(false);
}

void SimDisplay::OnMotion(wxMouseEvent& event) {
    const int x = event.GetX();
    const int y = event.GetY();
    // The world point under the mouse feeds the overlay, hence a repaint on every move.
    mouseWorld = PickPoint(x, y);
    RequestRepaint(true);
    if (panning) {
        // The anchor is taken at the last mouse position under the current view; subtracting the
        // world difference from pan makes the scene follow the cursor.
        panAnchor = PickPoint(lastMouseX, lastMouseY);
        const GLPoint& c = mouseWorld;
        view.pan[0] -= c.x() - panAnchor.x();
        view.pan[1] -= c.y() - panAnchor.y();
        view.pan[2] -= c.z() - panAnchor.z();
        lastMouseX = x;
        lastMouseY = y;
    } else if (zoomDragging) {
        // Zoom follows the vertical movement since the last event.
        view.ZoomDrag(lastMouseY, y);
        lastMouseX = x;
        lastMouseY = y;
    } else if (rotating) {
        view.ball.Drag(x, y);
    }
    event.Skip();
}

void SimDisplay::OnWheel(wxMouseEvent& event) {
    WheelZoom(event.GetWheelRotation());
}

void SimDisplay::OnCaptureLost(wxMouseCaptureLostEvent& /*event*/) {
    // Losing the capture ends every drag, so none stays on.
    zoomDragging = rotating = panning = false;
}
