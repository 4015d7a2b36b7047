// Its own file: Xlib's macros (None, Bool, Status) stay out of the display.
#include "display/GlxRelease.h"

#include <GL/glx.h>

void ReleaseGlxContext() {
    if (glXGetCurrentContext() == nullptr)
        return;
    Display* display = glXGetCurrentDisplay();
    if (display != nullptr)
        glXMakeCurrent(display, None, nullptr);
}
