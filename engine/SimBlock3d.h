// The stock block: the depth grid of the job's stock, the 32 x 32 cells that
// sample it and that the display draws, the cutter that the playback renders
// into the grid at every tool position, and the tool it is built from.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/BlockCell.h"
#include "engine/EngineLinks.h"
#include "engine/ZMap.h"
#include "engine/compare/StockColouring.h"
#include "geometry/3dObject.h"
#include "tools/ToolClass.h"

class CSimBlock3d {
public:
    explicit CSimBlock3d(const EngineLinks& links = EngineLinks());
    ~CSimBlock3d();
    CSimBlock3d(const CSimBlock3d&) = delete;
    CSimBlock3d& operator=(const CSimBlock3d&) = delete;

    // Resolution index of the dialog's combo: 0 Low, 1 Med, 2 High, 3 Extreme.
    void SetResolution(int index);
    // Z of the stock's bottom face.
    void SetBottom(double z);
    // Builds a new depth grid over the job's extents and starts building the
    // cells.
    void Setup(const GLBox& box);
    bool HasHeightMap() const { return zmap != nullptr; }
    // Creates the next batch of cells (at most 11, or 10 ms' worth).
    void BuildCells(bool restart);

    // One playback tick: renders the cutter at every point, reads the grid
    // back, refreshes the cells around the points and empties the list. While
    // the cells are being built, or with no tool or no grid, the points stay.
    void Tick(std::vector<GLPoint>& points);
    // Makes the crib tool with that G-code number the tool in use.
    void SelectTool(int number);
    // Refreshes the cells the cutter can have touched at p.
    void RefreshAround(const GLPoint& p);

    // Draws the stock into the current context (the display's, view set up).
    // A range of cells [first, last) draws part of it: a frame may be drawn
    // in slices, each with the same view. Each cell in view is drawn at the
    // level its size on the screen asks for (LevelForSamplePixels), its mesh
    // built again only when that level or its heights changed; cells outside
    // the view are left out.
    void Draw(std::size_t first = 0, std::size_t last = static_cast<std::size_t>(-1));
    // Builds the cell's mesh at the level from its heights as they are.
    void BuildCellMesh(BlockCell& cell, int level) const;
    // The level the view of the last Draw asks for at a cell of this block
    // (kNoMeshLevel when no cell was in view).
    int lastLevel = kNoMeshLevel;
    // When set, the level a cell (by index) is drawn at instead of the one
    // the view asks for: tests draw neighbours at different levels, as a
    // frame can while the meshes of a new zoom are being built.
    std::function<int(std::size_t, int)> adjustLevel;

    // World size of one depth-grid pixel, the playback's step; 0 without grid.
    double CellSize() const { return zmap ? zmap->cellSize : 0.0; }

    CToolClass tool;
    C3dObject cutter;
    std::unique_ptr<ZMap> zmap;
    C3dObject stockObject;
    double lengthX = 0.0;
    double lengthY = 0.0;
    int resolution = 1;
    int gridCells = 1024;
    BlockCell templateCell;
    double cellLenY = 0.0;
    double cellLenX = 0.0;
    double stepX = 0.0;
    double stepY = 0.0;
    int pointsPerSide = 16;
    double buildProgress = 0.0;
    bool building = false;
    int toolInUse = -1;
    int material = 4;
    std::vector<std::unique_ptr<BlockCell>> cells;

    // Which pass computes the depth grid: Automatic (the environment variable
    // KERFO_DEPTH_GRID=gl|cpu may settle it) takes the CPU pass where OpenGL
    // is a software rasteriser or cannot be had. Read by every Setup.
    DepthGridChoice gridChoice = DepthGridChoice::Automatic;
    // The pass the last Setup settled on.
    DepthGridBackend GridBackend() const {
        return zmap ? zmap->Backend() : DepthGridBackend::OpenGL;
    }

    // The threads that every depth grid of this block stamps with and that
    // refresh its cells.
    WorkerPool& Pool() const { return *pool_; }

    // How the depth grid's context is made; tests replace it to make a step
    // fail.
    std::function<std::unique_ptr<GridContext>()> makeContext;
    // Refresh every touched cell once per tick instead of once per position
    // (the same heights: the copy does not change while the cells are
    // filled), and mark it dirty only when a height changed (an unchanged
    // cell would compile the same list again). The benchmark turns it off to
    // measure what it saves.
    bool mergeRefresh = true;
    // What the last Draw did (summed over the slices of a frame): meshes
    // built, cells drawn and their triangles.
    int meshesBuiltLastDraw = 0;
    int cellsDrawnLastDraw = 0;
    long trianglesLastDraw = 0;
    // When set and active, the cells are drawn in its colours (the deviation
    // from the design) instead of the material's.
    const StockColouring* colouring = nullptr;
    // Keep the cells up to date with the grid at every tick; a run with no
    // window (which exports from the grid itself) turns it off.
    bool refreshCells = true;
    // Where the last tick's time went, in milliseconds. With measureTick the
    // pass waits for its drawing to finish before it reads, so that render
    // and read-back are told apart (the total stays the same).
    struct TickTimes {
        double render = 0.0;
        double readBack = 0.0;
        double refresh = 0.0;
        int cellsRefreshed = 0;
    } lastTick;
    bool measureTick = false;

private:
    void markAround(const GLPoint& p, std::vector<char>& marks) const;

    EngineLinks links_;
    // The threads that the depth grid's CPU pass and the cells' refresh share.
    std::shared_ptr<WorkerPool> pool_ = std::make_shared<WorkerPool>();
    // Where BuildCells goes on.
    int nextRow_ = 0;
    int nextColumn_ = 0;
    std::vector<int> wantedLevel_;
    std::vector<int> toBuild_;
    // Each drawn corner's colour while a colouring is active.
    std::vector<unsigned char> cornerColours_;
    std::vector<char> marks_;
    std::vector<int> marked_;
};
