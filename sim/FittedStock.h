// The stock a job is cut on when the user gives none: the box of the tool
// path widened by the radius of the largest tool the job cuts with, so that
// the outer half of every profile cut lies on it, and never narrower than
// that tool in X or Y (a job cut along one line still has a stock).
#pragma once

#include <vector>

#include "geometry/GLPoint.h"
#include "tools/ToolClass.h"

// Width of the stock around a path with no extent when no tool of the job is
// in the crib: one millimetre, in the job's unit.
double FallbackStockWidth(bool metric);

// The largest radius among the crib's tools of these G-code numbers, in the
// job's unit, at the deepest Z the job reaches (a tapered tool is widest
// there); 0 when the crib has none of them.
double LargestToolRadius(const std::vector<int>& toolNumbers, const std::vector<CToolClass>& crib,
                         bool metric, double deepestZ);

// The path's box widened by toolRadius in X and Y; a side still narrower
// than fallbackWidth grows to it about its middle. Z and A stay.
GLBox FittedStock(const GLBox& pathBox, double toolRadius, double fallbackWidth);
