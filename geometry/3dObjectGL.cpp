// The OpenGL side of C3dObject.
#include <GL/glew.h>

#include "geometry/3dObject.h"
#include "geometry/MaterialTable.h"

namespace {

// Diffuse comes from columns 0-2, emission from 3-5 and specular from 6-8, each with alpha 1; the
// shininess fraction is scaled to OpenGL's 0-128 range, and ambient is black.
void applyMaterial(int row) {
    const double* m = materialTable[row];
    const GLfloat diffuse[4] = {static_cast<GLfloat>(m[0]), static_cast<GLfloat>(m[1]),
                                static_cast<GLfloat>(m[2]), 1.0f};
    const GLfloat emission[4] = {static_cast<GLfloat>(m[3]), static_cast<GLfloat>(m[4]),
                                 static_cast<GLfloat>(m[5]), 1.0f};
    const GLfloat specular[4] = {static_cast<GLfloat>(m[6]), static_cast<GLfloat>(m[7]),
                                 static_cast<GLfloat>(m[8]), 1.0f};
    const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, static_cast<GLfloat>(m[9] * 128.0));
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
}

void sendTriangle(const GLPoint& p, const GLPoint& q, const GLPoint& r) {
    // One flat normal per triangle, from the cross product of its edges, so counter-clockwise
    // vertices face it; a degenerate triangle gets (0, 0, -1) from normalize.
    GLPoint n = cross(q - p, r - p);
    n.normalize();
    for (const GLPoint* c : {&p, &q, &r}) {
        glNormal3d(n.x(), n.y(), n.z());
        glVertex3d(c->x(), c->y(), c->z());
    }
}

void sendMesh(const std::vector<GLPoint>& vertices, const std::vector<int>& indexes) {
    glBegin(GL_TRIANGLES);
    if (indexes.empty()) {
        // With 7 unindexed vertices, triangles 0-2 and 3-5 are sent and vertex 6 is left out.
        for (size_t i = 0; i + 2 < vertices.size(); i += 3)
            sendTriangle(vertices[i], vertices[i + 1], vertices[i + 2]);
    } else if (!vertices.empty()) {
        // A final group of fewer than three indexes and any triple that reaches
        // outside the vertices are skipped.
        const long last = static_cast<long>(vertices.size()) - 1;
        for (size_t i = 0; i + 2 < indexes.size(); i += 3) {
            const int a = indexes[i];
            const int b = indexes[i + 1];
            const int c = indexes[i + 2];
            if (a < 0 || b < 0 || c < 0 || a > last || b > last || c > last)
                continue;
            sendTriangle(vertices[static_cast<size_t>(a)], vertices[static_cast<size_t>(b)],
                         vertices[static_cast<size_t>(c)]);
        }
    }
    glEnd();
}

} // namespace

void C3dObject::Draw() {
    // The push and pop keep DrawSolid's placement from reaching whatever is drawn next.
    glPushMatrix();
    DrawSolid(false);
    glPopMatrix();
}

void C3dObject::ApplyMaterial() const {
    // A row outside the table falls back to the first rather than reading past it.
    int row = materialIndex;
    if (row < 0 || row >= materialCount)
        row = 0;
    applyMaterial(row);
}

void C3dObject::ApplyPlacement() {
    // Each call multiplies onto the current matrix, so vertices are spun first, then aligned with
    // direction, then translated.
    glTranslated(position.x(), position.y(), position.z());
    direction.normalize();
    const GLPoint down(0.0, 0.0, -1.0, 0.0);
    if (direction != down && direction != GLPoint()) {
        const vec3 d = direction.toVec3();
        const vec3 ref(0.0f, 0.0f, -1.0f);
        vec3 axis = cross(d, ref);
        matrix44 m;
        // A direction opposite to -Z gives a null cross product; a half turn about Y then carries
        // -Z onto +Z.
        if (axis.length() < geomEpsilon / 2.0f) {
            unitquaternion(3.1415927f, yAxis).rotationMatrix(m);
        } else {
            axis.normalize();
            // The quaternion turns d onto -Z; its matrix applies the inverse turn, which carries
            // the model's -Z onto d.
            unitquaternion(acosF(dot(d, ref)), axis).rotationMatrix(m);
        }
        glMultMatrixf(m.data());
    }
    matrix44 spin;
    // About -Z for the same reason: the inverse turn makes the spin counter-clockwise seen from
    // +Z.
    unitquaternion(static_cast<float>(spinAngle), vec3(0.0f, 0.0f, -1.0f)).rotationMatrix(spin);
    glMultMatrixf(spin.data());
}

void C3dObject::DrawSolid(bool immediate) {
    ApplyMaterial();
    ApplyPlacement();

    // Placement is applied outside the list, so moving or turning the solid needs no recompile.
    if (displayList != 0 && !immediate) {
        glCallList(displayList);
        return;
    }
    const bool compile = !immediate;
    if (compile) {
        displayList = glGenLists(1);
        // When no name is returned, the mesh is sent directly and nothing is kept, so the next
        // draw tries again.
        if (displayList != 0)
            glNewList(displayList, GL_COMPILE);
    }
    sendMesh(vertices, triangleIndices);
    if (compile && displayList != 0) {
        glEndList();
        // GL_COMPILE records without drawing, so the new list is replayed once for this frame.
        glCallList(displayList);
    }
}

void C3dObject::DeleteDisplayList() {
    if (displayList != 0) {
        glDeleteLists(displayList, 1);
        displayList = 0;
    }
}
