/*
 * Works out the preview's framing from the window size and the solid's vertices. AspectFor gives
 * the squeeze factors, PreviewBounds the extents, and FramingFor combines them into the
 * orthographic window and scale.
 */
#include "display/crib/ToolPreview.h"

#include <algorithm>
#include <cmath>

PreviewAspect AspectFor(int width, int height) {
    PreviewAspect a;
    if (width > height && width > 0)
        a.ax = static_cast<double>(height) / width;
    if (height > width && height > 0)
        a.ay = static_cast<double>(width) / height;
    return a;
}

GLBox PreviewBounds(const C3dObject& obj) {
    // With no vertices the box stays inverted, running from 999 down to -999.
    double lo[3] = {999, 999, 999};
    double hi[3] = {-999, -999, -999};
    for (const GLPoint& v : obj.vertices) {
        const double c[3] = {v.x(), v.y(), v.z()};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], c[i]);
            hi[i] = std::max(hi[i], c[i]);
        }
    }
    GLBox box;
    box.min = GLPoint(lo[0], lo[1], lo[2], 0);
    box.max = GLPoint(hi[0], hi[1], hi[2], 0);
    return box;
}

PreviewFraming FramingFor(const GLBox& bounds, const PreviewAspect& aspect) {
    const double wx = bounds.max.x() - bounds.min.x();
    const double hz = bounds.max.z() - bounds.min.z();
    // For example, width 2 and height 4 give f = 4, sides at ±2/ax, bottom -0.8, top 4/ay, and
    // scale 0.8 for a square window.
    const double f = std::max(wx, hz);
    PreviewFraming p;
    p.left = -f / 2 / aspect.ax;
    p.right = f / 2 / aspect.ax;
    p.bottom = -hz / 5;
    p.top = f / aspect.ay;
    p.scale = (f != 0) ? 0.8 * hz / (f * aspect.ay) : 1;
    return p;
}
