// The ring stack of a tool solid, without the solid: the tip width and the
// height and width of every ring above it, in the order the solid builds them.
// The solid builders turn it into triangles; the depth grid's CPU pass turns
// it into the cutter's lower envelope. Plain arithmetic, no OpenGL.
#pragma once

#include <vector>

struct ToolRing {
    double z;     // height above the tip
    double width; // width of the ring (the outline is scaled by it)
};

struct ToolRingStack {
    // Width of the tip face at z = 0.
    double tipWidth = 0.0;
    std::vector<ToolRing> rings;
};

// The rounded corner (when r > 0), then the flutes up to L, for diameter D,
// taper t in degrees, flute length L, bottom flat f and bottom radius r. A tip
// of no flat is 0.05 wide in a metric job, else narrowTip wide.
ToolRingStack BuildToolRings(double D, double t, double L, double f, double r, double narrowTip);

// How many rings above the tip the solid joins with bands when the tip face
// adds no points of its own: the topmost ring stays unjoined once there are
// two rings or more.
int JoinedRingCount(int rings);
