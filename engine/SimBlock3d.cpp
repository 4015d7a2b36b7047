/*
 * Keeps a depth grid of the stock (ZMap) together with the cells that display it. Setup makes a
 * new grid and starts creating cells. BuildCells spreads that work over several calls, and Tick
 * keeps calling it while building is true. After that, each Tick draws the cutter at every queued
 * position into the grid, reads the grid back and refills the cells those positions touched. The
 * refill runs on the shared worker pool. Draw projects each cell to pick a mesh level, rebuilds
 * the meshes that are stale on the pool, and then issues the GL draws on the calling thread.
 */
#include "engine/SimBlock3d.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>

#include "engine/CellMesher.h"
#include "geometry/MaterialTable.h"
#include "geometry/TextFormat.h"

#if KERFO_HAVE_TOOLSHAPE
#include "tools/shape/ToolShape.h"
#endif

// By default each Setup gets a new GridContext from this factory. If the factory is emptied, Setup
// passes null instead.
CSimBlock3d::CSimBlock3d(const EngineLinks& links)
    : makeContext([] { return std::make_unique<GridContext>(); }), links_(links) {}

CSimBlock3d::~CSimBlock3d() = default;

// Only stores the values. They take effect at the next Setup, which reads gridCells and
// pointsPerSide.
void CSimBlock3d::SetResolution(int index) {
    resolution = index;
    gridCells = GridCellsForResolution(index);
}

void CSimBlock3d::SetBottom(double z) {
    stockObject.bottomZ = z;
}

void CSimBlock3d::Setup(const GLBox& box) {
    lengthX = box.max.x() - box.min.x();
    lengthY = box.max.y() - box.min.y();
    links_.Dialog().LogToHost(FormatText("Kerfo Width/Height X:%.4f, Y:%.4f", lengthX, lengthY));
    stockObject.bounds = box;

    // The old grid is dropped first. If the new grid's Init yields no pixels, the block is left
    // with no height map rather than the old one.
    zmap.reset();
    auto grid = std::make_unique<ZMap>(links_, makeContext ? makeContext() : nullptr);
    grid->LendPool(pool_);
    std::string badChoice;
    // An unrecognised environment value comes back in badChoice and is reported, and the resolved
    // choice is used instead.
    grid->SetChoice(ResolveDepthGridChoice(gridChoice, &badChoice));
    if (!badChoice.empty())
        links_.Dialog().LogToHost("Kerfo ignores KERFO_DEPTH_GRID=" + badChoice + " (gl or cpu)");
    grid->Init(&stockObject, GLPoint(0.0, 0.0, -1.0, 0.0), gridCells);
    // A width of zero pixels means Init produced no grid, so nothing after this is set up.
    if (grid->pixelsX != 0)
        links_.Dialog().LogToHost(
            FormatText("Kerfo depth grid: %s", DepthGridBackendName(grid->Backend())));
    if (grid->pixelsX != 0) {
        zmap = std::move(grid);
        cells.clear();
        cellLenX = zmap->width / kCellsPerSide;
        cellLenY = zmap->height / kCellsPerSide;
        pointsPerSide = PointsPerSideForResolution(resolution);
        // There are pointsPerSide samples from edge to edge of a cell, inclusive. For a cell 2
        // units long with 16 points, the step is 2 / 15.
        stepX = cellLenX / (pointsPerSide - 1);
        stepY = cellLenY / (pointsPerSide - 1);
        BuildTemplateCell(templateCell, pointsPerSide, stepX, stepY);
        BuildCells(true);
    }
}

// Creates cells in row-major order and resumes at nextRow_ and nextColumn_. Each call stops after
// 10 ms or 11 new cells and asks for a repaint, so the next Tick carries on. The cell at column i
// and row j therefore lands at index i + kCellsPerSide * j, which is what markAround and Tick
// expect.
void CSimBlock3d::BuildCells(bool restart) {
    using clock = std::chrono::steady_clock;
    if (restart)
        nextRow_ = nextColumn_ = 0;
    building = true;
    const auto start = clock::now();
    auto elapsedMs = [&] {
        return std::chrono::duration<double, std::milli>(clock::now() - start).count();
    };
    int created = 0;
    while (nextRow_ < kCellsPerSide) {
        if (elapsedMs() > 10.0) {
            links_.Display().RequestRepaint(false);
            return;
        }
        while (nextColumn_ < kCellsPerSide) {
            auto cell = std::make_unique<BlockCell>();
            InitCell(*cell, templateCell, nextColumn_, nextRow_, cellLenX, cellLenY);
            cells.push_back(std::move(cell));
            ++created;
            ++nextColumn_;
            if (elapsedMs() > 10.0 || created > 10) {
                links_.Dialog().RequestRepaint();
                return;
            }
        }
        // The column restarts only after a full row, so a call that returned partway through a row
        // resumes at the right cell.
        nextColumn_ = 0;
        ++nextRow_;
    }
    // Only here does building end, and with it the early returns in Tick and Draw.
    building = false;
    links_.Display().RequestRepaint(false);
}

void CSimBlock3d::Tick(std::vector<GLPoint>& points) {
    if (building) {
        BuildCells(false);
        return;
    }
    EngineDisplayLink& display = links_.Display();
    // Reselects only when the requested number differs. A negative request is changed to tool 0
    // first.
    if (toolInUse != display.GetRequestedTool()) {
        if (display.GetRequestedTool() < 0)
            display.SetRequestedTool(0);
        // A tool number the crib does not hold is looked for again at every
        // tick (the crib may change) but asks for no frame while the choice
        // stays the same: an idle window paints nothing.
        const int before = toolInUse;
        SelectTool(display.GetRequestedTool());
        if (toolInUse != before)
            display.RequestRepaint(true);
    }
    if (points.empty() || toolInUse == -1 || !zmap)
        return;

    using clock = std::chrono::steady_clock;
    auto ms = [](clock::time_point a, clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    const auto t0 = clock::now();
    // All positions go into one pass. With measureTick, FinishDrawing makes t1 include the GPU
    // work, so that work does not show up in the read-back time.
    zmap->BeginPass();
    for (const GLPoint& p : points) {
        cutter.position = p;
        zmap->DrawCutter(cutter);
    }
    if (measureTick)
        zmap->FinishDrawing();
    zmap->EndPass();
    const auto t1 = clock::now();
    zmap->ReadBack();
    const auto t2 = clock::now();
    lastTick.cellsRefreshed = 0;

    if (!refreshCells) {
        // Nothing draws the cells.
    } else if (mergeRefresh) {
        // Collects the union of every position's neighbourhood, so each touched cell is filled
        // once per tick however many positions reach it.
        marks_.assign(cells.size(), 0);
        for (const GLPoint& p : points)
            markAround(p, marks_);
        marked_.clear();
        for (size_t k = 0; k < cells.size(); ++k)
            if (marks_[k])
                marked_.push_back(static_cast<int>(k));
        // The cells are apart from each other: the block's threads share them.
        const int count = static_cast<int>(marked_.size());
        // The index list is fixed before Run, and each index names a different cell, so the
        // workers never write the same cell.
        pool_->Run(count, count >= 4, [this](int, int i) {
            const size_t k = static_cast<size_t>(marked_[static_cast<size_t>(i)]);
            const int column = static_cast<int>(k % kCellsPerSide);
            const int row = static_cast<int>(k / kCellsPerSide);
            // Only a cell whose heights changed needs its mesh built again;
            // a cell already drawn gets it here, at the level it was drawn.
            BlockCell& cell = *cells[k];
            // FillCell reports whether any height changed. A cell that has never been meshed
            // (kNoMeshLevel) is only flagged, and Draw builds it at the level its view asks for.
            if (zmap->FillCell(column, row, cell, resolution)) {
                if (cell.meshLevel != kNoMeshLevel)
                    BuildCellMesh(cell, cell.meshLevel);
                else
                    cell.dirty = true;
            }
        });
        lastTick.cellsRefreshed = static_cast<int>(marked_.size());
    } else {
        // Per-position path: a cell reached by n positions is filled n times and is always marked
        // dirty.
        for (const GLPoint& p : points)
            RefreshAround(p);
    }
    const auto t3 = clock::now();
    lastTick.render = ms(t0, t1);
    lastTick.readBack = ms(t1, t2);
    lastTick.refresh = ms(t2, t3);
    // The list is emptied only once it has been consumed. The early returns above leave it for the
    // next tick.
    points.clear();
}

void CSimBlock3d::markAround(const GLPoint& p, std::vector<char>& marks) const {
    // A position whose z is not below 0 marks nothing, and neither does a NaN z.
    if (!(p.z() < 0.0))
        return;
    const CellRange range =
        CellsAround(p, CutterRadiusAt(tool, p.z()), stockObject.bounds.min, lengthX, lengthY);
    for (int i = range.column0; i <= range.column1; ++i) {
        for (int j = range.row0; j <= range.row1; ++j) {
            // CellsAround can reach past the grid near its edges, so indices outside 0 to
            // kCellsPerSide - 1 are skipped.
            if (i < 0 || i >= kCellsPerSide || j < 0 || j >= kCellsPerSide)
                continue;
            const size_t k = static_cast<size_t>(i + kCellsPerSide * j);
            if (k < marks.size())
                marks[k] = 1;
        }
    }
}

void CSimBlock3d::RefreshAround(const GLPoint& p) {
    if (!zmap)
        return;
    // Unlike Tick's merged path, each call allocates its own marks and dirties every marked cell.
    std::vector<char> marks(cells.size(), 0);
    markAround(p, marks);
    for (size_t k = 0; k < cells.size(); ++k) {
        if (!marks[k])
            continue;
        zmap->FillCell(static_cast<int>(k % kCellsPerSide), static_cast<int>(k / kCellsPerSide),
                       *cells[k], resolution);
        cells[k]->dirty = true;
    }
}

void CSimBlock3d::SelectTool(int number) {
    const int index = findToolByNumber(g_toolCrib, number);
    // An unknown number leaves the previous tool and cutter as they were. A toolInUse of -1 makes
    // Tick keep its points until a tool is found.
    if (index < 0) {
        toolInUse = -1;
        return;
    }
    tool = g_toolCrib[static_cast<size_t>(index)];
    links_.Dialog().SetCribIndex(index);
    links_.Display().SetTool(tool);
    toolInUse = number;
#if KERFO_HAVE_TOOLSHAPE
    BuildRoundToolSolid(cutter, tool);
#endif
    cutter.position = GLPoint(0.0, 0.0, 0.0, 0.0);
    // The grid is told the cutter changed, after the new solid has been built and moved to the
    // origin.
    if (zmap)
        zmap->ForgetCutter();
}

void CSimBlock3d::BuildCellMesh(BlockCell& cell, int level) const {
    // One scratch mesh per thread: the stamp's threads build cells side by
    // side.
    thread_local CellMesh mesh;
    // The allowed error grows with the level and with the coarser of the two sample steps.
    MeshCell(cell, pointsPerSide, LevelMaxError(level, std::max(stepX, stepY)), stockObject.bottomZ,
             mesh, LevelMinSquare(level));
    FlatShadedIndexed(mesh, cell.shaded, cell.shadedIndices);
    // Many cells are kept alive at once, so any spare capacity is released.
    cell.shaded.shrink_to_fit();
    cell.shadedIndices.shrink_to_fit();
    cell.meshLevel = level;
    cell.meshTriangles = mesh.TriangleCount();
    cell.dirty = false;
}

void CSimBlock3d::Draw(std::size_t first, std::size_t last) {
    // Counters reset only on the slice that starts at cell 0, so they add up over all the slices
    // of a frame.
    if (first == 0) {
        meshesBuiltLastDraw = 0;
        cellsDrawnLastDraw = 0;
        trianglesLastDraw = 0;
    }
    if (!HasHeightMap())
        return;
    if (cells.size() <= static_cast<size_t>(kCellCount)) {
        // This is the fraction of cells created so far. Before the first cell exists, nothing is
        // drawn.
        buildProgress = static_cast<double>(cells.size()) / kCellCount;
        if (buildProgress == 0.0)
            return;
    }
    const GLBox extents = links_.Display().GetExtents();
    if (extents.min.a() != extents.max.a())
        return;
    // While the cells are being made nothing of the stock shows.
    if (building)
        return;

    const GLPoint& m = stockObject.bounds.min;
    // Cell origins are measured from the stock's minimum corner, so the whole stock is shifted
    // there.
    glTranslated(m.x(), m.y(), 0.0);

    // The level each cell in range asks for, and the meshes that must be
    // built for it, on the stamp's threads.
    double modelview[16], projection[16];
    int viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    last = std::min(last, cells.size());
    const double spacing = std::max(stepX, stepY);
    // The box runs from the lower of the bottom and 0 up to the higher of the top and 0, so it
    // contains the whole column of material, cut or not.
    const double lowZ = std::min(stockObject.bottomZ, 0.0);
    const double highZ = std::max(stockObject.bounds.max.z(), 0.0);
    wantedLevel_.assign(cells.size(), kNoMeshLevel);
    toBuild_.clear();
    for (std::size_t i = first; i < last; ++i) {
        BlockCell& cell = *cells[i];
        const double lo[3] = {cell.origin.x(), cell.origin.y(), lowZ};
        const double hi[3] = {cell.origin.x() + cellLenX, cell.origin.y() + cellLenY, highZ};
        const CellOnScreen on = ProjectCell(modelview, projection, viewport, lo, hi, spacing);
        if (!on.visible)
            continue;
        // The level from the screen size is clamped to -20 to 20 before any test override is
        // applied.
        int level = std::clamp(LevelForSamplePixels(on.samplePixels), -20, 20);
        lastLevel = level;
        if (adjustLevel)
            level = adjustLevel(i, level);
        wantedLevel_[i] = level;
        // A mesh is rebuilt when its level has changed or its heights are dirty. Cells out of view
        // keep their old mesh.
        if (cell.meshLevel != level || cell.dirty)
            toBuild_.push_back(static_cast<int>(i));
    }
    if (!toBuild_.empty()) {
        const int count = static_cast<int>(toBuild_.size());
        // The meshes are built before any drawing, so the pool threads never touch GL. Only this
        // thread issues the draws.
        pool_->Run(count, count >= 4, [this](int, int k) {
            const auto i = static_cast<std::size_t>(toBuild_[static_cast<std::size_t>(k)]);
            BuildCellMesh(*cells[i], wantedLevel_[i]);
        });
        meshesBuiltLastDraw += static_cast<int>(toBuild_.size());
    }

    // The stock's own blending, depth, lighting, material and culling go back
    // to what the frame had when it is drawn.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
                 GL_POLYGON_BIT | GL_CURRENT_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The stock stays fully transparent until enough of the cells exist.
    const float alpha = buildProgress < kStockBuiltProgress ? 0.0f : 1.0f;
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glDisable(GL_COLOR_MATERIAL);

    // An out-of-range material index is clamped to the table. In a row, entries 0 to 2 are
    // diffuse, 3 to 5 emission, 6 to 8 specular, and 9 is shininess, scaled by 5.
    const int row = std::clamp(material, 0, materialCount - 1);
    const double* r = materialTable[row];
    auto f = [](double v) { return static_cast<float>(v); };
    const float diffuse[4] = {f(r[0]), f(r[1]), f(r[2]), alpha};
    const float emission[4] = {f(r[3]), f(r[4]), f(r[5]), alpha};
    const float specular[4] = {f(r[6]), f(r[7]), f(r[8]), 1.0f};
    const float ambient[4] = {0.0f, 0.0f, 0.0f, alpha};
    const float grey[4] = {0.2f, 0.2f, 0.2f, alpha};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, f(r[9] * 5));
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_EMISSION, grey);

    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Each triangle takes the colour of its last corner, which carries the
    // triangle's normal: the others are shared with the neighbours.
    glShadeModel(GL_FLAT);
    const bool coloured = colouring && colouring->Active();
    if (coloured) {
        // The corners' colours stand for the material's diffuse colour, so
        // the shading stays (its ambient is none: the lamps' white ambient
        // would wash the colours out).
        glColorMaterial(GL_FRONT, GL_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
        // A faint highlight only: the material's would bleach the colours
        // where the surface faces the lamps.
        const float faint[4] = {0.1f, 0.1f, 0.1f, 1.0f};
        glMaterialfv(GL_FRONT, GL_SPECULAR, faint);
    }
    for (std::size_t i = first; i < last; ++i) {
        const BlockCell& cell = *cells[i];
        // Cells out of view in this Draw, or with an empty mesh, are skipped.
        if (wantedLevel_[i] == kNoMeshLevel || cell.shaded.empty())
            continue;
        glInterleavedArrays(GL_N3F_V3F, 0, cell.shaded.data());
        if (coloured) {
            // Each corner in the colour of the deviation under it; the cells
            // are laid out from the stock's minimum corner. The array is set
            // after glInterleavedArrays, which turns the colour array off.
            const std::size_t corners = cell.shaded.size() / 6;
            cornerColours_.resize(corners * 4);
            for (std::size_t k = 0; k < corners; ++k) {
                const float* c = &cell.shaded[k * 6 + 3];
                const DeviationRgb rgb = colouring->At(c[0] + m.x(), c[1] + m.y());
                unsigned char* out = &cornerColours_[k * 4];
                out[0] = rgb.r;
                out[1] = rgb.g;
                out[2] = rgb.b;
                out[3] = 255;
            }
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, cornerColours_.data());
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cell.shadedIndices.size()),
                       GL_UNSIGNED_INT, cell.shadedIndices.data());
        ++cellsDrawnLastDraw;
        // Each triangle uses three indices.
        trianglesLastDraw += static_cast<long>(cell.shadedIndices.size() / 3);
    }
    // Restores the vertex-array and GL state saved before drawing, in reverse order of the pushes.
    glPopClientAttrib();
    glPopAttrib();
}
