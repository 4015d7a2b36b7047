// The design model's upper envelope on the depth grid's pixels: for every
// pixel the highest point of the model on the vertical line through its
// centre, as the grid keeps the lowest point the cutter reached there. Where
// the design has undercuts, only what is seen from above counts.
#pragma once

#include "engine/compare/DesignModel.h"
#include "engine/compare/HeightField.h"

// floorZ stands for "no material" (the stock's bottom): pixels the model does
// not cover get it, and the envelope is never below it. coveredPixels, when
// given, gets the number of pixels the model covers.
HeightField RasteriseDesignEnvelope(const DesignModel& model, const GridFrame& frame, double floorZ,
                                    std::size_t* coveredPixels = nullptr);
