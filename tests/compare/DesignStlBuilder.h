// Design models built in the tests: boxes as closed triangle meshes, written
// as binary or ASCII STL bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Builds test design models: each box, given by two opposite corners, becomes a closed mesh of
// twelve triangles, and a triangle list is written either as binary STL bytes (80-byte header,
// 32-bit triangle count, 50-byte records) or as ASCII STL text, so one list can feed both writers.
struct TestBox {
    double x0, y0, z0, x1, y1, z1;
};

using TestTriangle = std::array<std::array<float, 3>, 3>;

inline std::vector<TestTriangle> BoxTriangles(const std::vector<TestBox>& boxes) {
    std::vector<TestTriangle> out;
    for (const TestBox& b : boxes) {
        const float x[2] = {float(b.x0), float(b.x1)}, y[2] = {float(b.y0), float(b.y1)},
                    z[2] = {float(b.z0), float(b.z1)};
        // The indices pick the first (0) or second (1) value of each axis, so corner(1, 0, 1) is
        // (x1, y0, z1).
        auto corner = [&](int i, int j, int k) { return std::array<float, 3>{x[i], y[j], z[k]}; };
        // Two triangles per face, six faces.
        const int faces[6][4][3] = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                    {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                                    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
                                    {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}},
                                    {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}},
                                    {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}};
        for (const auto& f : faces) {
            auto c = [&](int n) { return corner(f[n][0], f[n][1], f[n][2]); };
            out.push_back({c(0), c(1), c(2)});
            // Both triangles share the diagonal from corner 0 to corner 2, so together they cover
            // the face's quad.
            out.push_back({c(0), c(2), c(3)});
        }
    }
    return out;
}

inline std::string BinaryStl(const std::vector<TestTriangle>& triangles,
                             const std::string& header = "test design") {
    std::string bytes(84, '\0');
    // The header is cut at 80 bytes; a shorter one leaves zeros after it.
    std::memcpy(&bytes[0], header.data(), std::min<size_t>(header.size(), 80));
    const std::uint32_t n = static_cast<std::uint32_t>(triangles.size());
    // The count is copied in the machine's byte order.
    std::memcpy(&bytes[80], &n, 4);
    for (const TestTriangle& t : triangles) {
        // Each zeroed record leaves the normal (bytes 0..11) and the 2-byte attribute at the end
        // zero; the corners fill bytes 12..47.
        char record[50] = {};
        for (int c = 0; c < 3; ++c)
            std::memcpy(record + 12 + 12 * c, t[c].data(), 12);
        bytes.append(record, 50);
    }
    return bytes;
}

inline std::string AsciiStl(const std::vector<TestTriangle>& triangles) {
    std::string text = "solid test\n";
    char line[200];
    for (const TestTriangle& t : triangles) {
        text += "  facet normal 0 0 1\n    outer loop\n";
        for (const auto& c : t) {
            // Nine significant digits read a float back exactly, so the ASCII and binary files
            // give the same model; every facet's normal is written as 0 0 1.
            std::snprintf(line, sizeof line, "      vertex %.9g %.9g %.9g\n", c[0], c[1], c[2]);
            text += line;
        }
        text += "    endloop\n  endfacet\n";
    }
    return text + "endsolid test\n";
}
