// The depth grid of the cut stock as a 16-bit greyscale height map (PNG).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The depth grid as read back: depth d stands for Z = 2 R d - R (R the half
// range), row 0 at the minimum Y; it covers xMin..xMax, yMin..yMax.
struct DepthGrid {
    const float* depth = nullptr;
    size_t count = 0; // pixelsX * pixelsY when the grid has been read
    int pixelsX = 0;
    int pixelsY = 0;
    double halfRange = 100.0;
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
};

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
HeightMap MakeHeightMap(const DepthGrid& grid, double bottomZ, const std::string& unit,
                        const std::string& jobName);
// Writes it as a 16-bit greyscale PNG with its text chunks. False with the
// reason on failure.
bool WriteHeightMapPng(std::FILE* out, const HeightMap& map, std::string& error);
