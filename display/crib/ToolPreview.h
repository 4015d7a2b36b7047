// The tool preview's framing and drawing: the aspect factors of the window,
// the solid's extents, the rebuild of the solid from the entered dimensions
// and one frame (gradient background, four lights, the solid). The window
// (ToolDisplay) only supplies a current context and swaps.
#pragma once

#include "geometry/3dObject.h"

// Aspect factors of a client area: the longer side is squeezed to the
// shorter one's scale (both 1 for a square).
struct PreviewAspect {
    double ax = 1;
    double ay = 1;
};
PreviewAspect AspectFor(int width, int height);

// The extents of the solid's vertices, from 999 down and -999 up in every
// coordinate; the fourth coordinates are 0.
GLBox PreviewBounds(const C3dObject& obj);

// The orthographic window a frame sets up for the solid's bounds.
struct PreviewFraming {
    double left = 0, right = 0, bottom = 0, top = 0;
    double scale = 1; // the uniform scale applied before the lights and solid
};
PreviewFraming FramingFor(const GLBox& bounds, const PreviewAspect& aspect);
