// kerfo-sim's comparison of the cut stock with the design model: the depth
// grid as heights, the comparison itself, the "Gouge:" and "Excess:" lines of
// the summary and the "compare" object of the JSON report.
#pragma once

#include <cstdio>
#include <string>

#include "engine/compare/DesignModel.h"
#include "engine/compare/Deviation.h"
#include "engine/compare/DeviationText.h"
#include "engine/compare/HeightField.h"
#include "sim/headless/HeightMapPng.h"

// The depth grid's pixels as heights in the job's coordinates.
HeightField CutStockHeights(const DepthGrid& grid);

// 0.05 mm (in the job's unit) or one grid step, whichever is larger.
double DefaultTolerance(double gridStep, bool metric);

struct CompareRun {
    DeviationResult result;
    std::size_t coveredPixels = 0;
    double envelopeSeconds = 0.0; // the design's envelope on the grid
    double seconds = 0.0;         // all of the comparison
};

// The design's envelope on the grid and the deviation of the stock from it;
// bottomZ is the stock's bottom. False with the reason when the grid is empty
// or the model does not lie over the stock at all.
bool CompareStockWithDesign(const DepthGrid& grid, double bottomZ, const DesignModel& model,
                            double tolerance, CompareRun& run, std::string& error);

void PrintCompare(std::FILE* out, const CompareRun& run, const DesignModel& model,
                  const std::string& designName, const std::string& unit);
// The "compare" member of the JSON report (no trailing comma or newline).
std::string CompareJsonMember(const CompareRun& run, const std::string& designName,
                              const std::string& unit);
