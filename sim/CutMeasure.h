// What the cutter did at each position of a tick, for the crash check,
// whichever pass computes the depth grid: before the stock block's tick the
// part of the grid the tick can reach is kept; after it, the positions are
// stamped into that kept part with the cutter the tick used, which tells,
// position by position in path order, the volume removed, the deepest
// lowering and the highest stock under the cutter just before it cut. The
// stamp is the CPU pass's own, so on the CPU pass the figures are exact and
// on the OpenGL pass they agree with its grid as closely as the two passes
// agree.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/CpuStamp.h"
#include "engine/CutterEnvelope.h"
#include "geometry/GLPoint.h"
#include "sim/CrashCheck.h"

class C3dObject;

class CutMeasure {
public:
    // One thread: a tick's kept part is small, waking others costs more.
    CutMeasure() : stamp_(1) {}

    // Keeps the pixels of grid within reach (job units) of any of the points;
    // a grid with no depths yet is taken as primed (flat at the top).
    void Before(const StampGrid& grid, const std::vector<GLPoint>& points, double reach);
    // Stamps the points with the cutter solid into the kept pixels; cuts gets
    // one entry per point, measured from the first to the last wanted one
    // (the others: nothing cut). The points before the first wanted one are
    // stamped without figures, the points after the last not at all. The
    // cutter's envelope is built again only when the solid changed.
    void After(const C3dObject& cutter, const std::vector<GLPoint>& points,
               const std::vector<char>& wanted, std::vector<PositionCut>& cuts);
    // The same with a cutter given by its envelope.
    void After(const CutterEnvelope& cutter, const std::vector<GLPoint>& points,
               const std::vector<char>& wanted, std::vector<PositionCut>& cuts);

    // The envelope of the cutter solid, built again only when the solid changed.
    const CutterEnvelope& EnvelopeOf(const C3dObject& cutter);
    // The envelope of the last After.
    const CutterEnvelope& Envelope() const { return stamp_.Cutter(); }

private:
    void Measure(const std::vector<GLPoint>& points, const std::vector<char>& wanted,
                 std::vector<PositionCut>& cuts);

    CpuStamp stamp_;
    StampGrid kept_;
    std::vector<float> depths_;
    std::vector<StampEffect> effects_;
    // The mesh the envelope was taken from: a tool change rebuilds the same
    // object, often with as many vertices as before.
    std::vector<GLPoint> sourceVertices_;
    std::vector<int> sourceIndices_;
};

// The crash check's figures of what the CPU stamp reports for one position.
PositionCut CutOf(const StampEffect& effect);
