/*
 * Writes the cut stock over a height grid as a binary STL and reports the triangle count, the mesh
 * volume and the pinched corners. WriteStockStl meshes the heights at the given vertical tolerance
 * with MeshStock and computes the volume with MeshVolume before anything is written. It writes the
 * 84-byte header with the count, then encodes the 50-byte triangle records in batches of at most
 * 65536. Each corner is found through the triangle's vertex index into the flat vertex array.
 */
#include "sim/headless/StockStl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Narrows the double to a float, copies its four bytes as they lie in memory and advances the
// cursor.
void PutFloat(unsigned char*& p, double v) {
    const float f = static_cast<float>(v);
    std::memcpy(p, &f, 4);
    p += 4;
}

} // namespace

bool WriteStockStl(std::FILE* out, const StockHeights& heights, double tolerance,
                   const std::string& header, StlFigures& figures, std::string& error) {
    // Resetting first means a failed call leaves no figures from an earlier one; MeshStock fills
    // pinchedCorners through the pointer.
    figures = StlFigures();
    const StockMesh mesh = MeshStock(heights, tolerance, &figures.pinchedCorners);
    if (mesh.TriangleCount() > 0xFFFFFFFFull) {
        error = "too many triangles for an STL file";
        return false;
    }
    figures.triangles = static_cast<std::uint32_t>(mesh.TriangleCount());
    figures.volume = MeshVolume(mesh);
    unsigned char head[84] = {};
    std::memcpy(head, header.data(), std::min<size_t>(header.size(), 80));
    // The count goes in as the 32-bit value checked above, right after the 80 header bytes.
    std::memcpy(head + 80, &figures.triangles, 4);
    if (std::fwrite(head, 1, sizeof head, out) != sizeof head) {
        error = "cannot write the STL header";
        return false;
    }
    // In batches, so that the buffer stays small whatever the mesh.
    constexpr size_t kBatch = 65536;
    std::vector<unsigned char> buffer;
    const std::vector<double>& v = mesh.vertices;
    for (size_t first = 0; first < mesh.TriangleCount(); first += kBatch) {
        const size_t last = std::min(mesh.TriangleCount(), first + kBatch);
        // Each batch refills a zero-filled buffer. 150000 triangles go as 65536, 65536 and 18928,
        // and the buffer never exceeds 65536 × 50 = 3,276,800 bytes.
        buffer.assign((last - first) * 50, 0);
        unsigned char* p = buffer.data();
        for (size_t t = first; t < last; ++t) {
            const double* c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = &v[static_cast<size_t>(mesh.triangles[t * 3 + k]) * 3];
            const double ux = c[1][0] - c[0][0], uy = c[1][1] - c[0][1], uz = c[1][2] - c[0][2];
            const double wx = c[2][0] - c[0][0], wy = c[2][1] - c[0][1], wz = c[2][2] - c[0][2];
            // The normal is the cross product of the two edges from corner 0, so its side follows
            // the corner order; a zero-area triangle keeps the zero vector.
            double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
            const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (len > 0.0) {
                nx /= len;
                ny /= len;
                nz /= len;
            }
            PutFloat(p, nx);
            PutFloat(p, ny);
            PutFloat(p, nz);
            for (const double* corner : c) {
                PutFloat(p, corner[0]);
                PutFloat(p, corner[1]);
                PutFloat(p, corner[2]);
            }
            p += 2; // attribute byte count: 0
        }
        // A failed batch returns with the earlier batches already in the stream; the caller
        // decides what becomes of the file.
        if (std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) {
            error = "cannot write the STL triangles";
            return false;
        }
    }
    return true;
}
