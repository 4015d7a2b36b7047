/*
 * Each drag step puts the previous and the current mouse positions on a ball centred in the window
 * and multiplies the turn between them onto orientation.
 */
#include "geometry/BallController.h"

void CBallController::SetViewport(int width, int height) {
    viewportWidth = static_cast<float>(width);
    viewportHeight = static_cast<float>(height);
}

void CBallController::normalisePoint(int px, int py, float& x, float& y) const {
    // With width 800, px = 600 gives (1200 - 800) / 800 = 0.5; with height 600, py = 0 gives y =
    // 1.
    x = (static_cast<float>(2 * px) - viewportWidth) / viewportWidth;
    y = (viewportHeight - static_cast<float>(2 * py)) / viewportHeight;
}

vec3 CBallController::projectOnBall(float x, float y) const {
    float r = radius;
    float d2 = x * x + y * y;
    if (r * r < d2) {
        float f = (r - 0.05f) / sqrtF(d2);
        return vec3(x * f, y * f, 0.0f);
    }
    return vec3(x, y, sqrtF(r * r - d2));
}

void CBallController::BeginDrag(int px, int py) {
    normalisePoint(px, py, lastX, lastY);
    dragging = true;
}

void CBallController::Drag(int px, int py) {
    float cx = 0.0f;
    float cy = 0.0f;
    normalisePoint(px, py, cx, cy);
    if (!dragging)
        return;
    vec3 prev = projectOnBall(lastX, lastY);
    vec3 cur = projectOnBall(cx, cy);
    // Normalised, (dot, cross) is (cos t, sin t times the axis), a turn of twice the angle t
    // between the two points; a mouse that has not moved gives the identity.
    unitquaternion rot(quaternion(dot(prev, cur), cross(cur, prev)));
    orientation *= rot;
    lastX = cx;
    lastY = cy;
}

void CBallController::EndDrag() {
    dragging = false;
    lastX = 0.0f;
    lastY = 0.0f;
}
