// The deviation of the cut stock from the design as a false-colour PNG: one
// pixel per grid pixel seen from above (+X right, +Y up), gouge red, within
// the tolerance green, excess blue, and below it a colour bar with its scale
// from the largest gouge to the largest excess, the tolerance marked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/compare/Deviation.h"

struct DeviationMap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // row by row, three bytes a pixel
    // The rows above the colour bar.
    int mapRows = 0;
    double scale = 0.0;
    std::vector<std::pair<std::string, std::string>> text;
};

DeviationMap MakeDeviationMap(const DeviationResult& result, const std::string& unit,
                              const std::string& jobName, const std::string& designName);
// False with the reason when the stream would not take it.
bool WriteDeviationMapPng(std::FILE* out, const DeviationMap& map, std::string& error);
