// The dimension rules of an entered tool, the unit factors and the lookups.
#include "ToolClass.h"

#include <gtest/gtest.h>

namespace {

// Each case holds five entered values and the four expected afterwards. D has no expected field
// because it must come back unchanged.
struct GeometryCase {
    const char* what;
    int kind;
    double D, t, r, f, L;          // entered
    double outT, outR, outF, outL; // stored
};

class NormalizeGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(NormalizeGeometry, StoresTheRelatedDimensions) {
    const GeometryCase& c = GetParam();
    // normalizeGeometry writes through its arguments, so it gets copies and the case stays intact.
    // L is compared with a tolerance because it can be derived rather than copied.
    double D = c.D, t = c.t, r = c.r, f = c.f, L = c.L;
    normalizeGeometry(c.kind, D, t, r, f, L);
    EXPECT_DOUBLE_EQ(D, c.D) << c.what;
    EXPECT_DOUBLE_EQ(t, c.outT) << c.what;
    EXPECT_DOUBLE_EQ(r, c.outR) << c.what;
    EXPECT_DOUBLE_EQ(f, c.outF) << c.what;
    EXPECT_NEAR(L, c.outL, 1e-12) << c.what;
}

// Worked cases: a ball-mill radius of 7 on a diameter of 10 is cut to 5. An end mill of 6 with
// corner radius 1 stores flat 6-2*1=4. The 45-degree V-bits store lengths 5 and 4, which are
// (10-0)/2 and (10-2)/2. Tapers of 80, 90, 0 and -30 store taper 0 and keep the entered length.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeGeometry,
    ::testing::Values(
        GeometryCase{"ball mill radius beyond half the diameter", kToolBallMill, 10, 0, 7, 3, 25, 0,
                     5, 0, 25},
        GeometryCase{"end mill with corner radius", kToolEndMill, 6, 0, 1, 0, 20, 0, 1, 4, 20},
        GeometryCase{"end mill without radius", kToolEndMill, 6, 0, 0, 0, 20, 0, 0, 6, 20},
        GeometryCase{"other kind behaves like a mill", 7, 8, 10, 1, 0, 12, 10, 1, 6, 12},
        GeometryCase{"V-bit 45 degrees, sharp", kToolVBit, 10, 45, 2, 0, 99, 45, 0, 0, 5},
        GeometryCase{"V-bit 45 degrees, flat 2", kToolVBit, 10, 45, 0, 2, 99, 45, 0, 2, 4},
        GeometryCase{"V-bit taper 80 keeps its length", kToolVBit, 10, 80, 0, 0, 7, 0, 0, 0, 7},
        GeometryCase{"V-bit taper 90 keeps its length", kToolVBit, 10, 90, 0, 0, 7, 0, 0, 0, 7},
        GeometryCase{"V-bit taper 0 keeps its length", kToolVBit, 10, 0, 0, 0, 7, 0, 0, 0, 7},
        GeometryCase{"V-bit negative taper", kToolVBit, 10, -30, 0, 0, 7, 0, 0, 0, 7}));

// Equal flags give 1. Exact comparison means the factors must be exactly 25.4 and its stored
// reciprocal.
TEST(UnitScales, LengthFactors) {
    EXPECT_EQ(lengthScale(true, true), 1.0);
    EXPECT_EQ(lengthScale(false, false), 1.0);
    EXPECT_EQ(lengthScale(false, true), 25.4);
    EXPECT_EQ(lengthScale(true, false), 0.03937007874015748);
}

// Per-second and per-minute millimetre units share one factor, so only the length part is
// converted. Unknown units such as 5 and -1 get 1.
TEST(UnitScales, FeedFactorsConvertOnlyTheLength) {
    struct {
        int unit;
        bool jobMetric;
        double factor;
    } cases[] = {
        {kFeedMmPerSec, true, 1.0},
        {kFeedMmPerMin, true, 1.0},
        {kFeedInPerMin, true, 25.4},
        {kFeedMmPerSec, false, 0.03937007874015748},
        {kFeedMmPerMin, false, 0.03937007874015748},
        {kFeedInPerMin, false, 1.0},
        {5, true, 1.0},
        {-1, false, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(feedScale(c.unit, c.jobMetric), c.factor) << c.unit << " " << c.jobMetric;
}

// Every length and rate is non-zero, so each conversion shows up in the results.
CToolClass sampleInchTool() {
    CToolClass t;
    t.metric = false;
    t.name = L"Quarter";
    t.feedType = kFeedInPerMin;
    t.diameter = 0.25;
    t.bottomFlat = 0.2;
    t.bottomRad = 0.025;
    t.fluteLength = 1;
    t.perPass = 0.1;
    t.stepover = 0.125;
    t.feedRate = 20;
    t.plungeRate = 10;
    t.taper = 12;
    t.spindleRpm = 18000;
    return t;
}

// Each length and rate is multiplied by 25.4, for example 0.125 to 3.175 and feed 20 to 508.
TEST(ToJobUnits, InchToolInAMetricJob) {
    CToolClass t = sampleInchTool();
    toJobUnits(t, true);
    EXPECT_DOUBLE_EQ(t.diameter, 6.35);
    EXPECT_DOUBLE_EQ(t.bottomFlat, 5.08);
    EXPECT_DOUBLE_EQ(t.bottomRad, 0.635);
    EXPECT_DOUBLE_EQ(t.fluteLength, 25.4);
    EXPECT_DOUBLE_EQ(t.perPass, 2.54);
    EXPECT_DOUBLE_EQ(t.stepover, 3.175);
    EXPECT_DOUBLE_EQ(t.feedRate, 508);
    EXPECT_DOUBLE_EQ(t.plungeRate, 254);
    // What is no length stays as it was, and so do the unit flags.
    EXPECT_EQ(t.taper, 12);
    EXPECT_EQ(t.spindleRpm, 18000);
    // The values change but the tool still says inch, so converting twice would scale twice.
    EXPECT_FALSE(t.metric);
    EXPECT_EQ(t.feedType, kFeedInPerMin);
}

TEST(ToJobUnits, MetricToolInAnInchJobAndInItsOwnUnits) {
    CToolClass t;
    t.metric = true;
    t.feedType = kFeedMmPerSec;
    t.diameter = 25.4;
    t.feedRate = 500;
    CToolClass inInch = t;
    toJobUnits(inInch, false);
    EXPECT_DOUBLE_EQ(inInch.diameter, 1.0);
    // A mm/s feed is scaled by 1/25.4 and stays per second.
    EXPECT_DOUBLE_EQ(inInch.feedRate, 500 * 0.03937007874015748);

    CToolClass same = t;
    toJobUnits(same, true);
    // In its own units the whole record compares equal, so nothing is touched.
    EXPECT_EQ(same, t);
}

TEST(ToJobUnits, DefaultsToTheJobFlag) {
    // g_bMetric is process-wide, so it is saved and restored to keep later tests unaffected.
    const bool saved = g_bMetric;
    EXPECT_TRUE(g_bMetric) << "metric until a job says otherwise";
    CToolClass t = sampleInchTool();
    g_bMetric = false;
    // With the job flag set to inch, the inch tool keeps its 0.25.
    toJobUnits(t);
    EXPECT_EQ(t.diameter, 0.25);
    g_bMetric = saved;
}

TEST(Lookups, FirstMatchWins) {
    std::vector<CToolClass> crib(4);
    crib[0].name = L"Mill";
    crib[0].tNumber = 3;
    crib[1].name = L"mill";
    crib[1].tNumber = 1;
    crib[2].name = L"Mill";
    crib[2].tNumber = 1;
    crib[3].name = L"Mill 2";
    crib[3].tNumber = 3;
    // Name matching is case-sensitive and exact: "Mil" finds nothing. With duplicates, the lowest
    // index wins.
    EXPECT_EQ(findToolByName(crib, L"Mill"), 0);
    EXPECT_EQ(findToolByName(crib, L"mill"), 1);
    EXPECT_EQ(findToolByName(crib, L"Mil"), -1);
    EXPECT_EQ(findToolByNumber(crib, 1), 1);
    EXPECT_EQ(findToolByNumber(crib, 3), 0);
    EXPECT_EQ(findToolByNumber(crib, 2), -1);
    // An empty crib gives -1.
    EXPECT_EQ(findToolByNumber({}, 0), -1);
}

TEST(Lookups, ProcessWideCrib) {
    // These overloads search g_toolCrib. It is cleared before and after so other tests see no
    // leftovers.
    g_toolCrib.clear();
    CToolClass t;
    t.tNumber = 9;
    t.name = L"Nine";
    g_toolCrib.push_back(t);
    EXPECT_EQ(findToolByNumber(9), 0);
    EXPECT_EQ(findToolByName(L"Nine"), 0);
    g_toolCrib.clear();
}

TEST(ToolRecord, ConstructedAsNone) {
    EXPECT_EQ(CToolClass().name, L"None");
    EXPECT_STREQ(toolKindText(kToolVBit), "VBit");
    EXPECT_STREQ(toolKindFolder(kToolBallMill), "BallMills");
    // An unknown kind or feed unit gives an empty string rather than a null pointer.
    EXPECT_STREQ(toolKindText(3), "");
    EXPECT_STREQ(feedUnitText(kFeedInPerMin), "in/min");
    EXPECT_STREQ(feedUnitText(-1), "");
}

} // namespace
