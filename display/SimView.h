// The view of the stock display without the window: the orthographic
// projection that fits the job's extents into the client area, the
// turn/zoom/shift state the mouse changes, the four preset views, and the
// coloured line pieces of the tool path.
#pragma once

#include <vector>

#include "geometry/BallController.h"
#include "geometry/GLPoint.h"

// The projection of one frame.
struct OrthoView {
    double left = 0.0;
    double right = 100.0;
    double bottom = 0.0;
    double top = 100.0;
    double nearZ = 0.0; // larger Z lies deeper: near is the positive end
    double farZ = 0.0;
    double aspectX = 1.0;
    double aspectY = 1.0;
};

// Fits the extents' X and Y, the larger side filling the shorter side of a
// width x height client area, centred; the depth reaches 100 times the larger
// of the extents' Z (100 when that is below 1).
OrthoView FitExtents(const GLBox& extents, int width, int height);

// The orientation of a preset view: 0 "ISO", 1 "Top", 2 "Side", 3 "Front".
unitquaternion PresetOrientation(int index);

// Zoom, shift and turn of the view.
class SimViewState {
public:
    SimViewState();

    // A wheel step: 10 % in (delta > 0) or out, kept within 0.05 .. 1000.
    void Wheel(int delta);
    // A shift-drag from lastY to y: moving up zooms in, 0.01 per pixel,
    // kept within 0.005 .. 1500.
    void ZoomDrag(int lastY, int y);
    // The double click: the home orientation, zoom 1, no shift.
    void Home();
    // A preset becomes the home orientation and the current one; zoom and
    // shift stay. False for an index outside 0 .. 3 (nothing changes).
    bool SetViewPreset(int index);

    double pan[3] = {0.0, 0.0, 0.0};
    double zoom = 1.2;
    unitquaternion homeOrientation;
    CBallController ball;
};

// One point of the drawn tool path.
struct PathVertex {
    GLPoint point;
    bool marked = false;
    bool arc = false;
};

// One line of the drawn path, in drawing coordinates, with its colour.
struct PathSegment {
    GLPoint from;
    GLPoint to;
    float rgb[3];
};

// The path as lines: green moves, red marked ones, cyan arcs; a job that
// turns the rotary axis is lifted by five times its Z span, every end turned
// about X by its a, and shown with the axes exchanged (y, z, x); a move that
// turns the axis is drawn as ten straight pieces (and one of length 0). On a
// turned stock (onStock) nothing is lifted or exchanged: the path lies on the
// cylinder, in the stock's own frame.
std::vector<PathSegment> BuildPathSegments(const std::vector<PathVertex>& path,
                                           const GLBox& extents, bool onStock = false);
