// The stock display: the OpenGL window of the simulator in which the job is
// watched. It owns the stock block, the trackball and the view state, the
// spinning tool drawn at the tool position and the text overlay. Every paint
// draws a shaded background, the tool, the stock and the tool path in an
// orthographic view that fits the job's extents, turned, zoomed and shifted
// by the mouse; while the stock's cells are still being made the view plays
// an opening turn-and-zoom.
#pragma once

#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/glcanvas.h>

#include "display/FramePacer.h"
#include "display/GlErrorReport.h"
#include "display/SimOverlay.h"
#include "display/SimView.h"
#include "display/TurnedStockView.h"
#include "engine/EngineLinks.h"
#include "engine/SimBlock3d.h"
#include "geometry/3dObject.h"

// What the display reads of the simulator that owns it (the dialog with its
// job): the job's state, the path to draw and the overlay's job lines.
class RotaryStock;

class SimDisplaySource {
public:
    virtual ~SimDisplaySource() = default;
    virtual bool JobValid() const = 0;
    // The "HideToolPath" box is checked.
    virtual bool HidePath() const = 0;
    virtual GLPoint ToolPos() const = 0;
    // The drawn tool path, asked for when its drawing is rebuilt.
    virtual std::vector<PathVertex> PathVertices() const = 0;
    // The points stepped in the current tick (the stock's tick goes on
    // building its cells from the paint).
    virtual std::vector<GLPoint>& SteppedPoints() = 0;
    // Fills the job's lines of the overlay: length, cut time, extents, lines,
    // the current move's lines and tool.
    virtual void FillJobInfo(OverlayInfo& info) const = 0;
    // The turned stock when the job is carved from a cylinder (a job that
    // turns A), else none: the flat stock is drawn.
    virtual const RotaryStock* TurnedStock() const { return nullptr; }
};

class SimDisplay : public wxGLCanvas, public EngineDisplayLink, public EnginePlatformLink {
public:
    // A child of parent over rect. dialogLink carries the engine's status
    // messages and log lines; toolProfilePath is the tool cross-section
    // (tspin.dxf) the displayed tool is spun from.
    SimDisplay(wxWindow* parent, const wxRect& rect, SimDisplaySource& source,
               EngineDialogLink* dialogLink, const std::string& toolProfilePath);
    ~SimDisplay() override;

    // The job's extents; the view centres on them.
    void SetExtents(const GLBox& box);
    // A preset view (0 ISO, 1 Top, 2 Side, 3 Front); others only repaint.
    void SetViewPreset(int index);
    // A wheel step as the dialog forwards it.
    void WheelZoom(int delta);
    // The model point under a client pixel, halfway along the viewing ray.
    GLPoint PickPoint(int x, int y) const;
    // The componentwise bounds of the object's vertices at its position.
    static void UpdateObjectBounds(C3dObject& object);
    // The overlay's status panel.
    void AddMessage(const std::string& text, std::uint32_t colour);
    void ReplaceMessage(const std::string& earlier, const std::string& text, std::uint32_t colour);
    void FadeStep() { overlay.FadeStep(); }

    // Paints a frame at once, as a paint message does. The playback timer
    // uses it, at the pace of FrameDue, so that the 3D view neither starves
    // the rest of the window nor paints more often than the screen shows.
    void PaintNow();
    // A repaint is pending and the frame pacer allows one now; playing says
    // whether playback shares the time (paused, a frame owed is painted at
    // the screen's pace however long the last one took).
    bool FrameDue(bool playing = true) const;
    // Paints a frame in slices of about budgetMs each: the first slice
    // starts a frame, each slice draws the next cells of the stock into the
    // back buffer, the last one adds the path and the overlay and shows it.
    // Between slices the event loop draws the other windows and takes input;
    // a heavy frame thus never holds the window for long.
    void PaintSlice(double budgetMs);
    // A frame begun by PaintSlice is not shown yet.
    bool FrameInProgress() const { return slice_.open; }
    // The pace and the times of the frames painted so far.
    const FramePacer& Pacer() const { return pacer_; }
    FramePacer& Pacer() { return pacer_; }
    // Draws one frame into the back buffer and reads it back (RGB rows from
    // the bottom). False when the window has no usable context yet.
    bool CaptureFrame(std::vector<unsigned char>& rgb, int& width, int& height);
    // Frames painted so far.
    long framesPainted = 0;
    // Set by an owner whose timer paints the display (PaintNow when
    // FrameDue): the platform's paint messages then only mark a repaint as
    // pending, except where the window was uncovered.
    bool paintFromTimer = false;
    bool repaintPending = false;

    // EngineDisplayLink
    int GetRequestedTool() const override { return requestedTool; }
    void SetRequestedTool(int tool) override { requestedTool = tool; }
    void SetTool(CToolClass& tool) override;
    // Every repaint request of the display, the engine's included: a paint
    // message, or, while a timer paints (paintFromTimer), a note for it.
    void RequestRepaint(bool erase) override;
    GLBox GetExtents() const override { return extents; }
    // EnginePlatformLink
    void Beep(BeepKind kind) override;
    void MessageBox(const std::string& text) override;

    std::unique_ptr<wxGLContext> glContext;
    std::unique_ptr<C3dObject> toolPreview;
    int viewportW = 0;
    int viewportH = 0;
    OrthoView ortho;
    double modelview[16] = {};
    double projection[16] = {};
    int viewport[4] = {0, 0, 0, 0};
    CSimBlock3d stock;
    SimViewState view;
    SimOverlay overlay;
    GLBox extents{GLPoint(0, 0, 0, 0), GLPoint(100, 100, -5, 0)};
    GLPoint mouseWorld;
    double viewCentreX = 50.0;
    double viewCentreY = 50.0;
    bool rebuildPath = false;
    unsigned int pathList = 0;
    int requestedTool = 0;

    // mouse handling
    bool panning = false;
    bool zoomDragging = false;
    bool rotating = false;
    int lastMouseX = 0;
    int lastMouseY = 0;
    GLPoint panAnchor;

private:
    bool MakeCurrent();
    void Frame();
    void RenderScene();
    // A frame's parts: the projection, background, lights and tool (the
    // view's matrices captured); the stock's cells [first, last); the path.
    void BeginScene();
    void DrawStock(std::size_t first, std::size_t last);
    void EndScene();
    // The opening animation asks for its next frame.
    void RequestOpeningFrame();
    void Background();
    // The frame's OpenGL state, set in this one place: lights, depth test
    // and function, blending, culling, normals. Every drawing step after it
    // leaves the state as it found it.
    void SetupSceneState();
    void Lights();
    void ReportGlErrors();
    void DrawPath();
    void PaintOverlay();
    OverlayInfo Info() const;
    void Capture(bool on);

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnMiddleDown(wxMouseEvent& event);
    void OnMiddleUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    SimDisplaySource& source_;
    EngineDialogLink* dialogLink_;
    TurnedStockView turnedView_;
    FramePacer pacer_;
    GlErrorReport glErrors_;
    bool contextChecked_ = false;
    // The frame being painted in slices.
    struct SlicedFrame {
        bool open = false;
        std::size_t nextCell = 0;
        double busyMs = 0.0;
    } slice_;

    wxDECLARE_EVENT_TABLE();
};

// The one stock display, while it exists.
extern SimDisplay* g_pSimDisplay;
