/*
 * Writes the turned stock's outside as a binary STL and unrolls it into a 16-bit height map.
 * WriteRotaryStl has BuildRotaryMesh fill a flat float array with nine floats per triangle. It
 * then writes an 84-byte header (80 bytes of text and a 32-bit count) and all 50-byte triangle
 * records from one buffer, computing each facet normal from two edges. MakeRotaryHeightMap samples
 * the outer radius at every column and ray and flips the rows so that ray 0 lands in the bottom
 * image row. It grades depth with HeightGrey, with the axis as the bottom, and fills the text
 * chunks that WriteHeightMapPng writes.
 */
#include "sim/headless/RotaryOutputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/RotaryStock.h"
#include "engine/RotaryStockMesh.h"
#include "geometry/TextFormat.h"

namespace {

// Copies the float's four bytes as they lie in memory and moves the cursor past them, so
// successive calls fill a record field by field.
void PutFloat(unsigned char*& p, float f) {
    std::memcpy(p, &f, 4);
    p += 4;
}

} // namespace

bool WriteRotaryStl(std::FILE* out, const RotaryStock& stock, const std::string& header,
                    std::uint32_t& count, std::string& error) {
    count = 0;
    std::vector<float> t;
    BuildRotaryMesh(stock, t);
    // Each triangle is three corners of x, y and z. Integer division drops a trailing remainder of
    // fewer than nine floats.
    const std::size_t triangles = t.size() / 9;
    // The STL count field has 32 bits, so a larger mesh cannot be described.
    if (triangles > 0xFFFFFFFFull) {
        error = "too many triangles for an STL file";
        return false;
    }
    // The header is zero-filled: a shorter text leaves zeros behind it, and text beyond 80 bytes
    // is cut off.
    unsigned char head[84] = {};
    std::memcpy(head, header.data(), std::min<size_t>(header.size(), 80));
    const std::uint32_t n = static_cast<std::uint32_t>(triangles);
    std::memcpy(head + 80, &n, 4);
    if (std::fwrite(head, 1, sizeof head, out) != sizeof head) {
        error = "cannot write the STL header";
        return false;
    }
    // Each record is 12 floats (the normal and three corners, 48 bytes) plus a 2-byte attribute.
    // The zero fill leaves that attribute 0 when the cursor skips it.
    std::vector<unsigned char> buffer(triangles * 50, 0);
    unsigned char* p = buffer.data();
    for (std::size_t k = 0; k < triangles; ++k) {
        const float* v = &t[k * 9];
        const double ux = v[3] - v[0], uy = v[4] - v[1], uz = v[5] - v[2];
        const double wx = v[6] - v[0], wy = v[7] - v[1], wz = v[8] - v[2];
        // Cross product of the edges u = v1 - v0 and w = v2 - v0, so the corner order fixes the
        // normal's side. Corners (0,0,0), (1,0,0), (0,1,0) give u = (1,0,0), w = (0,1,0) and n =
        // (0,0,1).
        double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        // A zero-area triangle keeps the zero vector as its normal instead of dividing by zero.
        if (len > 0.0) {
            nx /= len;
            ny /= len;
            nz /= len;
        }
        PutFloat(p, static_cast<float>(nx));
        PutFloat(p, static_cast<float>(ny));
        PutFloat(p, static_cast<float>(nz));
        for (int c = 0; c < 9; ++c)
            PutFloat(p, v[c]);
        p += 2; // attribute byte count: 0
    }
    // An empty mesh writes only the header with count 0.
    if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) {
        error = "cannot write the STL triangles";
        return false;
    }
    // count is set only on success; every failure leaves it 0.
    count = n;
    return true;
}

HeightMap MakeRotaryHeightMap(const RotaryStock& stock, const std::string& unit,
                              const std::string& jobName) {
    HeightMap map;
    // A stock that is not ready gives an empty map of width and height 0.
    if (!stock.Ready())
        return map;
    map.width = stock.Columns();
    map.height = stock.Rays();
    const double radius = stock.Radius();
    // The outside's distance from the axis, less the radius: 0 is the uncut
    // outside, -radius the axis.
    map.bottomZ = -radius;
    map.values.resize(static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height));
    for (int j = 0; j < map.height; ++j) {
        std::uint16_t* row =
            map.values.data() + static_cast<std::size_t>(map.height - 1 - j) * map.width;
        for (int i = 0; i < map.width; ++i)
            row[i] = HeightGrey(stock.OuterRadius(i, j) - radius, -radius);
    }
    // Six decimals for the numbers in the text chunks.
    auto fixed = [](double v) { return FormatText("%.6f", v); };
    map.text = {
        {"Title", "Turned stock of " + jobName},
        {"Software", "kerfo-sim"},
        {"Description", "Outside of the turned stock unrolled: +X to the right, stock angle up "
                        "(0 degrees, +Z at A = 0, in the bottom row; growing towards +Y), one "
                        "pixel per column and ray."},
        {"Z mapping", "distance of the outside from the A axis, linear: 0 = the axis, 65535 = " +
                          fixed(radius) + " " + unit + " (the uncut radius)"},
        {"X range", fixed(stock.XMin()) + " .. " + fixed(stock.XMax()) + " " + unit},
        {"Angle range", "0 .. 360 degrees"},
    };
    return map;
}
