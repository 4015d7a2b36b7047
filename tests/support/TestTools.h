#pragma once

#include "tools/ToolClass.h"

// A metric flat end mill with a 20 mm flute, the cutter most stock tests use.
inline CToolClass MakeEndMill(int number, double diameter) {
    CToolClass t;
    t.metric = true;
    t.toolType = kToolEndMill;
    t.diameter = diameter;
    t.bottomFlat = diameter;
    t.fluteLength = 20;
    t.tNumber = number;
    return t;
}
