// kerfo-sim's crash check: each fixture job of tests/data/crash-check/ holds
// one deliberate fault at a known line and must give exactly that finding,
// in the "Findings:" section and in the --report JSON, with --strict's exit
// code; the clean job gives none. Also the report's own writing rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sys/mount.h>
#include <sys/stat.h>
#include <cstdio>
#include <string>
#include <vector>

#include "HeadlessTestSupport.h"
#include "sim/headless/FindingsReport.h"

namespace {

// Ends in a slash so that each fixture's file name is appended directly to form its path.
const std::string kFixtures = std::string(KERFO_TEST_DATA_DIR) + "/crash-check/";

// One fixture job and the finding it must give; kind also picks which of the five count lines must
// read 1, so kind k matches the k-th count line and the JSON "kind" value k.
struct FixtureJob {
    const char* file;
    int kind; // 0: clean
    int line;
    // Only a prefix is given, since the interpreter line that follows is not fixed by the fixture.
    const char* summary; // the finding's line in the summary starts with it
};

const FixtureJob kJobs[] = {
    {"clean.nc", 0, 0, ""},
    {"rapid-into-stock.nc", 1, 10, "  Rapid into stock at line 10 (interpreter line "},
    {"plunge-too-fast.nc", 2, 7, "  Plunge too fast at line 7 (interpreter line "},
    {"deeper-than-flutes.nc", 3, 7, "  Cut deeper than the flutes at line 7 (interpreter line "},
    {"cut-with-no-feed.nc", 4, 7, "  Cut with no feed at line 7 (interpreter line "},
};

// The search restarts one character past each match, so overlapping matches are counted: "aa"
// occurs twice in "aaa".
int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The lines of the "Findings:" section.
std::vector<std::string> FindingsSection(const RunResult& r) {
    std::vector<std::string> section;
    // The "Findings:" header itself is never collected; if it is absent, the result is empty.
    bool in = false;
    for (const std::string& line : r.lines) {
        if (line == "Findings:") {
            in = true;
            continue;
        }
        // The section ends at the first line after the header that does not start with two spaces.
        if (in && line.rfind("  ", 0) != 0)
            break;
        if (in)
            section.push_back(line);
    }
    return section;
}

} // namespace

// On either pass of the depth grid.
class CrashCheckSimFixtures : public ::testing::TestWithParam<const char*> {};

// Each fixture is run with --strict and --report into its own temporary folder; a fixture with a
// finding must exit with 3, the clean one with 0.
TEST_P(CrashCheckSimFixtures, EachGivesExactlyItsFinding) {
    for (const FixtureJob& job : kJobs) {
        SCOPED_TRACE(job.file);
        TempDir dir;
        const RunResult r = RunSim({kFixtures + job.file, "--report", dir / "report.json",
                                    "--strict", "--no-progress", "--grid-backend", GetParam()});
        EXPECT_EQ(r.code, job.kind == 0 ? 0 : 3) << r.err;
        const std::string json = ReadFile(dir / "report.json");
        ASSERT_FALSE(json.empty()) << "no report written";
        // Each finding group in the JSON opens with {"kind": , so counting that text counts the
        // groups.
        EXPECT_EQ(Occurrences(json, "{\"kind\": "), job.kind == 0 ? 0 : 1) << json;
        EXPECT_NE(json.find("\"gridStep\": "), std::string::npos);

        const std::vector<std::string> section = FindingsSection(r);
        // The finding's group, a line on the tool for a plunge or a flute
        // finding, then a count for each of the five kinds.
        const bool driven = job.kind == 2 || job.kind == 3;
        // For example, plunge-too-fast (kind 2) gives 1 + 1 + 5 = 7 lines and clean.nc gives 5; a
        // wrong size stops the case before indexing.
        ASSERT_EQ(section.size(), (job.kind == 0 ? 0u : 1u) + (driven ? 1u : 0u) + 5u) << r.out;
        if (job.kind == 0) {
            EXPECT_EQ(Occurrences(json, "\"totals\": {\"groups\": 0, \"moves\": 0, "
                                        "\"belowGrid\": 0}"),
                      1)
                << json;
            continue;
        }
        EXPECT_EQ(section[0].rfind(job.summary, 0), 0u) << section[0];
        if (driven) {
            EXPECT_EQ(section[1].rfind("  T", 0), 0u) << section[1];
        }
        for (int k = 1; k <= 5; ++k) {
            // The five counts are the section's last five lines: with 7 lines, k = 1 reads index 2
            // and k = 5 reads index 6.
            const std::string& count = section[section.size() - 6 + static_cast<size_t>(k)];
            EXPECT_EQ(count.substr(count.size() - 3), k == job.kind ? ": 1" : ": 0") << count;
        }
        // The trailing ", " makes the match stop at the end of the kind's number.
        const std::string expected = "{\"kind\": " + std::to_string(job.kind) + ", ";
        EXPECT_EQ(Occurrences(json, expected), 1) << json;
        // A first and last line that are both the fixture's line show that the group covers just
        // that one line.
        EXPECT_EQ(Occurrences(json, "\"firstLine\": " + std::to_string(job.line) +
                                        ", \"lastLine\": " + std::to_string(job.line)),
                  1)
            << json;
        EXPECT_EQ(Occurrences(json, "\"moves\": 1, \"positions\": "), 1) << json;
        EXPECT_EQ(Occurrences(json, "\"totals\": {\"groups\": 1, \"moves\": 1, "), 1) << json;
    }
}

// Each value is passed to --grid-backend, so every fixture is checked on both depth grids.
INSTANTIATE_TEST_SUITE_P(Passes, CrashCheckSimFixtures, ::testing::Values("cpu", "gl"));

// The same job without --strict exits with 0; the findings text must be the same either way.
TEST(CrashCheckSimTest, StrictOnlyChangesTheExitCode) {
    const RunResult plain = RunSim({kFixtures + "rapid-into-stock.nc", "--no-progress"});
    EXPECT_EQ(plain.code, 0) << plain.err;
    const RunResult strict =
        RunSim({kFixtures + "rapid-into-stock.nc", "--strict", "--no-progress"});
    EXPECT_EQ(strict.code, 3) << strict.err;
    EXPECT_EQ(FindingsSection(strict), FindingsSection(plain));
}

// A full disk: the output that does not fit is told with the system's
// reason and leaves no temporary file, the others are written, and --strict
// still ends with 3. On a small tmpfs where the test may mount one, else on
// /dev/full.
TEST(CrashCheckSimTest, AFullDiskLosesOnlyTheOutputThatDoesNotFit) {
    TempDir dir;
    const std::string small = dir / "small";
    ::mkdir(small.c_str(), 0755);
    // Mounting needs privileges; when it fails, /dev/full stands in as the full disk for the STL.
    const bool mounted = ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") == 0;
    const std::string stl = mounted ? small + "/out.stl" : "/dev/full";
    const RunResult r =
        RunSim({kFixtures + "rapid-into-stock.nc", "--stl", stl, "--report", dir / "report.json",
                "--heightmap", dir / "out.png", "--strict", "--no-progress"});
    // The names left in the small mount are read before it is detached, skipping "." and "..".
    std::vector<std::string> left;
    if (mounted) {
        if (DIR* d = ::opendir(small.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    left.push_back(e->d_name);
            ::closedir(d);
        }
        ::umount2(small.c_str(), MNT_DETACH);
    }
    // The failed STL does not hide the finding: --strict still exits with 3.
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("kerfo-sim: STL " + stl + " not written: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    // The report and the height map go to the roomy temporary folder and must still be written
    // whole.
    EXPECT_NE(ReadFile(dir / "report.json").find("\"totals\""), std::string::npos);
    EXPECT_TRUE(ReadPng(dir / "out.png").ok);
    // The streamed message is only evaluated when the expectation fails, and then left holds at
    // least one name.
    EXPECT_TRUE(left.empty()) << left.front();
    if (!mounted)
        std::printf("no tmpfs could be mounted: the full disk was /dev/full\n");
}

// A job calling a tool the crib lacks must exit with 1 and name T20; the folder must hold neither
// the report nor a temporary file of it.
TEST(CrashCheckSimTest, AToolTheCribLacksStopsTheRunAndLeavesNoReport) {
    TempDir dir;
    const RunResult r = RunSim({kFixtures + "tool-not-in-crib.nc", "--report", dir / "report.json",
                                "--strict", "--no-progress"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("T20"), std::string::npos) << r.err;
    EXPECT_TRUE(dir.Entries().empty()) << "a report or its temporary file was left";
}

TEST(CrashCheckSimTest, AReportThatCannotBeWrittenIsToldBeforeTheRun) {
    TempDir dir;
    // The report's folder does not exist, so the run must stop before the job is played: it exits
    // with 1 and prints no summary line.
    const RunResult r = RunSim({kFixtures + "clean.nc", "--report", dir / "no/such/report.json"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.lines.empty()) << "the job was played";
    // --report with no value is a usage error, with exit code 2.
    EXPECT_EQ(RunSim({kFixtures + "clean.nc", "--report"}).code, 2);
}

// The writer is called directly here, with a NaN speed and an infinite coordinate that must not
// appear as numbers in the JSON.
TEST(CrashCheckSimTest, TheReportEscapesNamesAndNeverWritesANonNumber) {
    FindingGroups groups;
    FindingGroup g;
    g.kind = FindingKind::PlungeTooFast;
    g.firstFileLine = g.lastFileLine = 4;
    g.moves = 1;
    g.downSpeed = std::nan("");
    g.firstPosition = GLPoint(1.5, -2.0, INFINITY, 0.0);
    groups.groups.push_back(g);
    FindingsContext context;
    context.job = "a \"b\"\\c\n.nc";
    context.unit = "mm";
    context.gridStep = 0.5;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    std::string error;
    ASSERT_TRUE(WriteFindingsJson(out, context, groups, error)) << error;
    // The temporary file is rewound so that what was written can be read back.
    std::rewind(out);
    std::string json;
    for (int c; (c = std::fgetc(out)) != EOF;)
        json += static_cast<char>(c);
    std::fclose(out);
    EXPECT_NE(json.find("\"job\": \"a \\\"b\\\"\\\\c\\n.nc\""), std::string::npos) << json;
    // -2.0 is written as -2, the infinite Z as null, and the fourth GLPoint argument does not
    // appear.
    EXPECT_NE(json.find("\"position\": [1.5, -2, null]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"downSpeed\": null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"name\": \"Plunge too fast\""), std::string::npos) << json;
    EXPECT_EQ(json.find("nan"), std::string::npos);
    EXPECT_EQ(json.find("inf"), std::string::npos);
}

// A full stream: the report says why, with the system's reason.
TEST(CrashCheckSimTest, AReportWriteErrorNamesTheReason) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full)
        GTEST_SKIP() << "no /dev/full";
    // With no buffer, each write reaches the device at once, so the failure shows inside
    // WriteFindingsJson rather than when fclose flushes.
    std::setvbuf(full, nullptr, _IONBF, 0);
    FindingsContext context;
    std::string error;
    // Even an empty context with no groups writes some bytes, so the call must fail and fill
    // error.
    EXPECT_FALSE(WriteFindingsJson(full, context, FindingGroups(), error));
    std::fclose(full);
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
}
