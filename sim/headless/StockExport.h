// What kerfo-sim writes of the cut stock: the depth grid as a 16-bit greyscale
// height map (PNG) and the stock as the cells draw it (binary STL).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class CSimBlock3d;
class ZMap;

// The depth grid as an image: one pixel per grid pixel, the first row at the
// stock's maximum Y (a view from above, +X to the right, +Y up). Z maps
// linearly from the stock bottom (0, black) to Z = 0 (65535, white); cuts
// through the stock are black.
struct HeightMap {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> values; // row by row, width * height
    double bottomZ = 0.0;
    // Keyword and text pairs for the PNG's text chunks.
    std::vector<std::pair<std::string, std::string>> text;
};

// The grey value of a height (bottomZ below 0).
std::uint16_t HeightGrey(double z, double bottomZ);
// The height map of a depth grid; unit names the job's length unit.
HeightMap MakeHeightMap(const ZMap& grid, double bottomZ, const std::string& unit,
                        const std::string& jobName);
// Writes it as a 16-bit greyscale PNG with its text chunks. False with the
// reason on failure.
bool WriteHeightMapPng(std::FILE* out, const HeightMap& map, std::string& error);

// Writes the stock as the cells draw it: top surface, the walls on the
// stock's border and the bottom face, with through-cuts left open, in the
// job's coordinates. A binary STL: 80-byte header, triangle count, 50 bytes
// per triangle. count gets the number of triangles.
bool WriteStockStl(std::FILE* out, const CSimBlock3d& block, const std::string& header,
                   std::uint32_t& count, std::string& error);
