// Reads the outline contours of a tool profile from a DXF file: each polyline
// becomes one contour, its bulged segments sampled as arcs.
#pragma once

#include <dxflib/dl_creationadapter.h>

#include "geometry/3dObject.h"

class CDXFReader : public DL_CreationAdapter {
public:
    // Arcs are sampled every pi / 100.
    static constexpr double arcStep = 0.031415926535897934;

    // Points go to target's contours, starting with contour 0.
    explicit CDXFReader(C3dObject& target) : target_(target) {}

    void addPolyline(const DL_PolylineData& data) override;
    // A vertex with a bulge turns the segment to the next vertex into an arc.
    void addVertex(const DL_VertexData& data) override;
    // Closes a pending arc back to the contour's first point and moves on to the
    // next contour.
    void endEntity() override;

    int contourIndex = 0;
    bool polylineSeen = false;
    double pendingBulge = 0.0;
    // Points beyond maxPoints (over all contours) are dropped and this is set.
    bool tooManyPoints = false;
    long maxPoints = 20000;

private:
    void append(Polydata& outline, const GLPoint& p);

    long totalPoints_ = 0;
    C3dObject& target_;
};
