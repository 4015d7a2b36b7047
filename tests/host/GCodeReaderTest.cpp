// The G-code reader on small jobs: what each word does to the records, and
// how bad, cut, oversized and garbage input is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

#include "host/core/GCodeReader.h"
#include "tests/host/ReadJob.h"

namespace {

TEST(GCodeReader, StraightMovesCarryFlagsFeedToolAndLines) {
    const auto recs = Records("%\n"
                              "(a job)\n"
                              "G21 G90 T3 M6\n"
                              "\n"
                              "G0 X10 Y5 Z2\n"
                              "G1 Z-1 F300\n"
                              "X20 ; modal G1\n"
                              "%\n"
                              "G0 X99 (after the closing percent: never read)\n");
    // The three records come from G0, G1 and the bare X20; the setup block, the comment line and
    // the percent lines add none.
    ASSERT_EQ(recs.size(), 3u);
    // Because G21 is in force, the rapid's feed is the metric rapid constant, not an F word.
    EXPECT_EQ(recs[0].flags, TarskExecRecord::kStraight | TarskExecRecord::kRapid);
    EXPECT_FLOAT_EQ(recs[0].feed, kTarskRapidRateMetric);
    EXPECT_EQ(recs[1].flags, TarskExecRecord::kStraight);
    EXPECT_FLOAT_EQ(recs[1].feed, 300.0f);
    // X20 inherits G1 as the motion mode, Y5 from the G0 and Z-1 from the G1, so it ends at (20,
    // 5, -1).
    ExpectEnd(recs[2], 20, 5, -1);
    // T3 and M6 share a block before any motion, so every record carries tool 3.
    for (const auto& r : recs)
        EXPECT_EQ(r.tool, 3u);
    EXPECT_EQ(recs[0].fileLine, 5);
    EXPECT_EQ(recs[2].fileLine, 7);
    // Blocks with words: G21..., G0, G1, X20.
    EXPECT_EQ(recs[0].interpLine, 2);
    // G21 T3 M6 is block 1, so X20 is block 4.
    EXPECT_EQ(recs[2].interpLine, 4);
    // A straight move leaves its first reserved slot at zero.
    EXPECT_EQ(recs[0].reserved[0], 0u);
}

// Lowercase letters, spaces inside a number, an N word with a fraction, a slash-deleted block with
// leading spaces, nested parentheses and three line endings (LF, CR LF and a bare CR) are all read
// as ordinary input here.
TEST(GCodeReader, SpacesCaseNumbersAndBlockDelete) {
    const auto recs = Records("g0X +0. 12 34Y 7\n"
                              "N10.5 g1 x-.5 f100\n"
                              "  /G0 X50 (deleted block)\n"
                              "n20 G91 X1 Y-1 A90\n"
                              "G90 G0 X2 A-45.5 (T1 flat end mill (1/8)) \r\n"
                              "G0 X3\rG0 X4\n");
    ASSERT_EQ(recs.size(), 6u);
    // Spaces inside a number are dropped, so "+0. 12 34" reads as 0.1234; Z is 0 because no move
    // has set it.
    ExpectEnd(recs[0], 0.1234, 7, 0);
    // "-.5" needs no digit before the dot, the lowercase g1 and f100 act as G1 and F100, and N10.5
    // is accepted.
    ExpectEnd(recs[1], -0.5, 7, 0);
    // The slash block adds nothing; under G91 the deltas X1 Y-1 A90 move (-0.5, 7, 0, 0) to (0.5,
    // 6, 0, 90).
    ExpectEnd(recs[2], 0.5, 6, 0, 90);
    // G90 makes X2 and A-45.5 absolute again; the comment with an inner parenthesised part ends
    // only at its last ")", so the line still yields one record.
    ExpectEnd(recs[3], 2, 6, 0, -45.5);
    // A is modal like the linear axes: the move to X3 keeps A at -45.5.
    ExpectEnd(recs[4], 3, 6, 0, -45.5);
    EXPECT_EQ(recs[5].fileLine, 7);
}

// The mark is skipped only at the very start of the text; anywhere else its first byte is refused.
TEST(GCodeReader, ByteOrderMarkIsSkipped) {
    ASSERT_EQ(Records("\xEF\xBB\xBFG0 X1\n").size(), 1u);
    Read r = ReadJob("G0 X1\n\xEF\xBB\xBFG0 X2\n"); // only first in the file
    EXPECT_NE(r.error.find("line 2: unexpected character (code 0xEF)"), std::string::npos);
}

// M30 ends the program, so the line after it, which is not G-code, is not parsed and the job loads
// with one record.
TEST(GCodeReader, ProgramEndStopsReading) {
    const auto recs = Records("G0 X1\nM30\nthis is not G-code at all\n");
    ASSERT_EQ(recs.size(), 1u);
}

// One arc job: name becomes the test's suffix, flags is expected on the last record, and end,
// centre and normal each hold x, y and z.
struct ArcCase {
    const char* name;
    const char* job;
    std::uint32_t flags;
    double end[3], centre[3], normal[3];
};

class Arcs : public ::testing::TestWithParam<ArcCase> {};

// Only the last record, the arc, is checked; the lines before it set the arc's start. The centre
// is compared within 1e-5, while the plane normal, whose parts are 0 or 1 in every case, is
// compared exactly.
TEST_P(Arcs, EndCentreNormalAndDirection) {
    const ArcCase& c = GetParam();
    const auto recs = Records(c.job);
    ASSERT_FALSE(recs.empty());
    const TarskExecRecord& r = recs.back();
    EXPECT_EQ(r.flags, c.flags);
    ExpectEnd(r, c.end[0], c.end[1], c.end[2]);
    EXPECT_NEAR(r.cx, c.centre[0], 1e-5);
    EXPECT_NEAR(r.cy, c.centre[1], 1e-5);
    EXPECT_NEAR(r.cz, c.centre[2], 1e-5);
    EXPECT_EQ(r.nx, c.normal[0]);
    EXPECT_EQ(r.ny, c.normal[1]);
    EXPECT_EQ(r.nz, c.normal[2]);
}

const std::uint32_t kCcw = TarskExecRecord::kCounterClockwise;

// Unless G90.1 is in force, I/J/K centres are relative to the start: XyClockwise starts at (0, 20,
// 1), and J-20 puts the centre at (0, 0, 1). In FullCircle, J-1.1 from Y.75 gives Y-0.35. G17, G18
// and G19 give normals along +Z, +Y and +X. The chord from (0, 0) to (10, 10) has two possible
// centres: R10 clockwise picks (10, 0) and R-10 picks (0, 10). RHalfCircle's chord equals the
// diameter, so the centre is its midpoint (5, 0). IncrementalR moves from (5, 5) by (10, 10) to
// (15, 15).
INSTANTIATE_TEST_SUITE_P(
    GCodeReader, Arcs,
    ::testing::Values(
        ArcCase{"XyClockwise",
                "G0 X0 Y20 Z1\nG2 X20 Y0 I0 J-20 F100\n",
                0,
                {20, 0, 1},
                {0, 0, 1},
                {0, 0, 1}},
        ArcCase{"XyCounterClockwise",
                "G0 X20 Y0\nG3 X0 Y20 I-20 F100\n",
                kCcw,
                {0, 20, 0},
                {0, 0, 0},
                {0, 0, 1}},
        ArcCase{
            "Xz", "G18 G0 X0 Z20 Y3\nG2 X20 Z0 K-20 F100\n", 0, {20, 3, 0}, {0, 3, 0}, {0, 1, 0}},
        ArcCase{"Yz",
                "G19 G0 Y0 Z20 X-1\nG3 Y20 Z0 K-20 F100\n",
                kCcw,
                {-1, 20, 0},
                {-1, 0, 0},
                {1, 0, 0}},
        // A full circle from I/J alone ends where it starts.
        ArcCase{"FullCircle",
                "G0 X-2 Y.75\nG1 Z-.5 F10\nG2 J-1.1\n",
                0,
                {-2, 0.75, -0.5},
                {-2, -0.35, -0.5},
                {0, 0, 1}},
        // A helix: the centre sits at the start's height, the end rises.
        ArcCase{"Helix",
                "G0 X10 Y0 Z0\nG3 X10 Y0 Z3 I-10 F100\n",
                kCcw,
                {10, 0, 3},
                {0, 0, 0},
                {0, 0, 1}},
        ArcCase{"AbsoluteCentre",
                "G90.1 G0 X10 Y0\nG2 X0 Y-10 I0 J0 F100\n",
                0,
                {0, -10, 0},
                {0, 0, 0},
                {0, 0, 1}},
        ArcCase{"IncrementalCentreAgain",
                "G90.1\nG91.1 G0 X10 Y0\nG2 X0 Y-10 I-10 J0 F100\n",
                0,
                {0, -10, 0},
                {0, 0, 0},
                {0, 0, 1}},
        // R format: a positive R takes the short way, a negative R the long way.
        ArcCase{"RMinor", "G0 X0 Y0\nG2 X10 Y10 R10 F100\n", 0, {10, 10, 0}, {10, 0, 0}, {0, 0, 1}},
        ArcCase{
            "RMajor", "G0 X0 Y0\nG2 X10 Y10 R-10 F100\n", 0, {10, 10, 0}, {0, 10, 0}, {0, 0, 1}},
        ArcCase{"RCounterClockwise",
                "G0 X0 Y0\nG3 X10 Y10 R10 F100\n",
                kCcw,
                {10, 10, 0},
                {0, 10, 0},
                {0, 0, 1}},
        ArcCase{
            "RHalfCircle", "G0 X0 Y0\nG3 X10 R5 F100\n", kCcw, {10, 0, 0}, {5, 0, 0}, {0, 0, 1}},
        ArcCase{
            "RInXz", "G18 G0 X0 Z0\nG2 X10 Z10 R10 F100\n", 0, {10, 0, 10}, {0, 0, 10}, {0, 1, 0}},
        ArcCase{"IncrementalR",
                "G0 X5 Y5\nG91 G3 X10 Y10 R10 F100\n",
                kCcw,
                {15, 15, 0},
                {5, 15, 0},
                {0, 0, 1}}),
    [](const ::testing::TestParamInfo<ArcCase>& info) { return std::string(info.param.name); });

TEST(GCodeReader, InchAndMetricAndTheJobsUnit) {
    // With neither G20 nor G21, the job counts as metric but records that no unit was declared.
    Read none = ReadJob("G0 X1\n");
    ASSERT_TRUE(none.ok);
    EXPECT_TRUE(none.job.metric);
    EXPECT_FALSE(none.job.unitsDeclared);

    // An inch job keeps its records in inches: the rapid takes the inch rapid constant, and F10
    // stays 10.
    Read inch = ReadJob("G20\nG0 X1\nG1 X2 F10\n");
    ASSERT_TRUE(inch.ok);
    EXPECT_FALSE(inch.job.metric);
    EXPECT_FLOAT_EQ(inch.job.records[0].feed, kTarskRapidRateInch);
    EXPECT_FLOAT_EQ(inch.job.records[1].feed, 10.0f);

    // A metric job that switches to inches: the records stay in millimetres.
    Read mixed = ReadJob("G21 G0 X10\nG20 G1 X1 Y1 F2\nG2 X1 Y-1 J-1\nG21 G0 Z5\n");
    ASSERT_TRUE(mixed.ok) << mixed.error;
    EXPECT_TRUE(mixed.job.metric);
    // The job stays metric, so under G20 X1 Y1 becomes 25.4 mm on each axis and F2 becomes 50.8.
    ExpectEnd(mixed.job.records[1], 25.4, 25.4, 0);
    EXPECT_FLOAT_EQ(mixed.job.records[1].feed, 50.8f);
    // The arc starts at (25.4, 25.4), and J-1 inch puts its centre 25.4 mm lower, at (25.4, 0).
    EXPECT_NEAR(mixed.job.records[2].cx, 25.4, 1e-4);
    EXPECT_NEAR(mixed.job.records[2].cy, 0.0, 1e-4);
    // After G21 only Z5 is new and is read as millimetres; X and Y stay at the arc's end, X1 Y-1
    // inch, which is (25.4, -25.4).
    ExpectEnd(mixed.job.records[3], 25.4, -25.4, 5);
}

// A T word chooses a tool and M6 puts it in use; each record carries the tool in use when its
// block is read.
TEST(GCodeReader, ToolNumbers) {
    const auto recs = Records("T1 M6\nG0 X1\nT2\nG0 X2\nM6\nG0 X3\n");
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].tool, 1u);
    EXPECT_EQ(recs[1].tool, 1u); // T2 is only selected
    // The M6 on its own line puts T2 in use for the move after it.
    EXPECT_EQ(recs[2].tool, 2u);
    // Without any M6 the selected tool is the one in use.
    EXPECT_EQ(Records("T7\nG0 X1\n")[0].tool, 7u);
}

TEST(GCodeReader, CompensationIsWarnedOnceAndNotApplied) {
    // Radius compensation once (G42 after G41 adds nothing), length
    // compensation once at its own line.
    Read r = ReadJob("G21 G0 X0\nG41 D1 G1 X10 F100\nG40\nG42 D1 X20\nG43 H1 Z1\n");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.job.warnings.size(), 2u);
    EXPECT_NE(r.job.warnings[0].find("line 2"), std::string::npos);
    EXPECT_NE(r.job.warnings[0].find("G41: cutter radius compensation is not applied"),
              std::string::npos)
        << r.job.warnings[0];
    EXPECT_NE(r.job.warnings[1].find("line 5"), std::string::npos);
    EXPECT_NE(r.job.warnings[1].find("G43: tool length compensation is not applied"),
              std::string::npos)
        << r.job.warnings[1];
    // The G41 move still ends at X10: the D1 offset is not added to the path.
    ExpectEnd(r.job.records[1], 10, 0, 0);

    // Both in force from one block: one warning naming both.
    Read both = ReadJob("G21 G43 H1 G41 D1 G0 X0\n");
    ASSERT_TRUE(both.ok) << both.error;
    ASSERT_EQ(both.job.warnings.size(), 1u);
    const std::string& w = both.job.warnings[0];
    EXPECT_NE(w.find("G41"), std::string::npos) << w;
    EXPECT_NE(w.find("G43"), std::string::npos) << w;
    // The combined wording differs from the two single-code messages checked above.
    EXPECT_NE(w.find("cutter radius and tool length compensation are not applied"),
              std::string::npos)
        << w;
}

// recordsBeforeToolWord counts the records read before the first T word.
TEST(GCodeReader, RecordsBeforeTheFirstToolWordAreCounted) {
    // There is no T word at all, so both records count, giving 2.
    EXPECT_EQ(ReadJob("G21 G0 X1\nG1 Z-1 F100\n").job.recordsBeforeToolWord, 2u);
    EXPECT_EQ(ReadJob("G21 G0 X1\nT3 M6\nG1 Z-1 F100\n").job.recordsBeforeToolWord, 1u);
    // An explicit T0 names the tool too.
    EXPECT_EQ(ReadJob("G21 T0\nG0 X1\n").job.recordsBeforeToolWord, 0u);
}

TEST(GCodeReader, CannedCyclesPeckAndRepeat) {
    // G83 pecks to R - Q, back to R, down to just above the last depth, ...
    const auto recs = Records("G21 G0 X0 Y0 Z5\nG99 G83 X1 Y2 Z-5 R1 Q2.5 F100\nX3\nG80\n");
    const double expected[][2] = {
        {1, 5}, // the G0 before the cycle
        {1, 5},  {1, 1},    {0, -1.5},       {1, 1},  {1, -1.5 + 0.254},
        {0, -4}, {1, 1},    {1, -4 + 0.254}, {0, -5}, {1, 1}, // first hole
        {1, 1},  {0, -1.5},                                   // second hole starts at R
    };
    // ASSERT_GE is used because the second hole's remaining records follow the listed ones.
    ASSERT_GE(recs.size(), sizeof expected / sizeof expected[0]);
    for (std::size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
        // A 1 in the first column means the record must carry the rapid flag; a 0 means it must
        // not.
        EXPECT_EQ((recs[i].flags & TarskExecRecord::kRapid) != 0, expected[i][0] == 1) << i;
        EXPECT_NEAR(recs[i].z, expected[i][1], 1e-5) << i;
    }
    // Record 11 is the rapid across to the second hole at X3, still at R.
    EXPECT_FLOAT_EQ(recs[11].x, 3.0f);

    // G73 backs off a little after each peck, without going up to R.
    const auto chip = Records("G0 Z1\nG98 G73 X0 Z-2 R0.5 Q1 F50\n");
    std::vector<float> z;
    for (const auto& r : chip)
        z.push_back(r.z);
    const std::vector<float> chipZ = {1,  1, 0.5f, -0.5f, -0.5f + 0.254f, -1.5f, -1.5f + 0.254f,
                                      -2, 1};
    ASSERT_EQ(z.size(), chipZ.size());
    for (std::size_t i = 0; i < z.size(); ++i)
        EXPECT_NEAR(z[i], chipZ[i], 1e-5) << i;

    // G82 drills like G81 (the dwell has no motion); G19 drills along X.
    const auto side = Records("G19 G0 X4 Y0 Z0\nG82 Y1 Z1 X-2 R2 P0.5 F10\n");
    ASSERT_EQ(side.size(), 5u);
    ExpectEnd(side[2], 2, 1, 1);
    ExpectEnd(side[3], -2, 1, 1);
    ExpectEnd(side[4], 4, 1, 1);
}

TEST(GCodeReader, ParametersAndExpressions) {
    struct Case {
        const char* expression;
        double value;
    } cases[] = {
        {"[1+2*3]", 7},
        {"[[1+2]*3]", 9},
        {"[2**3*2]", 16},
        {"[7 MOD 3]", 1},
        {"[-7 MOD 3]", 2},
        {"[10/4]", 2.5},
        {"SIN[30]", 0.5},
        {"[COS[60]*2]", 1},
        {"ATAN[1]/[-1]", 135},
        {"[SQRT[16]+ABS[-1]]", 5},
        {"[FIX[-1.5]]", -2},
        {"[FUP[1.2]]", 2},
        {"[ROUND[2.5]]", 3},
        {"[2 GT 1]", 1},
        {"[1 EQ 2 OR 3 LE 3]", 1},
        {"[EXP[0]+LN[1]]", 1},
        {"[1-2-3]", -4},
        {"[ 2 * - 3 ]", -6},
        {"-[2]", -2},
        {"[ASIN[1]+ACOS[1]]", 90},
    };
    // The cases fix precedence and rounding. ** binds before *, so [2**3*2] is 16, and 1-2-3
    // groups from the left to give -4. -7 MOD 3 gives 2. Angles are in degrees, and ATAN[1]/[-1]
    // is the two-argument form, giving 135. FIX takes -1.5 down to -2, and ROUND takes 2.5 up to
    // 3.
    for (const Case& c : cases) {
        // Each expression stands alone as the X of one G0, so the single record's X is its value.
        const auto recs = Records(std::string("G0 X") + c.expression + "\n");
        ASSERT_EQ(recs.size(), 1u) << c.expression;
        EXPECT_NEAR(recs[0].x, c.value, 1e-5) << c.expression;
    }
    // Settings take effect at the end of their line; #<names> ignore case.
    const auto recs = Records("#1=2 #2=1 #<Scale>=3\n"
                              "#1=5 G0 X[#1*#<scale>] Y##2\n"
                              "G0 X#1 Y##2\n");
    ASSERT_EQ(recs.size(), 2u);
    ExpectEnd(recs[0], 6, 2, 0);
    ExpectEnd(recs[1], 5, 5, 0);
}

// name becomes the test's suffix; line is the file line the error must start with, and message is
// a part the error must contain.
struct BadCase {
    const char* name;
    std::string job;
    int line;
    const char* message;
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

// A failed read must leave no records, even though kStart's first line is valid and makes one.
TEST_P(BadInput, NamesFileLineAndFaultAndKeepsNoRecords) {
    const BadCase& c = GetParam();
    Read r = ReadJob(c.job);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.job.records.empty());
    const std::string where = "job.nc, line " + std::to_string(c.line) + ": ";
    // rfind at position 0 returns 0 only when the error begins with the file name and line.
    EXPECT_EQ(r.error.rfind(where, 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
}

const std::string kStart = "G21 G0 X0 Y0 Z0\n";

// In ArcOffCircle, I3 puts the centre at (3, 0) with radius 3, while X10 lies 7 from it. In
// ArcRTooShort, the chord of 10 exceeds R4's diameter of 8. NulByte builds its string with length
// 9, so the zero byte stays in the text. The three Truncated cases end without a final newline.
INSTANTIATE_TEST_SUITE_P(
    GCodeReader, BadInput,
    ::testing::Values(
        BadCase{"UnknownWord", kStart + "G0 X1 E5\n", 2, "unknown word 'E'"},
        BadCase{"OtherAxis", kStart + "G0 B5\n", 2, "the B axis is not supported"},
        BadCase{"UnknownGCode", kStart + "G38.2 Z-5\n", 2, "unsupported G code G38.2"},
        BadCase{"ModalStateMCode", kStart + "M72\n", 2,
                "M72 (saving or restoring the modal state)"},
        BadCase{"HugeGCode", kStart + "G999999999\n", 2, "unsupported G code G999999999"},
        BadCase{"HugeMCode", kStart + "M99999999999\n", 2, "number out of range"},
        BadCase{"OWordInBlock", kStart + "G0 X1 o100 call\n", 2, "O-word in the middle of a block"},
        BadCase{"MalformedNumber", kStart + "G0 X1.2.3\n", 2, "malformed number"},
        BadCase{"MissingValue", kStart + "G0 X Y1\n", 2, "X word without a value"},
        BadCase{"LoneSign", kStart + "G0 X-\n", 2, "X word without a value"},
        BadCase{"StrayCharacter", kStart + "G0 X1 $\n", 2, "unexpected '$'"},
        BadCase{"TwoWords", kStart + "G0 X1 X2\n", 2, "two X words"},
        BadCase{"SameGroup", kStart + "G0 G1 X1\n", 2, "same modal group"},
        BadCase{"FractionalG", kStart + "G1.55 X1\n", 2, "malformed G code"},
        BadCase{"ArcOffCircle", kStart + "G2 X10 Y0 I3 F100\n", 2,
                "G2 end point is not on the arc's circle"},
        BadCase{"ArcWithoutCentre", kStart + "G1 F10\nG3 X10 Y10\n", 3, "G3 without a centre"},
        BadCase{"ArcRAndIjk", kStart + "G2 X10 R5 I5 F100\n", 2, "both R and I/J/K"},
        BadCase{"ArcRTooShort", kStart + "G2 X10 R4 F100\n", 2, "beyond the arc's diameter"},
        BadCase{"ArcRFullCircle", kStart + "G2 X0 R4 F100\n", 2, "ends where it starts"},
        BadCase{"ArcTurns", kStart + "G2 X0 Y0 I5 P1.5 F100\n", 2, "P counts the turns"},
        BadCase{"ArcZeroRadius", kStart + "G2 X0 Y0 I0 J0 F100\n", 2, "radius 0"},
        BadCase{"FeedBeforeF", kStart + "G1 X10\n", 2, "G1 with no feed rate"},
        BadCase{"ZeroFeed", kStart + "G1 X10 F0\n", 2, "G1 with no feed rate"},
        BadCase{"ArcBeforeF", kStart + "G2 X10 R5\n", 2, "G2 with no feed rate"},
        BadCase{"NegativeFeed", kStart + "F-5\n", 2, "negative feed rate"},
        BadCase{"AxisWithoutMotion", "X10\n", 1, "without a motion mode"},
        BadCase{"AxisAfterCycleCancel", kStart + "G80 X1\n", 2, "without a motion mode"},
        BadCase{"ToolRange", kStart + "T256\n", 2, "tool number T256"},
        BadCase{"ToolFraction", kStart + "T1.5\n", 2, "tool number T1.5"},
        BadCase{"CycleWithoutR", kStart + "G81 X1 Z-1 F10\n", 2, "without R"},
        BadCase{"CycleWithoutDepth", kStart + "G81 X1 R1 F10\n", 2, "without Z"},
        BadCase{"CycleRBelowBottom", kStart + "G81 X1 Z2 R1 F10\n", 2, "lies below the depth"},
        BadCase{"CycleRepeatZero", kStart + "G81 X1 Z-1 R1 L0 F10\n", 2, "repeat count"},
        BadCase{"PeckWithoutQ", kStart + "G83 X1 Z-1 R1 F10\n", 2, "positive Q"},
        BadCase{"UnclosedComment", kStart + "G0 X1 (no end\n", 2, "comment not closed"},
        BadCase{"UnbalancedComment", kStart + "G0 X1 (a (b)\n", 2, "comment not closed"},
        BadCase{"UnclosedExpression", kStart + "G0 X[1+2\n", 2, "'[' without ']'"},
        BadCase{"DivisionByZero", kStart + "G0 X[1/0]\n", 2, "division by zero"},
        BadCase{"BadFunctionArgument", kStart + "G0 X[SQRT[-1]]\n", 2, "SQRT of -1"},
        BadCase{"UnknownOperator", kStart + "G0 X[1 FOO 2]\n", 2, "unknown operator FOO"},
        BadCase{"UnsetName", kStart + "G0 X#<nothing>\n", 2, "#<nothing> used before"},
        BadCase{"ParameterRange", kStart + "#9999=1\n", 2, "parameter number"},
        BadCase{"SettingWithoutValue", kStart + "#1=\n", 2, "needs a value"},
        BadCase{"DeepNesting",
                kStart + "G0 X" + std::string(5000, '[') + "1" + std::string(5000, ']') + "\n", 2,
                "nested too deeply"},
        BadCase{"HugeNumber", kStart + "G0 X" + std::string(400, '9') + "\n", 2, "out of range"},
        BadCase{"HugeExpression", kStart + "G0 X[10**400]\n", 2, "out of range"},
        BadCase{"RunawayPosition",
                kStart + "G91\n" +
                    [] {
                        std::string s;
                        for (int i = 0; i < 3; ++i)
                            s += "G0 X999999999\n";
                        return s;
                    }(),
                4, "position out of range"},
        BadCase{"LongLine", kStart + "G0 X1" + std::string(70000, ' ') + "\n", 2,
                "line longer than"},
        BadCase{"NulByte", kStart + std::string("G0 X1\0Y2\n", 9), 2, "code 0x00"},
        BadCase{"BinaryGarbage", kStart + "\x7f\x45\x4c\x46\x02\x01\n", 2, "unexpected character"},
        // Cut off in the middle of a word or an expression.
        BadCase{"TruncatedWord", kStart + "G1 F100\nG1 X", 3, "X word without a value"},
        BadCase{"TruncatedExpression", kStart + "G0 X[#<a", 2, "'<' without '>'"},
        BadCase{"TruncatedArc", kStart + "G1 F100\nG2 X10 Y0 I", 3, "I word without a value"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// maxRecords caps the output at 1000. A Q of 0.000001 through 10 mm would need ten million pecks,
// and L1000000000 repeats one hole a billion times. Both jobs fail with the limit in the message
// and keep no records.
TEST(GCodeReader, RunawayCyclesStopAtTheRecordLimit) {
    GCodeReadOptions options;
    options.maxRecords = 1000;
    for (const char* job : {"G0 Z1\nG83 X0 Z-10 R0 Q0.000001 F10\n", // endless pecks
                            "G0 Z1\nG81 X0 Z-1 R0 L1000000000 F10\n"}) {
        Read r = ReadJob(job, options);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("more than 1000 motions"), std::string::npos) << r.error;
        EXPECT_TRUE(r.job.records.empty());
    }
}

// The fixed seed 12345 replays the same 2000 inputs on every run, each 0 to 199 characters long.
// Every fourth round draws any byte from 0 to 255; the others draw from G-code characters. A
// successful read needs no check, but a refusal must name the file and line and keep no records.
TEST(GCodeReader, RandomGarbageIsRefusedOrReadNeverCrashes) {
    std::mt19937 random(12345);
    const std::string alphabet = "GXYZIJKRFMT0123456789.-+[]#<>=()/*; \n%";
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 200);
        for (int i = 0; i < length; ++i)
            text += round % 4 == 0 ? static_cast<char>(random() % 256)
                                   : alphabet[random() % alphabet.size()];
        Read r = ReadJob(text);
        if (!r.ok) {
            EXPECT_EQ(r.error.rfind("job.nc, line ", 0), 0u) << r.error;
            EXPECT_TRUE(r.job.records.empty());
        }
    }
}

// A path in a missing directory fails at opening, and the error starts from its base name, job.nc;
// /tmp is a directory and fails at reading instead.
TEST(GCodeReader, UnreadableFiles) {
    GCodeJob job;
    std::string error;
    EXPECT_FALSE(ReadGCodeFile("/nonexistent/dir/job.nc", job, error));
    EXPECT_EQ(error.rfind("job.nc: cannot open", 0), 0u) << error;
    EXPECT_FALSE(ReadGCodeFile("/tmp", job, error));
    EXPECT_NE(error.find("tmp: cannot read"), std::string::npos) << error;
    // The job still has no records after both failures.
    EXPECT_TRUE(job.records.empty());
}

TEST(GCodeReader, FileAndTextReadAlike) {
    char path[] = "/tmp/kerfo-reader-XXXXXX";
    // mkstemp replaces the X's with a unique name and opens the file; the descriptor is closed
    // before the reader opens it by path.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Longer than the file reader's buffer, with a line across its edge.
    std::string text = "G21\n";
    // Each line is about 19 bytes, so 8000 of them make roughly 150 KB.
    for (int i = 0; i < 8000; ++i)
        text += "G1 X" + std::to_string(i % 97) + ".25 Y" + std::to_string(i % 13) + " F500\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    GCodeJob fromFile;
    std::string error;
    ASSERT_TRUE(ReadGCodeFile(path, fromFile, error)) << error;
    unlink(path);
    // The text reader is given the very same characters that were written to the file.
    Read fromText = ReadJob(text);
    ASSERT_EQ(fromFile.records.size(), 8000u);
    ASSERT_EQ(fromText.job.records.size(), 8000u);
    for (std::size_t i = 0; i < 8000; ++i) {
        // X is compared exactly: both readers must turn the same text into the same float.
        EXPECT_EQ(fromFile.records[i].x, fromText.job.records[i].x);
        EXPECT_EQ(fromFile.records[i].fileLine, static_cast<int>(i) + 2);
    }
}

} // namespace
