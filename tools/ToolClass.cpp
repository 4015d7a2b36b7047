/*
 * Holds the global tool list and the job's unit flag, and compares tool records field by field. It
 * maps tool-type and feed-unit codes to fixed texts, and fills in dependent geometry from a tool's
 * diameter, taper and corner values. It also rescales a tool's lengths and feeds into the job's
 * units with factors of 25.4 or its inverse.
 */
#include "ToolClass.h"

#include <cmath>

std::vector<CToolClass> g_toolCrib;
// True means the job is metric. The scale functions below take the job's units as a parameter
// instead of reading this.
bool g_bMetric = true;

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kInch = 25.4;
// This is 1/25.4, so kInch * kPerInch is 1 to double precision.
constexpr double kPerInch = 0.03937007874015748;
} // namespace

bool CToolClass::operator==(const CToolClass& o) const {
    // A NaN read from a file still equals itself, so a reloaded crib compares
    // equal to the one written.
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return metric == o.metric && name == o.name && toolType == o.toolType &&
           feedType == o.feedType && same(diameter, o.diameter) && same(feedRate, o.feedRate) &&
           same(plungeRate, o.plungeRate) && same(spindleRpm, o.spindleRpm) &&
           tNumber == o.tNumber && same(bottomRad, o.bottomRad) && same(bottomFlat, o.bottomFlat) &&
           same(taper, o.taper) && same(fluteLength, o.fluteLength) && same(stepover, o.stepover) &&
           same(perPass, o.perPass) && favorite == o.favorite;
}

namespace {
const char* pickText(const char* const (&texts)[3], int value) {
    // Any code outside 0..2, negative included, yields an empty string instead of reading past the
    // array.
    return value >= 0 && value < 3 ? texts[value] : "";
}
} // namespace

const char* toolKindText(int toolType) {
    static const char* const texts[] = {"EndMill", "BallMill", "VBit"};
    return pickText(texts, toolType);
}

const char* toolKindFolder(int toolType) {
    static const char* const texts[] = {"EndMills", "BallMills", "VBits"};
    return pickText(texts, toolType);
}

const char* feedUnitText(int feedType) {
    static const char* const texts[] = {"mm/sec", "mm/min", "in/min"};
    return pickText(texts, feedType);
}

void normalizeGeometry(int toolType, double& diameter, double& taper, double& bottomRad,
                       double& bottomFlat, double& fluteLength) {
    if (diameter / 2 < bottomRad)
        bottomRad = diameter / 2;
    if (toolType != kToolVBit) {
        bottomFlat = diameter - 2 * bottomRad;
        return;
    }
    bottomRad = 0;
    // A taper of zero, a negative taper, 80 or more, or NaN fails this test. Such a taper becomes
    // 0 and the flute length is left as given.
    if (taper > 0 && taper < 80) {
        const double t = std::tan(taper * kPi / 180);
        fluteLength = diameter / (2 * t);
        if (bottomFlat > 0)
            fluteLength -= (bottomFlat / 2) / t;
    } else {
        taper = 0;
    }
}

// Example: a 6 mm tool in an inch job gives 6 * kPerInch ≈ 0.2362.
double lengthScale(bool toolMetric, bool jobMetric) {
    if (toolMetric == jobMetric)
        return 1.0;
    return jobMetric ? kInch : kPerInch;
}

// Only the length part of the feed unit is converted; an unknown feed code gives 1.
double feedScale(int feedType, bool jobMetric) {
    if ((feedType == kFeedMmPerSec || feedType == kFeedMmPerMin) && !jobMetric)
        return kPerInch;
    if (feedType == kFeedInPerMin && jobMetric)
        return kInch;
    return 1.0;
}

// tool.metric and feedType are left as they were, so a second call scales the values again. Taper
// is an angle and stays unscaled.
void toJobUnits(CToolClass& tool, bool jobMetric) {
    const double k = lengthScale(tool.metric, jobMetric);
    tool.bottomFlat *= k;
    tool.bottomRad *= k;
    tool.diameter *= k;
    tool.fluteLength *= k;
    tool.perPass *= k;
    tool.stepover *= k;
    const double f = feedScale(tool.feedType, jobMetric);
    tool.feedRate *= f;
    tool.plungeRate *= f;
}

// With duplicate names the first match wins; -1 means none.
int findToolByName(const std::vector<CToolClass>& crib, const std::wstring& name) {
    for (size_t i = 0; i < crib.size(); ++i)
        if (crib[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// With duplicate numbers the first match wins; -1 means none.
int findToolByNumber(const std::vector<CToolClass>& crib, int tNumber) {
    for (size_t i = 0; i < crib.size(); ++i)
        if (crib[i].tNumber == tNumber)
            return static_cast<int>(i);
    return -1;
}
