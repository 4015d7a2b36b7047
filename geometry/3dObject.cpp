/*
 * A copied solid gets new Polydata copies of the source's contours and the same mesh and placement
 * values, but never a display list. Contour appends empty contours until the index it is asked for
 * exists.
 */
#include "geometry/3dObject.h"

C3dObject::C3dObject(const C3dObject& o) {
    *this = o;
    displayList = 0;
    listStale = false;
}

C3dObject& C3dObject::operator=(const C3dObject& o) {
    if (this == &o)
        return *this;
    contours.clear();
    contours.reserve(o.contours.size());
    for (const auto& c : o.contours)
        contours.push_back(std::make_unique<Polydata>(*c));
    vertices = o.vertices;
    triangleIndices = o.triangleIndices;
    direction = o.direction;
    spinAngle = o.spinAngle;
    position = o.position;
    bounds = o.bounds;
    bottomZ = o.bottomZ;
    materialIndex = o.materialIndex;
    // Our own list (if any) now shows the old mesh: the owner deletes it.
    if (displayList != 0)
        listStale = true;
    return *this;
}

Polydata& C3dObject::Contour(int i) {
    // A negative i appends nothing, and at then throws std::out_of_range.
    while (static_cast<int>(contours.size()) <= i)
        contours.push_back(std::make_unique<Polydata>());
    return *contours.at(static_cast<size_t>(i));
}
