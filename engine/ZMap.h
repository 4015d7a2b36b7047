// The depth grid: the master copy of the stock as heights over the XY plane.
//
// An off-screen depth buffer of square pixels (GridSize: 1024 or 2048 along
// the longer side of a stock up to 1000 units, the same pixel size beyond),
// looked at from above through an orthographic projection whose near
// plane is Z = +R and far plane Z = -R: depth d holds height z = 2 R d - R, so
// 0.5 is the stock top Z = 0. The subtraction pass renders the cutter into it
// with GL_LESS, so every pixel keeps the lowest surface the cutter reached;
// the CPU copy is refreshed after every pass and sampled into the cells.
//
// The same grid can be computed on the CPU instead (CpuStamp): the cutter's
// lower envelope is stamped straight into the CPU copy, with no OpenGL
// context at all. The interface stays the same; BeginPass, DrawCutter and
// EndPass collect the positions and stamp them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/BlockCell.h"
#include "engine/CpuStamp.h"
#include "engine/DepthGridBackend.h"
#include "engine/GridSize.h"
#include "engine/EngineLinks.h"
#include "engine/GridContext.h"
#include "geometry/GLPoint.h"

class C3dObject;

// One step of the grid's OpenGL set-up: what it does (false: it failed, with
// a detail for the texts' %s), why the grid goes to the CPU when it fails and
// the pass was left to choose, and what the operator is told when it fails
// and OpenGL was asked for: a message box (with a warning beep or not), a
// status line, a host log line and a beep (empty texts: none).
struct GlSetupStep {
    const char* name;
    std::function<bool()> run;
    const char* fallback;
    const char* box;
    bool boxBeeps;
    const char* status;
    const char* log;
    BeepKind beep;
};

class ZMap {
public:
    // The context defaults to the off-screen EGL one.
    explicit ZMap(const EngineLinks& links = EngineLinks(),
                  std::unique_ptr<GridContext> context = nullptr);
    ~ZMap();
    ZMap(const ZMap&) = delete;
    ZMap& operator=(const ZMap&) = delete;

    // Which pass computes the grid; asked before Init (OpenGL by default).
    // Automatic takes the CPU pass when the renderer is a software rasteriser
    // or no OpenGL context can be made.
    void SetChoice(DepthGridChoice choice) { choice_ = choice; }
    // The pass Init settled on.
    DepthGridBackend Backend() const { return backend_; }

    // Sets up the grid over the object's bounds, its context and buffers, and
    // primes it. Callers look at pixelsX: 0 means no usable grid. Any step of
    // the OpenGL set-up that fails leaves either the CPU grid (Automatic) or,
    // told to the operator, no grid at all (OpenGL).
    bool Init(C3dObject* object, const GLPoint& direction, int gridCells);
    // Renders the object (the stock object when null) keeping the highest
    // surface; clear first resets the whole grid to Z = 0.
    void Prime(C3dObject* object, const GLPoint* direction, bool clear);

    // The subtraction pass: BeginPass makes the grid's context current and
    // leaves it current until EndPass; DrawCutter renders the object once at
    // its position.
    void BeginPass();
    void DrawCutter(C3dObject& object);
    void EndPass();
    // Waits until the pass's drawing is done (for timing it apart from the
    // read-back).
    void FinishDrawing();
    // Brings depthCopy up to date with the grid.
    void ReadBack();
    // Samples depthCopy into a cell of the stock block; true when a height
    // changed.
    bool FillCell(int column, int row, BlockCell& cell, int resolution) const;

    // The true size of a pixel along X and Y: the stock's sides over the
    // pixel counts (square but for the rounding of the counts).
    double StepX() const;
    double StepY() const;
    // The pixel is larger than the resolution asks: the grid was held to
    // kGridPixelBound pixels or to the largest framebuffer.
    bool PixelEnlarged() const { return pixelEnlarged_; }

    // Height of a stored depth, and the depth of a height.
    double HeightOf(double depth) const { return 2 * depthNear * depth - depthNear; }
    // The cutter geometry cached for the pass no longer matches its object.
    void ForgetCutter() {
        cutterCache.source = nullptr;
        cpuCutter_.source = nullptr;
    }

    // The CPU copy as the CPU pass writes it (no depths while it is empty),
    // and the pass itself, for callers that stamp positions of their own and
    // want to know what each did.
    StampGrid CpuGrid();
    CpuStamp& Stamper() { return stamp_; }
    // The CPU pass stamps with the owner's pool from now on.
    void LendPool(std::shared_ptr<WorkerPool> pool) { stamp_.UsePool(std::move(pool)); }
    // When set, the next CPU pass tells what each of its positions did, in
    // the order they were drawn (the crash check reads them); it is emptied
    // when the pass stamped nothing.
    std::vector<StampEffect>* passEffects = nullptr;

    int gridCells = 0;
    double depthNear = 100.0;
    double depthFar = 100.0;
    C3dObject* stockObject = nullptr;
    GLPoint viewDir{0.0, 0.0, -1.0, 0.0};
    GLPoint boxMin;
    GLPoint boxMax;
    double width = 0.0;
    double height = 0.0;
    int pixelsX = 0;
    int pixelsY = 0;
    std::vector<float> depthCopy;
    double cellSize = 0.0;
    std::unique_ptr<GridContext> glContext;
    unsigned int frameBuffer = 0;
    unsigned int depthBuffer = 0;

    // Ways of doing the pass that give the same grid; both on by default. The
    // benchmark turns them off to measure what they save.
    struct Tuning {
        // Draw the cutter from a vertex array without the triangles that stand
        // edge-on to the view (they cover no pixel), instead of sending every
        // triangle one vertex call at a time.
        bool cutterArray = true;
        // Read back only the rectangle the pass can have changed.
        bool partialReadBack = true;
    } tuning;

private:
    bool hasContext() const {
        return backend_ == DepthGridBackend::OpenGL && glContext && glContext->Exists();
    }
    bool cpu() const { return backend_ == DepthGridBackend::Cpu; }
    // Leaves OpenGL behind and keeps the grid in the CPU copy only.
    void startCpu(const std::string& why);
    // Frees the buffers and the context of a set-up that failed.
    void dropOpenGL();
    void reportFailure(const GlSetupStep& step, const std::string& detail);
    void primeCpu(bool clear);
    void stampPending();
    void status(const std::string& text) const;
    void log(const std::string& text) const;
    void applyProjection() const;
    void applySize(const GridSize& size);
    // With the context current: holds the grid to the largest framebuffer.
    void fitFramebuffer();
    void markAllChanged();
    void growChanged(double x, double y, double radius);
    void prepareCutter(const C3dObject& object);

    EngineLinks links_;
    DepthGridChoice choice_ = DepthGridChoice::OpenGL;
    DepthGridBackend backend_ = DepthGridBackend::OpenGL;
    // The CPU pass: positions drawn since BeginPass, the highest height in
    // the grid (cuts only lower it), and which object the stamp's envelope
    // was taken from.
    CpuStamp stamp_;
    std::vector<GLPoint> pending_;
    double ceiling_ = 0.0;
    // Upper bounds of the CPU copy's runs of pixels (StampGrid::blockMax).
    std::vector<float> blockMax_;
    struct CpuCutter {
        const C3dObject* source = nullptr;
        size_t vertexCount = 0;
        size_t indexCount = 0;
    } cpuCutter_;
    // True between a BeginPass that made the context current and EndPass.
    bool passCurrent_ = false;
    bool pixelEnlarged_ = false;
    // The pixel rectangle changed since the last read-back, or everything.
    bool changedAll_ = true;
    int changedX0_ = 0, changedY0_ = 0, changedX1_ = -1, changedY1_ = -1;

    struct CutterCache {
        const C3dObject* source = nullptr;
        size_t vertexCount = 0;
        size_t indexCount = 0;
        GLPoint direction;
        // Corners of the triangles that cover pixels, three floats each.
        std::vector<float> corners;
        // Reach of the placed cutter from its position, in X and Y.
        double reach = 0.0;
        // Whether edge-on triangles were left out (only for an upright cutter).
        bool culled = false;
    } cutterCache;
};
