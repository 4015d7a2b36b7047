#include "sim/headless/StockStl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/BlockCell.h"
#include "engine/SimBlock3d.h"

namespace {

void PutFloat(unsigned char*& p, double v) {
    const float f = static_cast<float>(v);
    std::memcpy(p, &f, 4);
    p += 4;
}

} // namespace

bool WriteStockStl(std::FILE* out, const CSimBlock3d& block, const std::string& header,
                   std::uint32_t& count, std::string& error) {
    count = 0;
    unsigned char head[84] = {};
    std::memcpy(head, header.data(), std::min<size_t>(header.size(), 80));
    if (std::fwrite(head, 1, sizeof head, out) != sizeof head) {
        error = "cannot write the STL header";
        return false;
    }
    const GLPoint& m = block.stockObject.bounds.min;
    std::vector<CellTriangle> triangles;
    std::vector<unsigned char> buffer;
    std::uint64_t total = 0;
    for (const auto& cell : block.cells) {
        BuildCellSolid(*cell, block.templateCell, block.pointsPerSide, block.stockObject.bottomZ,
                       triangles);
        buffer.assign(triangles.size() * 50, 0);
        unsigned char* p = buffer.data();
        for (const CellTriangle& t : triangles) {
            PutFloat(p, t.normal.x());
            PutFloat(p, t.normal.y());
            PutFloat(p, t.normal.z());
            // Cells are laid out from the stock's minimum corner.
            for (const GLPoint& c : t.corner) {
                PutFloat(p, c.x() + m.x());
                PutFloat(p, c.y() + m.y());
                PutFloat(p, c.z());
            }
            p += 2; // attribute byte count: 0
        }
        if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) {
            error = "cannot write the STL triangles";
            return false;
        }
        total += triangles.size();
    }
    if (total > 0xFFFFFFFFull) {
        error = "too many triangles for an STL file";
        return false;
    }
    count = static_cast<std::uint32_t>(total);
    unsigned char n[4];
    std::memcpy(n, &count, 4);
    if (std::fseek(out, 80, SEEK_SET) != 0 || std::fwrite(n, 1, 4, out) != 4 ||
        std::fseek(out, 0, SEEK_END) != 0) {
        error = "cannot write the STL triangle count";
        return false;
    }
    return true;
}
