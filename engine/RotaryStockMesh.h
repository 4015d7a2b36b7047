// The outside of the turned stock as one closed triangle mesh (for the STL
// and the display): a tube through the outermost material of every ray,
// closed by a fan at each end. The stock's own frame (A = 0): a point at
// stock angle theta and radius r is (x, r sin theta, r cos theta).
//
// Material inside a ray's outermost stretch (a tunnel under the surface) is
// not drawn: only the outside is. A ray cut down to the axis keeps a thread
// of a thousandth of the radius, so that the mesh stays one closed,
// manifold surface.
#pragma once

#include <vector>

class RotaryStock;

// Nine floats per triangle (three corners), counter-clockwise seen from
// outside.
void BuildRotaryMesh(const RotaryStock& stock, std::vector<float>& triangles);
