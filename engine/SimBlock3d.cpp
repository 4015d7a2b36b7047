#include "engine/SimBlock3d.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>

#include "geometry/MaterialTable.h"
#include "geometry/TextFormat.h"

#if KERFO_HAVE_TOOLSHAPE
#include "tools/shape/ToolShape.h"
#endif

CSimBlock3d::CSimBlock3d(const EngineLinks& links)
    : makeContext([] { return std::make_unique<GridContext>(); }), links_(links) {}

CSimBlock3d::~CSimBlock3d() = default;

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
    lengthX = std::min(lengthX, 5000.0);
    lengthY = std::min(lengthY, 5000.0);
    stockObject.bounds = box;

    zmap.reset();
    auto grid = std::make_unique<ZMap>(links_, makeContext ? makeContext() : nullptr);
    std::string badChoice;
    grid->SetChoice(ResolveDepthGridChoice(gridChoice, &badChoice));
    if (!badChoice.empty())
        links_.Dialog().LogToHost("Kerfo ignores KERFO_DEPTH_GRID=" + badChoice + " (gl or cpu)");
    grid->Init(&stockObject, GLPoint(0.0, 0.0, -1.0, 0.0), gridCells);
    if (grid->pixelsX != 0)
        links_.Dialog().LogToHost(
            FormatText("Kerfo depth grid: %s", DepthGridBackendName(grid->Backend())));
    if (grid->pixelsX != 0) {
        zmap = std::move(grid);
        retireCells();
        cellLenX = zmap->width / 32;
        cellLenY = zmap->height / 32;
        pointsPerSide = PointsPerSideForResolution(resolution);
        stepX = cellLenX / (pointsPerSide - 1);
        stepY = cellLenY / (pointsPerSide - 1);
        BuildTemplateCell(templateCell, pointsPerSide, stepX, stepY);
        BuildCells(true);
    }
}

void CSimBlock3d::retireCells() {
    for (const auto& cell : cells)
        if (cell->listAllocated && cell->listId != 0)
            retiredLists_.push_back(cell->listId);
    cells.clear();
}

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
        nextColumn_ = 0;
        ++nextRow_;
    }
    building = false;
    links_.Display().RequestRepaint(false);
}

void CSimBlock3d::Tick(std::vector<GLPoint>& points) {
    if (building) {
        BuildCells(false);
        return;
    }
    EngineDisplayLink& display = links_.Display();
    if (toolInUse != display.GetRequestedTool()) {
        if (display.GetRequestedTool() < 0)
            display.SetRequestedTool(0);
        SelectTool(display.GetRequestedTool());
        display.RequestRepaint(true);
    }
    if (points.empty() || toolInUse == -1 || !zmap)
        return;

    using clock = std::chrono::steady_clock;
    auto ms = [](clock::time_point a, clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    const auto t0 = clock::now();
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

    if (mergeRefresh) {
        marks_.assign(cells.size(), 0);
        for (const GLPoint& p : points)
            markAround(p, marks_);
        marked_.clear();
        for (size_t k = 0; k < cells.size(); ++k)
            if (marks_[k])
                marked_.push_back(static_cast<int>(k));
        // The cells are apart from each other: the stamp's threads share them.
        zmap->Stamper().ForEach(static_cast<int>(marked_.size()), [this](int i) {
            const size_t k = static_cast<size_t>(marked_[static_cast<size_t>(i)]);
            const int column = static_cast<int>(k % kCellsPerSide);
            const int row = static_cast<int>(k / kCellsPerSide);
            // Only a cell whose heights changed needs its list built again.
            if (zmap->FillCell(column, row, *cells[k], resolution))
                cells[k]->dirty = true;
        });
        lastTick.cellsRefreshed = static_cast<int>(marked_.size());
    } else {
        for (const GLPoint& p : points)
            RefreshAround(p);
    }
    const auto t3 = clock::now();
    lastTick.render = ms(t0, t1);
    lastTick.readBack = ms(t1, t2);
    lastTick.refresh = ms(t2, t3);
    points.clear();
}

void CSimBlock3d::markAround(const GLPoint& p, std::vector<char>& marks) const {
    if (!(p.z() < 0.0))
        return;
    const CellRange range =
        CellsAround(p, CutterRadiusAt(tool, p.z()), stockObject.bounds.min, lengthX, lengthY);
    for (int i = range.column0; i <= range.column1; ++i) {
        for (int j = range.row0; j <= range.row1; ++j) {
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
    if (zmap)
        zmap->ForgetCutter();
}

void CSimBlock3d::DeleteLists() {
    for (int id : retiredLists_)
        glDeleteLists(static_cast<GLuint>(id), 1);
    retiredLists_.clear();
    for (const auto& cell : cells) {
        if (cell->listAllocated && cell->listId != 0)
            glDeleteLists(static_cast<GLuint>(cell->listId), 1);
        cell->listId = 0;
        cell->listAllocated = false;
    }
}

void CSimBlock3d::Draw(std::size_t first, std::size_t last) {
    if (first == 0)
        listsBuiltLastDraw = 0;
    // Lists of cells deleted by a new set-up belong to this context.
    for (int id : retiredLists_)
        glDeleteLists(static_cast<GLuint>(id), 1);
    retiredLists_.clear();

    if (!HasHeightMap())
        return;
    if (cells.size() <= static_cast<size_t>(kCellCount)) {
        buildProgress = static_cast<double>(cells.size()) / kCellCount;
        if (buildProgress == 0.0)
            return;
    }
    const GLBox extents = links_.Display().GetExtents();
    if (extents.min.a() != extents.max.a())
        return;

    const GLPoint& m = stockObject.bounds.min;
    glTranslated(m.x(), m.y(), 0.0);
    // The stock's own blending, depth, lighting, material, colour and culling go back
    // to what the frame had when it is drawn.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
                 GL_POLYGON_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float alpha = buildProgress < 0.98 ? 0.0f : 1.0f;
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glDisable(GL_COLOR_MATERIAL);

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
    // Lists made with other colours than now are made anew.
    const bool coloured = colouring && colouring->Active();
    const unsigned generation = colouring ? colouring->Generation() : 0;
    if (coloured != listsColoured_ || (coloured && generation != listsColouring_)) {
        for (auto& cell : cells)
            cell->dirty = true;
        listsColoured_ = coloured;
        listsColouring_ = generation;
    }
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
    last = std::min(last, cells.size());
    for (std::size_t i = first; i < last; ++i) {
        BlockCell* cell = cells[i].get();
        if (cell->listId == 0 || cell->dirty) {
            BuildCellList(*cell);
            ++listsBuiltLastDraw;
        } else if (!building) {
            glCallList(static_cast<GLuint>(cell->listId));
        }
    }
    glPopAttrib();
}

void CSimBlock3d::BuildCellList(BlockCell& cell) {
    if (!cell.listAllocated || cell.listId == 0) {
        cell.listId = static_cast<int>(glGenLists(1));
        cell.listAllocated = cell.listId != 0;
    }
    cell.dirty = false;
    if (cell.listId == 0)
        return;
    BuildCellSolid(cell, templateCell, pointsPerSide, stockObject.bottomZ, scratch_);
    glNewList(static_cast<GLuint>(cell.listId), GL_COMPILE);
    if (listsColoured_ && colouring) {
        // Each corner in the colour of the deviation under it; the cells
        // are laid out from the stock's minimum corner.
        const GLPoint& m = stockObject.bounds.min;
        glBegin(GL_TRIANGLES);
        for (const CellTriangle& t : scratch_) {
            for (const GLPoint& c : t.corner) {
                const DeviationRgb rgb = colouring->At(c.x() + m.x(), c.y() + m.y());
                glColor4ub(rgb.r, rgb.g, rgb.b, 255);
                glNormal3d(t.normal.x(), t.normal.y(), t.normal.z());
                glVertex3d(c.x(), c.y(), c.z());
            }
        }
        glEnd();
    } else if (listArrays) {
        // The same triangles in the same order, handed over as one array of
        // normal and corner pairs instead of two calls per corner.
        interleaved_.clear();
        interleaved_.reserve(scratch_.size() * 18);
        for (const CellTriangle& t : scratch_) {
            const float n[3] = {static_cast<float>(t.normal.x()), static_cast<float>(t.normal.y()),
                                static_cast<float>(t.normal.z())};
            for (const GLPoint& c : t.corner) {
                interleaved_.insert(interleaved_.end(), n, n + 3);
                interleaved_.push_back(static_cast<float>(c.x()));
                interleaved_.push_back(static_cast<float>(c.y()));
                interleaved_.push_back(static_cast<float>(c.z()));
            }
        }
        if (!interleaved_.empty()) {
            glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
            glInterleavedArrays(GL_N3F_V3F, 0, interleaved_.data());
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(interleaved_.size() / 6));
            glPopClientAttrib();
        }
    } else {
        glBegin(GL_TRIANGLES);
        for (const CellTriangle& t : scratch_) {
            for (const GLPoint& c : t.corner) {
                glNormal3d(t.normal.x(), t.normal.y(), t.normal.z());
                glVertex3d(c.x(), c.y(), c.z());
            }
        }
        glEnd();
    }
    glEndList();
    if (!building)
        glCallList(static_cast<GLuint>(cell.listId));
}
