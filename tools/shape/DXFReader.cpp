#include "DXFReader.h"

#include <cmath>

void CDXFReader::addPolyline(const DL_PolylineData&) {
    // The polyline's own flags and vertex count are not used: dxflib's count
    // does not always match the vertices that follow.
    polylineSeen = true;
    pendingBulge = 0.0;
}

void CDXFReader::addVertex(const DL_VertexData& data) {
    if (!polylineSeen)
        return;
    const GLPoint p(data.x, data.y, data.z, 0.0);
    Polydata& outline = target_.Contour(contourIndex);
    const double b = pendingBulge;
    if (b == 0.0 || outline.empty()) {
        append(outline, p);
    } else {
        // The segment from the last point S to P becomes an arc of included
        // angle 4 atan(b), turning in the sense of b's sign. The first sample
        // repeats S; P itself is left for the next segment to start from.
        const GLPoint s = outline.back();
        const double theta = 4.0 * std::atan(b);
        const double k = (1.0 / b - b) / 2.0;
        const GLPoint c((s.x() + p.x() - (p.y() - s.y()) * k) / 2.0,
                        (s.y() + p.y() + (p.x() - s.x()) * k) / 2.0, 0.0, 0.0);
        const double rho = (s - c).length();
        double phi = std::atan2(s.y() - c.y(), s.x() - c.x());
        const double delta = b < 0.0 ? -arcStep : arcStep;
        double swept = 0.0;
        while (std::fabs(theta) > std::fabs(swept)) {
            append(outline,
                   GLPoint(c.x() + rho * std::cos(phi), c.y() + rho * std::sin(phi), 0.0, 0.0));
            phi += delta;
            swept += delta;
        }
    }
    pendingBulge = data.bulge;
}

void CDXFReader::append(Polydata& outline, const GLPoint& p) {
    if (totalPoints_ >= maxPoints) {
        tooManyPoints = true;
        return;
    }
    ++totalPoints_;
    outline.push_back(p);
}

void CDXFReader::endEntity() {
    if (!polylineSeen)
        return;
    if (pendingBulge != 0.0) {
        const Polydata& outline = target_.Contour(contourIndex);
        if (!outline.empty()) {
            const GLPoint first = outline.front();
            addVertex(DL_VertexData(first.x(), first.y(), first.z(), 0.0));
        }
    }
    pendingBulge = 0.0;
    ++contourIndex;
}
