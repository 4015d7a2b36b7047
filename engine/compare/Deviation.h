// How far the cut stock's surface lies from the design's, pixel by pixel.
//
// Both surfaces are height fields on the depth grid's pixels, each pixel a
// flat square at its height with vertical walls to its neighbours (the
// stair-step surface the grid stands for). For every stock pixel the
// deviation is the 3D distance from the stock's surface point over its centre
// to the nearest point of the design's surface, positive where the stock is
// above the design (material left: excess) and negative where it is below
// (the job cut into the part: gouge). So a wall cut 0.05 too wide reads 0.05,
// not the wall's height.
//
// The search for the nearest point reaches searchPixels pixels away in X and
// Y (rounded up to whole blocks of 64 pixels); farther than that, the
// deviation is the nearest point found or the vertical distance, whichever is
// smaller. Work is split into bands of rows,
// each pixel computed on its own, so the result does not depend on the number
// of threads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/compare/HeightField.h"

struct DeviationSettings {
    // Deviations within +-tolerance count as "as designed".
    double tolerance = 0.05;
    // The stock's bottom: neither surface is taken below it.
    double floorZ = -1.0e30;
    int searchPixels = 64;
    // 0: one per core.
    int threads = 0;
    // How many of the worst places to keep.
    std::size_t places = 20;
};

enum class DeviationKind { Gouge, Excess };

// A connected area of pixels beyond the tolerance, all gouge or all excess.
struct DeviationPlace {
    DeviationKind kind = DeviationKind::Gouge;
    double amount = 0.0;     // its largest deviation, positive
    double x = 0.0, y = 0.0; // where it is largest: the pixel's centre
    double z = 0.0;          // the stock's surface there
    double area = 0.0;       // of the pixels beyond the tolerance
    std::size_t pixels = 0;
};

struct DeviationSide {
    double max = 0.0; // the largest deviation of this kind, positive; 0 when none
    bool found = false;
    double x = 0.0, y = 0.0, z = 0.0;
    double areaBeyond = 0.0; // area of pixels beyond the tolerance
};

struct DeviationResult {
    GridFrame frame;
    // Signed deviation per pixel, as the grid's pixels are laid out.
    std::vector<float> deviation;
    double tolerance = 0.0;
    DeviationSide gouge;
    DeviationSide excess;
    // The worst places first (largest amount), at most DeviationSettings::places.
    std::vector<DeviationPlace> places;
    double seconds = 0.0;
};

// stock and design must share one frame; false with the reason when they do
// not or it is empty.
bool CompareSurfaces(const HeightField& stock, const HeightField& design,
                     const DeviationSettings& settings, DeviationResult& result,
                     std::string& error);
