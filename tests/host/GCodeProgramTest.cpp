// The G-code reader on what real controls run beyond plain motion: coordinate
// systems (G10, G28, G30, G53, G54 to G59.3, G92), O-word subroutines and
// control flow, Fanuc subprograms, arc turns and codes it only warns about.
// Each job is written as the controls' manuals describe them; the expected
// end points are worked out by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/core/GCodeReader.h"
#include "tests/host/ReadJob.h"

namespace {

struct Point {
    double x, y, z;
};

struct MotionCase {
    const char* name;
    std::string job;
    std::vector<Point> ends;
    // Offsets and stored positions of the stand-in machine.
    double g54[3] = {0, 0, 0};
    double g55[3] = {0, 0, 0};
    double g28[3] = {0, 0, 0};
};

class Motions : public ::testing::TestWithParam<MotionCase> {};

TEST_P(Motions, EndPointsAsWorkedOutByHand) {
    const MotionCase& c = GetParam();
    GCodeReadOptions options;
    for (int i = 0; i < 3; ++i) {
        options.machine.workOffset[0][i] = c.g54[i];
        options.machine.workOffset[1][i] = c.g55[i];
        options.machine.g28[i] = c.g28[i];
    }
    const auto recs = Records(c.job, options);
    ASSERT_EQ(recs.size(), c.ends.size());
    for (std::size_t i = 0; i < recs.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        ExpectEnd(recs[i], c.ends[i].x, c.ends[i].y, c.ends[i].z);
    }
}

const std::string kMm = "G21 G90 G17\n";

INSTANTIATE_TEST_SUITE_P(
    GCodeReader, Motions,
    ::testing::Values(
        // G53: one block in machine coordinates. G54 lies at Z-50 on the
        // machine, so machine Z0 is work Z50; the next block is in G54 again.
        MotionCase{"G53Retract",
                   kMm + "G0 X10 Y10 Z5\nG53 G0 Z0\nG0 X20\n",
                   {{10, 10, 5}, {10, 10, 50}, {20, 10, 50}},
                   {100, 50, -50}},
        // G91 G28 Z0: through the current point (Z+0), then Z alone to the
        // stored position, machine Z0.
        MotionCase{"G28ZOnly",
                   kMm + "G0 X10 Y10 Z5\nG91 G28 Z0\nG90 G0 X0 Y0\n",
                   {{10, 10, 5}, {10, 10, 5}, {10, 10, 50}, {0, 0, 50}},
                   {100, 50, -50}},
        // G28 without axis words goes to the stored position on every axis;
        // the stored position here is machine (10, 20, 0).
        MotionCase{"G28AllAxes",
                   kMm + "G0 X1 Y2 Z3\nG28\n",
                   {{1, 2, 3}, {-90, -30, 50}},
                   {100, 50, -50},
                   {},
                   {10, 20, 0}},
        // G28 X5 Y5: through (5, 5) in the work system, then X and Y to the
        // stored position; Z stays.
        MotionCase{"G28Intermediate",
                   kMm + "G0 X0 Y0 Z1\nG28 X5 Y5\n",
                   {{0, 0, 1}, {5, 5, 1}, {10, 20, 1}},
                   {},
                   {},
                   {10, 20, 0}},
        // G28.1 keeps where the tool is; G30.1 / G30 the same for G30.
        MotionCase{"G28Point1AndG30",
                   kMm + "G0 X1 Y2 Z3\nG28.1\nG0 X5\nG30.1\nG0 X7 Y7\nG28\nG30\n",
                   {{1, 2, 3}, {5, 2, 3}, {7, 7, 3}, {1, 2, 3}, {5, 2, 3}}},
        // G10 L2 P2 sets G55's origin in machine coordinates; the records stay
        // in the first system the job moved in (G55 at Y-100), so moving G55's
        // origin back to Y0 puts the next move 100 higher.
        MotionCase{"G10L2AndG55",
                   kMm + "G10 L2 P2 Y-100\nG55\nG0 X0 Y0 Z5\nG1 X10 F100\nG10 L2 P2 Y0\n"
                         "G0 X0 Y0\n",
                   {{0, 0, 5}, {10, 0, 5}, {0, 100, 5}}},
        // G10 L20: the origin is set so that the tool's position gets the
        // given coordinates; G91 does not apply to G10.
        MotionCase{"G10L20",
                   kMm + "G0 X10 Y10 Z0\nG91 G10 L20 P1 X0 Y0\nG90 G0 X5 Y5\n",
                   {{10, 10, 0}, {15, 15, 0}}},
        // P0 is the active system; R turns its X and Y about its origin.
        MotionCase{"G10L2P0Rotation",
                   kMm + "G0 X0 Y0 Z0\nG10 L2 P0 R90\nG0 X10 Y0\nG3 X0 Y10 I-10 F100\n",
                   {{0, 0, 0}, {0, 10, 0}, {-10, 0, 0}}},
        // A job that starts in G55 is recorded in G55's coordinates; switching
        // to G54 lands 200 to the left, where the machine takes the tool.
        MotionCase{"StartsInG55",
                   kMm + "G55 G0 X0 Y0 Z5\nG1 Z-1 F100\nG54 G0 X0\n",
                   {{0, 0, 5}, {0, 0, -1}, {-200, 0, -1}},
                   {0, 0, -10},
                   {200, 0, -10}},
        // G59.3 is system 9.
        MotionCase{"G59Point3",
                   kMm + "G0 X0 Y0 Z0\nG10 L2 P9 X1 Y2 Z3\nG59.3 G0 X0 Y0 Z0\n",
                   {{0, 0, 0}, {1, 2, 3}}},
        // G92 makes the tool's position X0; G92.1 drops the offset and its
        // stored copy, G92.2 only the offset, G92.3 brings the copy back.
        MotionCase{"G92Family",
                   kMm + "G0 X10 Y0 Z0\nG92 X0\nG0 X5\nG92.1\nG0 X5\nG92 X0\nG92.2\nG0 X1\n"
                         "G92.3\nG0 X1\n",
                   {{10, 0, 0}, {15, 0, 0}, {5, 0, 0}, {1, 0, 0}, {6, 0, 0}}},
        // A program number line is accepted and ignored.
        MotionCase{"ProgramNumber", "O1006\n" + kMm + "G0 X1\nM30\n", {{1, 0, 0}}},
        // LinuxCNC subroutine with arguments and a local: #1 and #2 come back
        // as they were after the call.
        MotionCase{"NamedSubroutine",
                   "o<square> sub\n"
                   "  #<half> = [#1 / 2]\n"
                   "  G0 X[#2 - #<half>] Y[0 - #<half>]\n"
                   "  G1 X[#2 + #<half>] F100\n"
                   "o<square> endsub\n" +
                       kMm +
                       "#1=7 #2=8\nG0 Z1\no<square> call [4] [10]\no<square> call [2]\n"
                       "G0 X#1 Y#2\n",
                   {{0, 0, 1}, {8, -2, 1}, {12, -2, 1}, {7, -1, 1}, {9, -1, 1}, {7, 8, 1}}},
        // Numbered subroutines, as Estlcam writes them for a pause and move.
        MotionCase{
            "NumberedSubroutine",
            kMm + "G0 Z5\nO100 sub\n\tG00 Z-25\n\tG00 X0\n\tG00 Y-250\nO100 endsub\n"
                  "G0 X3 Y4\nO100 call\nG0 X1\n",
            {{0, 0, 5}, {3, 4, 5}, {3, 4, -25}, {0, 4, -25}, {0, -250, -25}, {1, -250, -25}}},
        // return [value] inside an if leaves early and sets #<_value>.
        MotionCase{"ReturnWithValue",
                   kMm + "o10 sub\no11 if [#1 GT 5]\no10 return [1]\no11 endif\nG0 X#1\n"
                         "o10 endsub\no10 call [3]\no10 call [7]\nG0 Y#<_value>\n",
                   {{3, 0, 0}, {3, 1, 0}}},
        MotionCase{"IfElseIfElse",
                   kMm + "o1 repeat [3]\n#5=[#5+1]\no2 if [#5 EQ 1]\nG0 X1\no2 elseif [#5 EQ 2]\n"
                         "G0 X2\no2 else\nG0 X3\no2 endif\no1 endrepeat\n",
                   {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
        MotionCase{"While",
                   kMm + "#1=0\no2 while [#1 LT 3]\nG0 X#1\n#1=[#1+1]\no2 endwhile\nG0 Y1\n",
                   {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}}},
        // do / while runs its body once before testing.
        MotionCase{"DoWhile",
                   kMm + "#1=5\no3 do\nG0 X#1\n#1=[#1+1]\no3 while [#1 LT 3]\n#1=0\no4 do\n"
                         "G0 Y#1\n#1=[#1+1]\no4 while [#1 LT 2]\n",
                   {{5, 0, 0}, {5, 0, 0}, {5, 1, 0}}},
        MotionCase{"Repeat",
                   kMm + "o4 repeat [3]\nG91 G0 X1\no4 endrepeat\no5 repeat [0]\nG0 X9\n"
                         "o5 endrepeat\n",
                   {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
        // continue skips the rest of the pass, break leaves the loop.
        MotionCase{"BreakAndContinue",
                   kMm + "#1=0\no5 while [#1 LT 10]\n#1=[#1+1]\no6 if [#1 EQ 2]\no5 continue\n"
                         "o6 endif\no7 if [#1 EQ 4]\no5 break\no7 endif\nG0 X#1\no5 endwhile\n"
                         "G0 Y1\n",
                   {{1, 0, 0}, {3, 0, 0}, {3, 1, 0}}},
        // Fanuc: M98 P2000 L3 runs O2000 three times; M99 returns; G91 stays.
        MotionCase{"FanucSubprogram",
                   "O1000 (MAIN)\n" + kMm +
                       "G0 X0 Y0 Z1\nM98 P2000 L3\nG90 G0 X0 Y0\nM30\n"
                       "O2000 (STEP)\nG91 G1 X10 F100\nM99\n",
                   {{0, 0, 1}, {10, 0, 1}, {20, 0, 1}, {30, 0, 1}, {0, 0, 1}}},
        // P30012: three runs of O12, the count in the leading digits; a
        // subprogram may call another.
        MotionCase{"FanucCountInP",
                   kMm + "M98 P30012\nM30\nO12\nG91 G0 X1\nM98 P13\nM99\nO13\nG0 Y1\nM99\n",
                   {{1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {3, 2, 0}, {3, 3, 0}}},
        // P turns: a quarter arc with one more turn sweeps 450 degrees; the
        // whole turn ends back at the start, Z rising 5 * 360 / 450 = 4.
        MotionCase{"ArcTurns",
                   kMm + "G0 X10 Y0 Z0\nG3 X0 Y10 Z5 I-10 P2 F100\n",
                   {{10, 0, 0}, {10, 0, 4}, {0, 10, 5}}},
        MotionCase{"FullCircleTurns",
                   kMm + "G0 X10 Y0 Z0\nG2 X10 Y0 Z-3 I-10 P3 F100\n",
                   {{10, 0, 0}, {10, 0, -1}, {10, 0, -2}, {10, 0, -3}}}),
    [](const ::testing::TestParamInfo<MotionCase>& info) { return std::string(info.param.name); });

TEST(GCodeReader, ArcTurnsKeepCentreAndDirection) {
    const auto recs = Records(kMm + "G0 X10 Y0 Z0\nG3 X0 Y10 Z5 I-10 P2 F100\n");
    ASSERT_EQ(recs.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(recs[i].flags, TarskExecRecord::kCounterClockwise);
        EXPECT_NEAR(recs[i].cx, 0, 1e-5);
        EXPECT_NEAR(recs[i].cy, 0, 1e-5);
        EXPECT_EQ(recs[i].fileLine, 3);
    }
    EXPECT_NEAR(recs[1].cz, 0, 1e-5); // each record's centre sits at its start's height
    EXPECT_NEAR(recs[2].cz, 4, 1e-5);
}

TEST(GCodeReader, LinesOfSubroutinesAreTheirOwn) {
    const auto recs = Records(kMm + "o1 sub\nG0 X#1\no1 endsub\no1 call [1]\no1 call [2]\n");
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].fileLine, 3);
    EXPECT_EQ(recs[1].fileLine, 3);
    // The interpreter's count goes on with every block it runs.
    EXPECT_LT(recs[0].interpLine, recs[1].interpLine);
}

TEST(GCodeReader, LocalNamesBelongToTheirCall) {
    Read r = ReadJob(kMm + "o1 sub\n#<inside>=1\n#<_global>=2\no1 endsub\no1 call\n"
                           "G0 X#<_global>\nG0 Y#<inside>\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "job.nc, line 8: parameter #<inside> used before it was set");
}

TEST(GCodeReader, WarningsNameTheCodeAndLine) {
    Read r = ReadJob(kMm + "M31\nG0 X1\nM33 M31\nM100\nG10 L1 P1 R2\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.job.records.size(), 1u);
    ASSERT_EQ(r.job.warnings.size(), 4u);
    EXPECT_EQ(r.job.warnings[0].rfind("job.nc, line 2: M31 is not known", 0), 0u);
    EXPECT_EQ(r.job.warnings[1].rfind("job.nc, line 4: M33 is not known", 0), 0u);
    EXPECT_EQ(r.job.warnings[2].rfind("job.nc, line 5: M100 is not known", 0), 0u);
    EXPECT_EQ(r.job.warnings[3].rfind("job.nc, line 6: G10 L1 (a tool table entry)", 0), 0u);

    Read noUnit = ReadJob("G0 X1\n");
    ASSERT_EQ(noUnit.job.warnings.size(), 1u);
    EXPECT_EQ(noUnit.job.warnings[0], "job.nc: the job declares neither G20 (inch) nor G21 (mm); "
                                      "its numbers are read as millimetres");

    Read endInMain = ReadJob(kMm + "G0 X1\nM99\nG0 X2\n");
    ASSERT_TRUE(endInMain.ok) << endInMain.error;
    EXPECT_EQ(endInMain.job.records.size(), 1u);
    ASSERT_EQ(endInMain.job.warnings.size(), 1u);
    EXPECT_NE(endInMain.job.warnings[0].find("line 3: M99 outside a subprogram"),
              std::string::npos);
}

TEST(GCodeReader, TravelLimitsWarnOncePerSideWithTheLine) {
    GCodeReadOptions options;
    options.machine.workOffset[0][0] = 50; // G54 at machine X50
    options.machine.hasLimit[0] = true;
    options.machine.limitMin[0] = -100;
    options.machine.limitMax[0] = 100;
    Read r = ReadJob(kMm + "G0 X0\nG0 X60\nG0 X70\nG0 X-160\n", options);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.job.warnings.size(), 3u);
    EXPECT_EQ(r.job.warnings[0], "job.nc, line 3: the move ends at X110.0000 in machine "
                                 "coordinates, past the travel limit X100.0000");
    EXPECT_NE(r.job.warnings[1].find("line 5: the move ends at X-110.0000"), std::string::npos);
    EXPECT_EQ(r.job.warnings[2], "job.nc: 3 moves in all end past the travel limits");
}

TEST(GCodeReader, InchJobTakesMachineSettingsInItsUnit) {
    GCodeReadOptions options;
    options.machine.workOffset[0][2] = -25.4; // millimetres
    const auto recs = Records("G20 G90\nG0 X1 Z-2\nG53 G0 Z0\n", options);
    ASSERT_EQ(recs.size(), 2u);
    ExpectEnd(recs[1], 1, 0, 1); // machine Z0 is one inch above G54's Z0
}

struct BadCase {
    const char* name;
    std::string job;
    int line;
    const char* message;
};

class BadPrograms : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadPrograms, NameFileLineAndConstruct) {
    const BadCase& c = GetParam();
    GCodeReadOptions options;
    options.maxExecutedLines = 100000;
    Read r = ReadJob(c.job, options);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.job.records.empty());
    const std::string where = "job.nc, line " + std::to_string(c.line) + ": ";
    EXPECT_EQ(r.error.rfind(where, 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
}

std::string Nested(int depth) {
    std::string s;
    for (int i = 1; i <= depth; ++i)
        s += "o" + std::to_string(i) + " repeat [1]\n";
    for (int i = depth; i >= 1; --i)
        s += "o" + std::to_string(i) + " endrepeat\n";
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    GCodeReader, BadPrograms,
    ::testing::Values(
        // Hostile: no end, no bottom, huge counts.
        BadCase{"EndlessWhile", "o1 while [1]\nG0 X1\no1 endwhile\n", 2, "lines run"},
        BadCase{"EndlessEmptyWhile", "o1 while [1]\no1 endwhile\n", 1, "a loop without end?"},
        BadCase{"EndlessDo", "o1 do\no1 while [1]\n", 2, "lines run"},
        BadCase{"HugeRepeat", "o1 repeat [1000000000]\nG91 G0 X0.001\no1 endrepeat\n", 2,
                "lines run"},
        BadCase{"HugeM98Count", "M98 P1 L1000000000\nM30\nO1\nG0 X1\nM99\n", 4, "lines run"},
        BadCase{"Recursion", "o1 sub\no1 call\no1 endsub\no1 call\n", 2,
                "o1 call: calls nested more than 64 deep"},
        BadCase{"FanucRecursion", "M98 P1\nM30\nO1\nM98 P1\nM99\n", 4,
                "M98 P1: calls nested more than 64 deep"},
        BadCase{"LoopsTooDeep", Nested(65), 65, "o65 repeat: loops nested more than 64 deep"},
        // Malformed and cut short.
        BadCase{"SubWithoutEnd", "o1 sub\nG0 X1\n", 1, "o1 sub without o1 endsub"},
        BadCase{"CallWithoutSub", "G0 X1\no<missing> call\n", 2,
                "o<missing> call: no o<missing> sub in this file"},
        BadCase{"EndWhileAlone", "o1 endwhile\n", 1, "o1 endwhile without o1 while before it"},
        BadCase{"EndRepeatAlone", "o1 endrepeat\n", 1, "o1 endrepeat without o1 repeat"},
        BadCase{"WhileWithoutEnd", "o1 while [0]\nG0 X1\n", 1, "o1 while without o1 endwhile"},
        BadCase{"IfWithoutEnd", "o1 if [0]\nG0 X1\n", 1, "o1 if without o1 endif"},
        BadCase{"IfWithoutCondition", "o1 if\no1 endif\n", 1, "o1 if needs a condition"},
        BadCase{"RepeatWithoutCount", "o1 repeat\no1 endrepeat\n", 1, "o1 repeat needs a count"},
        BadCase{"TruncatedCondition", "o1 if [1", 1, "'[' without ']'"},
        BadCase{"TruncatedArguments", "o1 sub\no1 endsub\no1 call [1] [2", 3, "'[' without ']'"},
        BadCase{"TooManyArguments",
                "o1 sub\no1 endsub\no1 call" +
                    [] {
                        std::string s;
                        for (int i = 0; i < 31; ++i)
                            s += " [1]";
                        return s;
                    }() +
                    "\n",
                3, "more than 30 values"},
        BadCase{"LoneO", "G21\nO\n", 2, "O-word without a number or <name>"},
        BadCase{"UnclosedName", "o<abc call\n", 1, "o<name> needs a name and '>'"},
        BadCase{"UnknownKeyword", "o1 goto\n", 1, "o1 goto: unknown O-word keyword 'GOTO'"},
        BadCase{"WordsAfterOWord", "o1 sub\no1 endsub\no1 call G0 X1\n", 3,
                "unexpected 'G' after the O-word"},
        BadCase{"ReturnInMain", "G0 X1\no1 return\n", 2, "o1 return outside a subroutine"},
        BadCase{"BreakOutsideLoop", "o1 break\n", 1, "o1 break outside a loop"},
        BadCase{"M99InOSub", "o1 sub\nM99\no1 endsub\no1 call\n", 2, "M99 inside a subroutine"},
        BadCase{"M98WithoutP", "M98\n", 1, "M98 without P"},
        BadCase{"M99ToSequence", "M98 P1\nM30\nO1\nM99 P20\n", 4, "M99 P (a return to a"},
        BadCase{"M98Missing", "M98 P77\n", 1, "M98 P77: no O77 in this file"},
        BadCase{"M98FractionalP", "M98 P1.5\nO1\nM99\n", 1, "P must be a subprogram number"},
        BadCase{"SubprogramWithoutM99", "M98 P1\nM30\nO1\nG0 X1\n", 4, "M99 missing"},
        // Coordinate systems.
        BadCase{"G53WithArc", "G21 G0 X0 Y0\nG2 G53 X1 Y0 I0.5 F10\n", 2, "G53 needs G0 or G1"},
        BadCase{"G10WithoutL", "G10 P1 X0\n", 1, "G10 without L"},
        BadCase{"G10OtherL", "G10 L5 P1 X0\n", 1, "G10 L5 is not supported"},
        BadCase{"G10WithoutP", "G10 L2 X0\n", 1, "G10 L2 without P"},
        BadCase{"G10PRange", "G10 L20 P10 X0\n", 1, "P must be a whole number from 0"},
        BadCase{"G92WithoutAxes", "G92\n", 1, "G92 without an axis word"},
        BadCase{"TwoNonModal", "G92 G53 X0\n", 1, "(both non-modal)"},
        BadCase{"ArcTurnsZero", "G21 G0 X0 Y0\nG2 X0 Y0 I5 P0 F100\n", 2, "P counts the turns"},
        BadCase{"TurnedArcOffPlane", "G21 G0 X0 Y0 Z0\nG10 L2 P0 R30\nG18 G2 X0 Z10 K5 F100\n", 3,
                "an arc outside the XY plane"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(GCodeReader, HostileCountsStopWithinTheRecordLimit) {
    GCodeReadOptions options;
    options.maxRecords = 1000;
    Read r = ReadJob("G21 G0 X10 Y0\nG2 X10 Y0 I-10 P1000000000 F100\n", options);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("line 2: the job gives more than 1000 motions"), std::string::npos)
        << r.error;
}

struct IniCase {
    const char* name;
    const char* text;
    const char* error; // nullptr: reads
};

class MachineSettings : public ::testing::TestWithParam<IniCase> {};

TEST_P(MachineSettings, ReadOrRefusedWithTheLine) {
    char path[] = "/tmp/kerfo-machine-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = GetParam().text;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    GCodeMachine machine;
    machine.g30[0] = 99; // kept when the file is refused
    std::string error;
    const bool ok = ReadMachineSettings(path, machine, error);
    unlink(path);
    const std::string name = std::string(path).substr(5);
    if (!GetParam().error) {
        ASSERT_TRUE(ok) << error;
        EXPECT_FALSE(machine.metric);
        EXPECT_DOUBLE_EQ(machine.workOffset[0][0], -250);
        EXPECT_DOUBLE_EQ(machine.workOffset[0][2], -80.5);
        EXPECT_DOUBLE_EQ(machine.workOffset[8][1], 3);
        EXPECT_DOUBLE_EQ(machine.workRotation[1], 15);
        EXPECT_DOUBLE_EQ(machine.g28[2], -1);
        EXPECT_DOUBLE_EQ(machine.g30[0], 0);
        EXPECT_TRUE(machine.hasLimit[0]);
        EXPECT_FALSE(machine.hasLimit[1]);
        EXPECT_DOUBLE_EQ(machine.limitMin[0], -500);
        EXPECT_DOUBLE_EQ(machine.limitMax[0], 0.5);
        return;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.rfind(name, 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    EXPECT_DOUBLE_EQ(machine.g30[0], 99);
}

INSTANTIATE_TEST_SUITE_P(
    GCodeReader, MachineSettings,
    ::testing::Values(
        IniCase{"Full",
                "; the stand-in machine\n[Machine]\nunits = inch\n\n[offsets]\n"
                "G54 = X-250 Y-150 Z-80.5  # touched off\ng55 = r15\nG59.3 = Y3\n"
                "[positions]\nG28 = Z-1\n[limits]\nX = -500 0.5\n",
                nullptr},
        IniCase{"NoSection", "G54 = X1\n", ", line 1: setting outside a section"},
        IniCase{"UnknownSystem", "[offsets]\nG60 = X1\n", ", line 2: offsets are named"},
        IniCase{"NotAnAxis", "[offsets]\nG54 = B1\n", ", line 2: 'B' is not an axis"},
        IniCase{"Truncated", "[offsets]\nG54 = X\n", ", line 2: X needs a number"},
        IniCase{"Garbage", "[limits]\nX = lots\n", ", line 2: a travel limit is two numbers"},
        IniCase{"Reversed", "[limits]\nZ = 0 -100\n", ", line 2: a travel limit is two numbers"},
        IniCase{"Units", "[machine]\nunits = furlong\n", ", line 2: units must be mm or inch"},
        IniCase{"NoEquals", "[positions]\nG28 X0\n", ", line 2: a setting is 'name = value'"},
        IniCase{"OpenSection", "[limits\n", ", line 1: section name without ']'"},
        IniCase{"Huge", "[positions]\nG28 = X99999999999\n", ", line 2: X needs a number"}),
    [](const ::testing::TestParamInfo<IniCase>& info) { return std::string(info.param.name); });

} // namespace
