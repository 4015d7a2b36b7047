// Leaves no GLX context current on this thread. The depth grid's EGL context
// and the display's GLX context take turns on the GUI thread: only one
// window-system API may have a context current at a time.
#pragma once

void ReleaseGlxContext();
