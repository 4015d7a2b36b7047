// The drawable solid: a triangle mesh in model coordinates with its outline
// contours, a material, an axis direction and a spin angle.
//
// The data and Contour are GL-free (kerfo_geometry); Draw, DrawSolid and
// DeleteDisplayList issue OpenGL calls and are defined in kerfo_geometry_gl.
#pragma once

#include <memory>
#include <vector>

#include "geometry/GLPoint.h"

class C3dObject {
public:
    C3dObject() = default;
    // Contours are deleted with the object. The display list is not: its name
    // belongs to the owner's context, and the owner calls DeleteDisplayList
    // while that context is current.
    virtual ~C3dObject() = default;

    // A copy holds its own contours and mesh but never the source's display
    // list (the name belongs to the source's context); assigning over an object
    // with a list of its own marks that list stale.
    C3dObject(const C3dObject& o);
    C3dObject& operator=(const C3dObject& o);

    // Contour i, appending empty contours until it exists. The reference stays
    // valid while the object keeps its contours.
    Polydata& Contour(int i);
    // Deletes every contour.
    void ClearContours() { contours.clear(); }

    // Pushes the matrix, draws through the display list, pops the matrix.
    void Draw();
    // Applies material and placement to the current matrix, then draws the
    // mesh: replaying or compiling the display list, or, when immediate, sending
    // the triangles directly and leaving any list untouched.
    void DrawSolid(bool immediate);
    // Deletes the display list, if there is one.
    void DeleteDisplayList();

    // The two halves of DrawSolid's set-up, for owners that send the mesh in
    // their own way: the material of materialIndex on the front faces, and the
    // placement (translate by position, turn the model's -Z onto direction,
    // which is normalised in place, spin about the model's Z) multiplied onto
    // the current matrix.
    void ApplyMaterial() const;
    void ApplyPlacement();

    std::vector<std::unique_ptr<Polydata>> contours;
    // Mesh vertices; when triangleIndices is empty they are read as
    // consecutive triangles.
    std::vector<GLPoint> vertices;
    // Three indexes into vertices per triangle.
    std::vector<int> triangleIndices;
    // Where the model's own -Z axis points in the owner's coordinates (a is 0).
    GLPoint direction{0.0, 0.0, -1.0, 0.0};
    // Turn about the model's own Z axis, radians, counter-clockwise seen from +Z.
    double spinAngle = 0.0;
    // Placement of the model's origin in the owner's coordinates.
    GLPoint position;
    GLBox bounds;
    // Z of the stock's bottom face (used by the stock block's descriptor only).
    double bottomZ = 0.0;
    // Row of materialTable.
    int materialIndex = 0;
    // Compiled geometry; 0 = none.
    unsigned int displayList = 0;
    // Set by owners after they change the mesh: whoever sees it deletes the
    // list and clears the flag before drawing.
    bool listStale = false;
};
