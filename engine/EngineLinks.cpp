/*
 * Each accessor returns its set link or one shared do-nothing instance, so callers never test for
 * null. The default SetTool only converts units.
 */
#include "engine/EngineLinks.h"

#include "tools/ToolClass.h"

void EngineDisplayLink::SetTool(CToolClass& tool) {
    toJobUnits(tool, g_bMetric);
}

EngineDialogLink& EngineLinks::Dialog() const {
    static EngineDialogLink none;
    return dialog ? *dialog : none;
}

EngineDisplayLink& EngineLinks::Display() const {
    static EngineDisplayLink none;
    return display ? *display : none;
}

EnginePlatformLink& EngineLinks::Platform() const {
    static EnginePlatformLink none;
    return platform ? *platform : none;
}
