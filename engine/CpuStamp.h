// The depth grid's subtraction on the CPU: the cutter's lower envelope is
// stamped into the grid's depths at every tool position, each pixel keeping
// the lower of its depth and the cutter's underside over its centre, exactly
// what the OpenGL pass's depth test keeps.
//
// The grid is split into bands of rows of fixed height; the threads of a
// worker pool take whole bands and stamp every position, in order, into each.
// So the grid and the figures reported per position come out the same
// whatever the number of threads, and whichever span kernel runs.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "engine/CutterEnvelope.h"
#include "engine/WorkerPool.h"
#include "geometry/GLPoint.h"

// The grid as the CPU pass writes it.
struct StampGrid {
    // pixelsX * pixelsY depths, row by row from the row at yMin, each row
    // from xMin. Depth d stands for height 2 R d - R.
    float* depth = nullptr;
    int pixelsX = 0;
    int pixelsY = 0;
    // The area the pixels cover; pixel (i, j) has its centre at
    // (xMin + (i + 0.5) (xMax - xMin) / pixelsX, yMin + (j + 0.5) (yMax - yMin) / pixelsY).
    double xMin = 0.0;
    double yMin = 0.0;
    double xMax = 0.0;
    double yMax = 0.0;
    // R: heights outside -R..+R are not represented (the cutter below -R
    // leaves no trace, as the OpenGL far plane clips it).
    double halfRange = 100.0;
    // No pixel is higher than this: a cutter whose underside is above it at
    // some radius cuts nothing there, so the stamp can stop short of its
    // reach. Infinity when unknown. Ignored when figures are asked for.
    double ceiling = std::numeric_limits<double>::infinity();
    // Optional: for each row, the highest depth of each run of
    // kStampBlockPixels pixels, or more (an upper bound: cuts only lower the
    // grid). A run whose bound is not above the cutter's flat tip has nothing
    // to lower and is skipped, so a cutter passing over stock it has already
    // cut costs little. Used only when blockOwner is depth (a copy of the
    // grid elsewhere keeps its owner's pointer and is stamped in full);
    // blockColumns entries per row. Whoever writes the depths otherwise
    // raises or resets the bounds.
    float* blockMax = nullptr;
    const float* blockOwner = nullptr;
    int blockColumns = 0;
};

// Pixels of a row that share one bound of StampGrid::blockMax.
inline constexpr int kStampBlockPixels = 32;
// Entries per row of StampGrid::blockMax for a grid pixelsX wide.
inline int StampBlockColumns(int pixelsX) {
    return (pixelsX + kStampBlockPixels - 1) / kStampBlockPixels;
}

// What one tool position did to the grid.
struct StampEffect {
    // Material it removed, in job units cubed.
    double removedVolume = 0.0;
    // The most it lowered any one pixel, in job units.
    double deepestCut = 0.0;
    // The highest grid height under the cutter's reach just before this
    // position cut; -infinity when no pixel of the grid lies under it.
    double highestSurface = -std::numeric_limits<double>::infinity();
};

// The loops that lower one row's run of pixels under the cutter: one plain,
// and the same operations eight (AVX2) or sixteen (AVX-512) pixels at a time.
// All write the same depths.
enum class SpanKernel { Plain, Avx2, Avx512 };
// Whether this processor can run the kernel.
bool CanRunSpanKernel(SpanKernel kernel);
// The widest kernel this processor can run: the one a stamp starts with.
SpanKernel BestSpanKernel();
const char* SpanKernelName(SpanKernel kernel);

class CpuStamp {
public:
    // With a pool of its own: threads 0 means one per core.
    explicit CpuStamp(int threads = 0);
    // With a pool lent by its owner (the stock block's), shared with others.
    explicit CpuStamp(std::shared_ptr<WorkerPool> pool);
    ~CpuStamp();
    CpuStamp(const CpuStamp&) = delete;
    CpuStamp& operator=(const CpuStamp&) = delete;

    // The cutter stamped from now on.
    void SetCutter(const CutterEnvelope& envelope);
    const CutterEnvelope& Cutter() const { return envelope_; }

    // Lowers the grid by the cutter's underside at every position (the tip
    // at x, y, z; a is ignored). With effects, it is resized to count and
    // entry k tells what position k did, after positions 0 .. k - 1 had cut;
    // without, nothing of that is worked out. Positions that are not finite,
    // lie off the grid or reach only above it change nothing.
    void Stamp(const StampGrid& grid, const GLPoint* positions, size_t count,
               std::vector<StampEffect>* effects = nullptr);

    int Threads() const { return pool_->Size(); }
    WorkerPool& Pool() const { return *pool_; }
    // Stamps with another pool from now on (null: a pool of its own).
    void UsePool(std::shared_ptr<WorkerPool> pool);

    // The span kernel stamps without figures use (the reporting loop is
    // always the plain one); false, keeping the current one, when the
    // processor cannot run it.
    bool SetKernel(SpanKernel kernel);
    SpanKernel Kernel() const { return kernel_; }

private:
    struct Impl;
    CutterEnvelope envelope_;
    std::shared_ptr<WorkerPool> pool_;
    SpanKernel kernel_;
    std::unique_ptr<Impl> impl_;
};
