// kerfo-sim's exports of the turned stock: the outside as a binary STL and
// the outside unrolled as a height map (X to the right, the stock angle up).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/headless/HeightMapPng.h"

class RotaryStock;

// The outside mesh (RotaryStockMesh) in the stock's own frame (A = 0), job
// coordinates: closed and manifold. count gets the number of triangles.
bool WriteRotaryStl(std::FILE* out, const RotaryStock& stock, const std::string& header,
                    std::uint32_t& count, std::string& error);
// One pixel per column and ray: the image's bottom row is stock angle 0
// (+Z at A = 0), angles grow upwards to 360; grey maps the outside's
// distance from the axis linearly from 0 (black, the axis) to the radius
// (white).
HeightMap MakeRotaryHeightMap(const RotaryStock& stock, const std::string& unit,
                              const std::string& jobName);
