#include <GL/glew.h>

#include "display/crib/ToolPreviewGL.h"

#include <cmath>

#include "tools/ToolClass.h"
#include "tools/shape/ToolShape.h"

bool RebuildPreviewSolid(C3dObject& obj, double D, double t, double L, double f, double r,
                         bool toolMetric, bool jobMetric) {
    const double k = lengthScale(toolMetric, jobMetric);
    if (!BuildSpinToolSolid(obj, k * D, t, k * L, k * f, k * r))
        return false;
    obj.bounds = PreviewBounds(obj);
    obj.listStale = true;
    return true;
}

namespace {

void Background(const PreviewFraming& p) {
    // The bands are painted under whatever the last frame left in the depth
    // buffer: depth testing stays off for them, or the last frame's tool
    // would stand as a black ghost in this one.
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    const double v = std::fabs(p.top - p.bottom);
    const double hw = std::fabs(p.right - p.left) / 2;
    if (v <= 0)
        return;
    for (double a = -2 * v; a < 2 * v; a += v / 60) {
        glColor3d(0.6 + (0.3 - 0.6) * a / v, 0.723437 + (0.3734 - 0.723437) * a / v,
                  0.59359 + (0.59203 - 0.59359) * a / v);
        glRectd(-10 * hw, a - v / 2, 10 * hw, a - v / 2 + v / 60);
    }
}

void Lights(C3dObject& obj) {
    const GLfloat positions[4][4] = {
        {500, 500, 500, 0}, {-500, -500, 500, 0}, {500, -500, 500, 0}, {-500, 500, 500, 0}};
    const GLfloat spots[4][3] = {{0.333f, 0.333f, 0.333f},
                                 {-0.333f, -0.333f, 0.333f},
                                 {0.333f, -0.333f, 0.333f},
                                 {-0.333f, 0.333f, 0.333f}};
    for (int i = 0; i < 4; ++i) {
        glLightfv(GL_LIGHT0 + i, GL_POSITION, positions[i]);
        glLightfv(GL_LIGHT0 + i, GL_SPOT_DIRECTION, spots[i]);
    }
    // The preview always shows the first material, whatever the builder chose.
    obj.materialIndex = 0;
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glFrontFace(GL_CW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glShadeModel(GL_SMOOTH);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    const GLfloat diffuse[] = {0.8f, 0.8f, 0.8f, 1};
    const GLfloat specular[] = {0.7f, 0.7f, 0.7f, 1};
    const GLfloat lightAmbient[] = {0.1f, 0.1f, 0.1f, 1};
    for (int i = 0; i < 4; ++i) {
        const GLenum light = GL_LIGHT0 + i;
        glEnable(light);
        glLightfv(light, GL_DIFFUSE, diffuse);
        glLightfv(light, GL_SPECULAR, specular);
        glLightfv(light, GL_AMBIENT, lightAmbient);
        glLightf(light, GL_CONSTANT_ATTENUATION, 0);
        glLightf(light, GL_LINEAR_ATTENUATION, 1);
        glLightf(light, GL_QUADRATIC_ATTENUATION, 1.2f);
        glLightf(light, GL_SPOT_CUTOFF, 180);
        glLightf(light, GL_SPOT_EXPONENT, 2);
    }
}

// With two-sided lighting the faces seen inside the flutes are back faces;
// left with the default material they blow out to white under four lights.
// They get the solid's own material.
void BackFacesLikeFront(const C3dObject& obj) {
    obj.ApplyMaterial();
    for (GLenum part : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION}) {
        GLfloat v[4];
        glGetMaterialfv(GL_FRONT, part, v);
        glMaterialfv(GL_BACK, part, v);
    }
    GLfloat shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    glMaterialf(GL_BACK, GL_SHININESS, shininess);
}

} // namespace

void DrawPreviewFrame(C3dObject* obj, int width, int height, const PreviewAspect& aspect) {
    glPushMatrix();
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (obj != nullptr) {
        glViewport(0, 0, width, height);
        const PreviewFraming p = FramingFor(obj->bounds, aspect);
        // The matrix mode stays as it is: the projection goes into the
        // model-view matrix, which the push above keeps to this frame.
        glOrtho(p.left, p.right, p.bottom, p.top, 99, -99);
        Background(p);
        glScaled(p.scale, p.scale, p.scale);
        Lights(*obj);
        if (obj->listStale) {
            obj->DeleteDisplayList();
            obj->listStale = false;
        }
        BackFacesLikeFront(*obj);
        obj->Draw();
    }
    glPopMatrix();
}
