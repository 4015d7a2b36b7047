// The preview's OpenGL half: the rebuild of the solid and one frame.
#pragma once

#include "display/crib/ToolPreview.h"

// Rebuilds the solid from a tool's dimensions in its own unit (toolMetric),
// converted to the job's unit, and stores its bounds. False when the solid
// could not be built (no profile, a failed tessellation): it is then empty.
bool RebuildPreviewSolid(C3dObject& obj, double D, double t, double L, double f, double r,
                         bool toolMetric, bool jobMetric);

// Draws one frame into the current context's back buffer: black, then (with
// an object) the gradient background and the lit solid. The matrix the frame
// uses is pushed and popped; the caller swaps.
void DrawPreviewFrame(C3dObject* obj, int width, int height, const PreviewAspect& aspect);
