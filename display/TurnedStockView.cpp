#include <GL/glew.h>

#include "display/TurnedStockView.h"

#include <algorithm>
#include <cmath>

#include "engine/RotaryStock.h"
#include "engine/RotaryStockMesh.h"
#include "geometry/MaterialTable.h"

void TurnedStockView::Draw(const RotaryStock& stock, int material) {
    if (!stock.Ready())
        return;
    if (stock_ != &stock || revision_ != stock.Revision()) {
        BuildRotaryMesh(stock, corners_);
        normals_.resize(corners_.size());
        for (std::size_t k = 0; k + 8 < corners_.size(); k += 9) {
            const float* v = &corners_[k];
            const float ux = v[3] - v[0], uy = v[4] - v[1], uz = v[5] - v[2];
            const float wx = v[6] - v[0], wy = v[7] - v[1], wz = v[8] - v[2];
            float n[3] = {uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx};
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (float& c : n)
                c = len > 0.0f ? c / len : 0.0f;
            for (int corner = 0; corner < 3; ++corner)
                std::copy(n, n + 3, &normals_[k + 3 * static_cast<std::size_t>(corner)]);
        }
        stock_ = &stock;
        revision_ = stock.Revision();
    }
    if (corners_.empty())
        return;
    // The same material set-up as the flat stock's cells.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
                 GL_POLYGON_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glDisable(GL_COLOR_MATERIAL);
    const int row = std::clamp(material, 0, materialCount - 1);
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
    glMaterialfv(GL_FRONT, GL_EMISSION, grey);
    // Closed: the depth test alone hides the far side.
    glDisable(GL_CULL_FACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, corners_.data());
    glNormalPointer(GL_FLOAT, 0, normals_.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners_.size() / 3));
    glPopClientAttrib();
    glPopAttrib();
}
