/*
 * Builds and draws a RotaryStock as a closed, lit triangle mesh. Build samples the stock's outer
 * radius at each column and ray into rings of vertices along X, gives each vertex a smooth normal
 * from its neighbours, and adds two flat end discs fanned round a centre vertex each. Draw
 * rebuilds only when it is handed another stock object or a new Revision, then sets fixed-function
 * material state from materialTable and draws the indexed arrays. All GL state it changes is
 * restored by the attribute push and pop around the draw.
 */
#include <GL/glew.h>

#include "display/TurnedStockView.h"

#include <algorithm>
#include <cmath>

#include "engine/RotaryStock.h"
#include "geometry/MaterialTable.h"

void TurnedStockView::Build(const RotaryStock& stock) {
    const int rays = stock.Rays();
    const int columns = stock.Columns();
    // Rings at the ends and at every column's centre; the end rings take
    // the end columns' radii and appear twice: in the tube, and in the end
    // discs with the discs' normals.
    const int rings = columns + 2;
    // Every vertex is kept at least a thousandth of the stock's radius from the axis, so a ray cut
    // down to nothing still gives a ring of nonzero size.
    const float floor = static_cast<float>(stock.Radius() * 1e-3);
    const std::size_t tube = static_cast<std::size_t>(rings) * static_cast<std::size_t>(rays);
    // The tube's vertices, then one ring per end disc, then the two disc centres. For example, 6
    // rings of 8 rays give 48 + 16 + 2 = 66 vertices.
    const std::size_t total = tube + 2 * static_cast<std::size_t>(rays) + 2;
    // The zero fill matters: the disc centres stay at y = z = 0, and the disc normals keep zero Y
    // and Z.
    positions_.assign(total * 3, 0.0f);
    normals_.assign(total * 3, 0.0f);
    auto index = [&](int k, int j) {
        // Ray indices wrap both ways, so that j = -1 maps to rays - 1 and j = rays maps to 0. This
        // joins the seam.
        j = (j % rays + rays) % rays;
        return static_cast<std::size_t>(k) * static_cast<std::size_t>(rays) +
               static_cast<std::size_t>(j);
    };
    for (int k = 0; k < rings; ++k) {
        // The ring's column is k - 1 clamped to the range [0, columns - 1], so the two end rings
        // take the end columns' radii.
        const int column = std::min(columns - 1, std::max(0, k - 1));
        const double x = k == 0           ? stock.XMin()
                         : k == rings - 1 ? stock.XMax()
                                          : stock.ColumnX(k - 1);
        for (int j = 0; j < rays; ++j) {
            const double r = std::max(stock.OuterRadius(column, j), floor);
            float* v = &positions_[index(k, j) * 3];
            v[0] = static_cast<float>(x);
            // Angle 0 points along +Z, and the angle turns towards +Y.
            v[1] = static_cast<float>(r * std::sin(stock.RayTheta(j)));
            v[2] = static_cast<float>(r * std::cos(stock.RayTheta(j)));
        }
    }
    // Smooth normals: along X between the neighbouring rings, round the
    // axis between the neighbouring rays (outwards: X cross the turn).
    for (int k = 0; k < rings; ++k)
        for (int j = 0; j < rays; ++j) {
            // At an end ring these clamp to the ring itself, which makes the difference one-sided:
            // the span is shorter but points the same way.
            const float* a = &positions_[index(std::min(rings - 1, k + 1), j) * 3];
            const float* b = &positions_[index(std::max(0, k - 1), j) * 3];
            const float* c = &positions_[index(k, j + 1) * 3];
            const float* d = &positions_[index(k, j - 1) * 3];
            const float u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
            const float w[3] = {c[0] - d[0], c[1] - d[1], c[2] - d[2]};
            // This is the cross product u × w.
            float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                          u[0] * w[1] - u[1] * w[0]};
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            float* out = &normals_[index(k, j) * 3];
            for (int m = 0; m < 3; ++m)
                out[m] = len > 0.0f ? n[m] / len : 0.0f;
        }
    // The end discs: copies of the end rings facing -X and +X, and their centres.
    const std::size_t startDisc = tube, endDisc = tube + static_cast<std::size_t>(rays);
    const std::size_t startCentre = tube + 2 * static_cast<std::size_t>(rays);
    const std::size_t endCentre = startCentre + 1;
    for (int j = 0; j < rays; ++j) {
        // The end rings are duplicated so the discs get flat ±X normals while the tube keeps its
        // smooth ones at the same positions.
        std::copy_n(&positions_[index(0, j) * 3], 3, &positions_[(startDisc + j) * 3]);
        std::copy_n(&positions_[index(rings - 1, j) * 3], 3, &positions_[(endDisc + j) * 3]);
        normals_[(startDisc + j) * 3] = -1.0f;
        normals_[(endDisc + j) * 3] = 1.0f;
    }
    positions_[startCentre * 3] = static_cast<float>(stock.XMin());
    positions_[endCentre * 3] = static_cast<float>(stock.XMax());
    normals_[startCentre * 3] = -1.0f;
    normals_[endCentre * 3] = 1.0f;

    indices_.clear();
    indices_.reserve((tube * 2 + 2 * static_cast<std::size_t>(rays)) * 3);
    auto emit = [&](std::size_t a, std::size_t b, std::size_t c) {
        indices_.push_back(static_cast<std::uint32_t>(a));
        indices_.push_back(static_cast<std::uint32_t>(b));
        indices_.push_back(static_cast<std::uint32_t>(c));
    };
    for (int k = 0; k + 1 < rings; ++k)
        for (int j = 0; j < rays; ++j) {
            // Each quad between rings k and k+1 and rays j and j+1 is split into two triangles,
            // with the same winding for every quad.
            emit(index(k, j), index(k + 1, j), index(k + 1, j + 1));
            emit(index(k, j), index(k + 1, j + 1), index(k, j + 1));
        }
    for (int j = 0; j < rays; ++j) {
        const std::size_t next = static_cast<std::size_t>((j + 1) % rays);
        emit(startCentre, startDisc + j, startDisc + next);
        // The end disc uses the opposite order from the start disc, so each fan winds to face out
        // of its own end.
        emit(endCentre, endDisc + next, endDisc + j);
    }
}

void TurnedStockView::Draw(const RotaryStock& stock, int material) {
    if (!stock.Ready())
        return;
    // A rebuild happens both for another stock object and for a changed revision of the same one.
    if (stock_ != &stock || revision_ != stock.Revision()) {
        Build(stock);
        stock_ = &stock;
        revision_ = stock.Revision();
    }
    if (indices_.empty())
        return;
    // The same material set-up as the flat stock's cells.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
                 GL_POLYGON_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    // GREATER means a fragment passes only if its depth value is larger than the stored one, so
    // this follows the caller's depth convention.
    glDepthFunc(GL_GREATER);
    glDisable(GL_COLOR_MATERIAL);
    // Out-of-range material numbers clamp to the first or last table row.
    const int row = std::clamp(material, 0, materialCount - 1);
    // The row is read as diffuse in entries 0–2, specular in 6–8 and shininess from entry 9,
    // scaled by 5.
    const double* r = materialTable[row];
    auto f = [](double v) { return static_cast<float>(v); };
    const float diffuse[4] = {f(r[0]), f(r[1]), f(r[2]), 1.0f};
    const float specular[4] = {f(r[6]), f(r[7]), f(r[8]), 1.0f};
    const float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float grey[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, f(r[9] * 5));
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    // A 0.2 grey emission keeps unlit faces from going fully black.
    glMaterialfv(GL_FRONT, GL_EMISSION, grey);
    // Closed: the depth test alone hides the far side.
    glDisable(GL_CULL_FACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    // The arrays point straight into the member vectors, so nothing may resize them before
    // glDrawElements returns.
    glVertexPointer(3, GL_FLOAT, 0, positions_.data());
    glNormalPointer(GL_FLOAT, 0, normals_.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT,
                   indices_.data());
    glPopClientAttrib();
    glPopAttrib();
}
