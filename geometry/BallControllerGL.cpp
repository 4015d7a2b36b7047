// The OpenGL side of CBallController.
#include <GL/glew.h>

#include "geometry/BallController.h"

void CBallController::ApplyRotation() const {
    matrix44 m;
    orientation.rotationMatrix(m);
    glMultMatrixf(m.data());
}
