// The arcball that turns mouse drags in a 3D view into a change of the view
// orientation.
#pragma once

#include "geometry/3dmath.h"

class CBallController {
public:
    CBallController() = default;
    virtual ~CBallController() = default;

    // The client size of the owner's window, in pixels; set when the window is
    // created and on every resize (drags before it divide by zero widths).
    void SetViewport(int width, int height);

    // A rotate drag starts at client pixel (px, py).
    void BeginDrag(int px, int py);
    // The mouse moved to (px, py): while dragging, the orientation turns so that
    // the front of the model follows the mouse.
    void Drag(int px, int py);
    void EndDrag();

    // Multiplies the current OpenGL matrix by the orientation's rotation matrix.
    // Defined in kerfo_geometry_gl.
    void ApplyRotation() const;

    bool IsDragging() const { return dragging; }

    unitquaternion orientation;
    float radius = 0.6f;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    float lastX = 0.0f;
    float lastY = 0.0f;
    bool dragging = false;

private:
    // Client pixels to window units: the centre is (0, 0), the right edge x = 1,
    // the top edge y = 1.
    void normalisePoint(int px, int py, float& x, float& y) const;
    // Puts a window point on the ball; points outside its outline are pulled to
    // just inside the rim with z = 0.
    vec3 projectOnBall(float x, float y) const;
};
