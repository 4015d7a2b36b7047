/*
 * Computes the stock display's view without a window. FitExtents turns the job's extents and the
 * client size into an orthographic box. SimViewState holds the zoom, the shift and the trackball
 * turn that the mouse changes. BuildPathSegments turns the path vertices into coloured lines in
 * drawing coordinates. SetViewPreset and Home both put the trackball at homeOrientation, so a
 * preset also sets where the double click returns to.
 */
#include "display/SimView.h"

#include <algorithm>
#include <cmath>

OrthoView FitExtents(const GLBox& extents, int width, int height) {
    OrthoView v;
    // A job lying wholly below Z 0 (Z -5..0) has a reach of 0, which becomes 100, so near is 10000
    // and far is -10000.
    double reach = std::max(extents.min.z(), extents.max.z());
    if (reach < 1.0)
        reach = 100.0;
    // Width 800 and height 400 give aspectX 0.5. Extents 0..100 then give left -50 and right 150,
    // so X and Y get the same pixels per unit.
    if (height < width && width > 0)
        v.aspectX = static_cast<double>(height) / width;
    if (width < height && height > 0)
        v.aspectY = static_cast<double>(width) / height;
    const double dx = extents.max.x() - extents.min.x();
    const double dy = extents.max.y() - extents.min.y();
    // The larger side sets the box. Extents of zero size give a box of zero width.
    const double size = dx > dy ? dx : dy;
    const double cx = dx / 2 + extents.min.x();
    const double cy = dy / 2 + extents.min.y();
    v.left = cx - (size / 2) / v.aspectX;
    v.right = (size / 2) / v.aspectX + cx;
    v.bottom = cy - (size / 2) / v.aspectY;
    v.top = (size / 2) / v.aspectY + cy;
    v.nearZ = 100.0 * reach;
    v.farZ = -100.0 * reach;
    return v;
}

unitquaternion PresetOrientation(int index) {
    static const float angles[4][3] = {{30, -20, 0}, {90, 0, 0}, {0, 90, 0}, {0, 0, 0}};
    // Here an index out of range falls back to ISO, whereas SetViewPreset rejects it.
    const int i = index >= 0 && index < 4 ? index : 0;
    return orientationFromAngles(angles[i][0], angles[i][1], angles[i][2]);
}

SimViewState::SimViewState() : homeOrientation(PresetOrientation(0)) {
    ball.orientation = homeOrientation;
}

void SimViewState::Wheel(int delta) {
    // The steps are relative, and a delta of 0 zooms out. From 1.0 the zoom goes to 1.1 in or 0.9
    // out.
    zoom = delta < 0 ? zoom - zoom * 0.1 : zoom + zoom * 0.1;
    zoom = std::clamp(zoom, 0.05, 1000.0);
}

void SimViewState::ZoomDrag(int lastY, int y) {
    // A drag up from y 300 to y 250 adds 0.5.
    zoom = std::clamp(zoom + (lastY - y) * 0.01, 0.005, 1500.0);
}

void SimViewState::Home() {
    pan[0] = pan[1] = pan[2] = 0.0;
    zoom = 1.0;
    ball.orientation = homeOrientation;
}

bool SimViewState::SetViewPreset(int index) {
    if (index < 0 || index > 3)
        return false;
    homeOrientation = PresetOrientation(index);
    ball.orientation = homeOrientation;
    return true;
}

namespace {

const GLPoint kXAxis(1.0, 0.0, 0.0, 0.0);

// The point turned by its own a about X, in drawing coordinates.
GLPoint Place(GLPoint p, double lift) {
    // Each end is turned by its own a. A non-zero lift also exchanges the axes, giving (y, z, x).
    p.rotateAboutAxis(p.a(), kXAxis);
    if (lift == 0.0)
        return GLPoint(p.x(), p.y(), p.z(), p.a());
    return GLPoint(p.y(), p.z(), p.x(), p.a());
}

} // namespace

std::vector<PathSegment> BuildPathSegments(const std::vector<PathVertex>& path,
                                           const GLBox& extents, bool onStock) {
    std::vector<PathSegment> lines;
    if (path.empty())
        return lines;
    double lift = 0.0;
    // The lift is used only when the extents' a varies and the path is not on the stock. If the
    // minimum Z is not below 0, the lift stays 0, so nothing is lifted or exchanged. Z -5..0 gives
    // a lift of 25.
    if (extents.min.a() != extents.max.a() && !onStock) {
        if (extents.min.z() < 0.0)
            lift = extents.max.z() - extents.min.z();
        lift = 5.0 * lift;
    }
    const PathVertex* prev = &path.front();
    for (std::size_t i = 1; i < path.size(); ++i) {
        const PathVertex& cur = path[i];
        float rgb[3] = {0.0f, 0.6f, 0.0f};
        if (cur.marked) {
            rgb[0] = 1.0f;
            rgb[1] = 0.0f;
        }
        if (cur.arc) {
            rgb[0] = 0.0f;
            rgb[1] = 0.6f;
            rgb[2] = 0.6f;
        }
        GLPoint P = prev->point;
        GLPoint Q = cur.point;
        if (lift > 0.0) {
            P.z() += lift;
            Q.z() += lift;
        }
        auto emit = [&](const GLPoint& from, const GLPoint& to) {
            lines.push_back(
                PathSegment{Place(from, lift), Place(to, lift), {rgb[0], rgb[1], rgb[2]}});
        };
        if (cur.point.a() == prev->point.a()) {
            emit(Q, P);
        } else {
            // R points from Q toward P, and a goes from Q's a to P's in ten steps. At k = 0, S
            // equals Q, so the first piece has length 0. The later pieces are each turned by their
            // own a, so the move follows its turn about X.
            GLPoint R = P - Q;
            R.normalize();
            const double d =
                std::sqrt((P.x() - Q.x()) * (P.x() - Q.x()) + (P.y() - Q.y()) * (P.y() - Q.y()) +
                          (P.z() - Q.z()) * (P.z() - Q.z()));
            const double s = d / 10.0;
            const double da = (P.a() - Q.a()) / 10.0;
            GLPoint U = Q;
            for (int k = 0; k <= 10; ++k) {
                GLPoint S(Q.x() + R.x() * k * s, Q.y() + R.y() * k * s, Q.z() + R.z() * k * s,
                          Q.a() + k * da);
                emit(U, S);
                U = S;
            }
        }
        // prev points into path, which must stay unchanged during the loop.
        prev = &cur;
    }
    return lines;
}
