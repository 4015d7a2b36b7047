// Helpers of the Tool Crib tests: a tool of plausible dimensions, and a host
// directory whose support folder holds a crib and the shipped tool profile.
#pragma once

#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/tools/TempDir.h"
#include "tools/ToolClass.h"
#include "tools/ToolDatabase.h"

inline CToolClass CribTool(const wchar_t* name, int type, bool metric, double d, int tNumber = 1) {
    CToolClass t;
    t.name = name;
    t.toolType = type;
    t.metric = metric;
    t.diameter = d;
    t.fluteLength = 3 * d;
    t.bottomFlat = type == kToolEndMill ? d : 0;
    t.bottomRad = type == kToolBallMill ? d / 2 : 0;
    t.taper = type == kToolVBit ? 45 : 0;
    t.stepover = d / 2;
    t.perPass = d / 3;
    t.feedRate = 800;
    t.plungeRate = 300;
    t.spindleRpm = 18000;
    t.tNumber = tNumber;
    t.feedType = metric ? kFeedMmPerMin : kFeedInPerMin;
    return t;
}

// The four tools the dialog tests start from: two metric, two inch, one of
// each kind.
inline std::vector<CToolClass> CribStarterTools() {
    return {CribTool(L"Flat6", kToolEndMill, true, 6, 1),
            CribTool(L"Ball10", kToolBallMill, true, 10, 2),
            CribTool(L"V90", kToolVBit, false, 0.5, 3),
            CribTool(L"Quarter", kToolEndMill, false, 0.25, 4)};
}

class CribHostDir {
public:
    explicit CribHostDir(const std::vector<CToolClass>& tools) {
        ::mkdir((dir / "Plugins").c_str(), 0755);
        ::mkdir(support.c_str(), 0755);
        writeFile(support + "tspin.dxf",
                  readFile(std::string(KERFO_SOURCE_DIR) + "/resources/tspin.dxf"));
        std::vector<CToolClass> crib = tools;
        ok = saveToolDatabase(database, crib);
    }
    std::vector<CToolClass> OnDisk() const {
        std::vector<CToolClass> crib;
        loadToolDatabase(database, crib);
        return crib;
    }
    const std::string& path() const { return dir.path(); }

    TempDir dir;
    std::string support = dir / "Plugins/KerfoSupport/";
    std::string database = support + "Tools.dat";
    bool ok = false;
};
