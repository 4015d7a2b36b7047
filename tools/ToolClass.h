// One cutting tool of the tool crib, the process-wide crib itself, and the
// rules that tie a tool's dimensions together and bring it into the job's
// units. GUI-free: the simulator, the engine, the tool solids and the Tool
// Crib dialog all build on this.
#pragma once

#include <string>
#include <vector>

// Kinds of tool (CToolClass::toolType). Files may hold any other value; such a
// tool is listed directly under its unit node and drawn like an end mill.
enum ToolKind : int {
    kToolEndMill = 0,
    kToolBallMill = 1,
    kToolVBit = 2,
};

// Units of feedRate and plungeRate (CToolClass::feedType), in the order of the
// Tool Crib's "Units" combo.
enum FeedUnit : int {
    kFeedMmPerSec = 0,
    kFeedMmPerMin = 1,
    kFeedInPerMin = 2,
};

class CToolClass {
public:
    CToolClass() = default;
    CToolClass(const CToolClass&) = default;
    CToolClass& operator=(const CToolClass&) = default;
    CToolClass(CToolClass&&) = default;
    CToolClass& operator=(CToolClass&&) = default;

    bool operator==(const CToolClass& o) const;
    bool operator!=(const CToolClass& o) const { return !(*this == o); }

    bool metric = false;          // lengths in millimetres ("Metric"), else inches ("Standard")
    std::wstring name = L"None";  // display name, key of the lookup by name
    int toolType = kToolEndMill;  // ToolKind, or any other value
    int feedType = kFeedMmPerMin; // FeedUnit of feedRate and plungeRate
    double diameter = 0.0;        // cutting diameter, tool length unit
    double feedRate = 0.0;        // cutting feed, feedType
    double plungeRate = 0.0;      // vertical feed, feedType
    double spindleRpm = 0.0;      // revolutions per minute
    int tNumber = 0;              // G-code tool number (the job's T word)
    double bottomRad = 0.0;       // corner radius at the tip; ball radius of a ball mill
    double bottomFlat = 0.0;      // diameter of the flat end face
    double taper = 0.0;           // degrees between flank and axis; half the V angle
    double fluteLength = 0.0;     // cutting length
    double stepover = 0.0;        // tool length unit
    double perPass = 0.0;         // depth per pass, tool length unit
    bool favorite = false;        // "Included" in the favourites list
};

// The tools of the crib in file order; a tool's index is its position. Names
// and tool numbers may repeat.
extern std::vector<CToolClass> g_toolCrib;

// True while the loaded job is metric (and until a job says otherwise). The
// job model writes it; every tool conversion reads it.
extern bool g_bMetric;

// Text of a kind ("EndMill", "BallMill", "VBit") and its tree folder
// ("EndMills", "BallMills", "VBits"); empty for any other value.
const char* toolKindText(int toolType);
const char* toolKindFolder(int toolType);
// Text of a feed unit ("mm/sec", "mm/min", "in/min"); empty for any other value.
const char* feedUnitText(int feedType);

// The dimension rules applied when a tool is entered: the corner radius is at
// most half the diameter; end and ball mills get the flat that is left
// between the corners; a V-bit has no radius and, for a taper strictly
// between 0 and 80 degrees, the cone height between its tip flat and its full
// diameter as flute length (otherwise its taper becomes 0 and the length
// stays as entered).
void normalizeGeometry(int toolType, double& diameter, double& taper, double& bottomRad,
                       double& bottomFlat, double& fluteLength);

// Factor that brings a tool's lengths into the job's unit: 1, 25.4 or 1 / 25.4.
double lengthScale(bool toolMetric, bool jobMetric);
// Factor that brings a feed in feedType units into the job's length unit; the
// time unit stays (a rate in "mm/sec" stays per second).
double feedScale(int feedType, bool jobMetric);
// Converts the tool in place: lengths by lengthScale, feed and plunge rate by
// feedScale. taper, spindleRpm, metric and feedType stay as they are. Callers
// use it on their own copy of a crib tool.
void toJobUnits(CToolClass& tool, bool jobMetric = g_bMetric);

// Index of the first tool whose name equals the given one exactly (case and
// all), or -1.
int findToolByName(const std::vector<CToolClass>& crib, const std::wstring& name);
inline int findToolByName(const std::wstring& name) {
    return findToolByName(g_toolCrib, name);
}
// Index of the first tool with that G-code tool number, or -1.
int findToolByNumber(const std::vector<CToolClass>& crib, int tNumber);
inline int findToolByNumber(int tNumber) {
    return findToolByNumber(g_toolCrib, tNumber);
}
