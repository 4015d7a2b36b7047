/*
 * Turns a RotaryStock into a flat list of triangle corners. First it builds a grid of vertices:
 * one ring per cylinder end and per column, one vertex per ray. Next it joins each pair of
 * neighbouring rings with two triangles per ray. Last it closes each end with a fan from a point
 * on the axis. Nothing is written when the stock is not Ready.
 */
#include "engine/RotaryStockMesh.h"

#include <algorithm>
#include <cmath>

#include "engine/RotaryStock.h"

void BuildRotaryMesh(const RotaryStock& stock, std::vector<float>& triangles) {
    triangles.clear();
    if (!stock.Ready())
        return;
    const int columns = stock.Columns();
    const int rays = stock.Rays();
    const float floor = static_cast<float>(stock.Radius() * 1e-3);
    // Rings at the cylinder's ends and at every column's centre; the end
    // rings take the radii of the end columns.
    const int rings = columns + 2;
    std::vector<float> ring(static_cast<size_t>(rings) * static_cast<size_t>(rays) * 3);
    for (int k = 0; k < rings; ++k) {
        // Ring k uses column k - 1, clamped at both ends. With 4 columns there are 6 rings: ring 0
        // uses column 0, ring 5 uses min(3, 4) = 3, and rings 1 to 4 use columns 0 to 3.
        const int column = std::min(columns - 1, std::max(0, k - 1));
        const double x = k == 0           ? stock.XMin()
                         : k == rings - 1 ? stock.XMax()
                                          : stock.ColumnX(k - 1);
        for (int j = 0; j < rays; ++j) {
            // The floor keeps every vertex off the axis. With a radius of 50 it is 0.05.
            const double r = std::max(stock.OuterRadius(column, j), floor);
            float* v = &ring[(static_cast<size_t>(k) * static_cast<size_t>(rays) +
                              static_cast<size_t>(j)) *
                             3];
            v[0] = static_cast<float>(x);
            v[1] = static_cast<float>(r * std::sin(stock.RayTheta(j)));
            v[2] = static_cast<float>(r * std::cos(stock.RayTheta(j)));
        }
    }
    // Taking j modulo rays maps ray index rays back to ray 0, so the last quad of each ring closes
    // the seam.
    auto at = [&](int k, int j) {
        return &ring[(static_cast<size_t>(k) * static_cast<size_t>(rays) +
                      static_cast<size_t>(j % rays)) *
                     3];
    };
    auto emit = [&](const float* a, const float* b, const float* c) {
        triangles.insert(triangles.end(), a, a + 3);
        triangles.insert(triangles.end(), b, b + 3);
        triangles.insert(triangles.end(), c, c + 3);
    };
    // Each ray gives two triangles between each pair of neighbouring rings, plus one triangle in
    // each end fan. Each triangle takes 9 floats.
    triangles.reserve((static_cast<size_t>(rings - 1) * 2 + 2) * static_cast<size_t>(rays) * 9);
    for (int k = 0; k + 1 < rings; ++k)
        for (int j = 0; j < rays; ++j) {
            // The quad between rings k and k + 1 at rays j and j + 1 is split along its diagonal
            // into two triangles with the same winding.
            emit(at(k, j), at(k + 1, j), at(k + 1, j + 1));
            emit(at(k, j), at(k + 1, j + 1), at(k, j + 1));
        }
    const float start[3] = {static_cast<float>(stock.XMin()), 0.0f, 0.0f};
    const float end[3] = {static_cast<float>(stock.XMax()), 0.0f, 0.0f};
    for (int j = 0; j < rays; ++j) {
        emit(start, at(0, j), at(0, j + 1));
        // The end fan takes its ring corners in the opposite order to the start fan, because the
        // two caps face opposite ways along X.
        emit(end, at(rings - 1, j + 1), at(rings - 1, j));
    }
}
