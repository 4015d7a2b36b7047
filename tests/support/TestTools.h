#pragma once

#include "tools/ToolClass.h"

// A metric cutter of any kind: diameter, taper in degrees, bottom flat,
// bottom radius and flute length in millimetres.
inline CToolClass MakeCutter(int number, int type, double diameter, double taper, double flat,
                             double radius, double length) {
    CToolClass t;
    t.metric = true;
    t.toolType = type;
    t.diameter = diameter;
    t.taper = taper;
    t.bottomFlat = flat;
    t.bottomRad = radius;
    t.fluteLength = length;
    t.tNumber = number;
    return t;
}

// A metric flat end mill with a 20 mm flute, the cutter most stock tests use.
inline CToolClass MakeEndMill(int number, double diameter) {
    return MakeCutter(number, kToolEndMill, diameter, 0.0, diameter, 0.0, 20.0);
}
