// The parts of kerfo-sim that need no OpenGL: the resolution names, the
// height-map PNG read back, and output files that appear whole or not at all.
#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

#include "HeadlessTestSupport.h"
#include "sim/headless/FindingsReport.h"
#include "sim/headless/HeadlessText.h"
#include "sim/headless/HeightMapPng.h"
#include "sim/headless/SafeOutput.h"

namespace {

// HeightGrey maps Z linearly from the given stock bottom (0) up to Z 0 (65535), rounds to the
// nearest value, and clamps below the bottom: -1 of -2 is 32767.5, giving 32768, and -0.5 is
// 49151.25, giving 49151.
TEST(HeadlessPieces, GreyMapsFromTheStockBottomToTheTop) {
    EXPECT_EQ(HeightGrey(-2.0, -2.0), 0);
    EXPECT_EQ(HeightGrey(-2.5, -2.0), 0);
    EXPECT_EQ(HeightGrey(0.0, -2.0), 65535);
    EXPECT_EQ(HeightGrey(-1.0, -2.0), 32768);
    EXPECT_EQ(HeightGrey(-0.5, -2.0), 49151);
}

// Names match regardless of case but only in full: "Medium" is not "Med", and an empty name gives
// -1.
TEST(HeadlessPieces, ResolutionNames) {
    EXPECT_EQ(ResolutionIndex("Low"), 0);
    EXPECT_EQ(ResolutionIndex("med"), 1);
    EXPECT_EQ(ResolutionIndex("HIGH"), 2);
    EXPECT_EQ(ResolutionIndex("Extreme"), 3);
    EXPECT_EQ(ResolutionIndex("Medium"), -1);
    EXPECT_EQ(ResolutionIndex(""), -1);
}

// The grid's depths are mapped to heights, row 0 is flipped to the bottom of the image, and the
// PNG is read back with its text fields.
TEST(HeadlessPng, HeightMapReadsBackWithItsMappingAndOrientation) {
    // Three by two pixels; R = 10, so depth d is Z = 20 d - 10. Row 0 is the
    // minimum Y and becomes the image's last row.
    const float depths[6] = {0.5f, 0.45f, 0.4f, 0.35f, 0.3f, 0.2f};
    DepthGrid grid;
    grid.depth = depths;
    grid.count = 6;
    grid.pixelsX = 3;
    grid.pixelsY = 2;
    grid.halfRange = 10.0;
    grid.xMin = -1.5;
    grid.xMax = 1.5;
    grid.yMin = 0.0;
    grid.yMax = 2.0;
    // The bottom of -3 sets the scale: heights -3, -4 and -6 clamp to 0, and -2 gives (−2 + 3) / 3
    // × 65535 = 21845.
    const HeightMap map = MakeHeightMap(grid, -3.0, "mm", "job.nc");
    TempDir dir;
    SafeOutput out;
    std::string error;
    // The PNG is written through the file Open returns and reaches map.png only once Commit
    // succeeds, so ReadPng comes after Commit.
    ASSERT_TRUE(out.Open(dir / "map.png", error)) << error;
    ASSERT_TRUE(WriteHeightMapPng(out.File(), map, error)) << error;
    ASSERT_TRUE(out.Commit(error)) << error;

    const Png png = ReadPng(dir / "map.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 3u);
    EXPECT_EQ(png.height, 2u);
    EXPECT_EQ(png.bitDepth, 16);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_GRAY);
    // Heights 0, -1, -2 (top row of the image: grid row 1) are -3, -4, -6.
    const std::vector<std::uint16_t> expected = {
        0, 0, 0, HeightGrey(0.0, -3.0), HeightGrey(-1.0, -3.0), HeightGrey(-2.0, -3.0)};
    EXPECT_EQ(png.values, expected);
    EXPECT_EQ(expected[3], 65535);
    EXPECT_EQ(expected[5], 21845);
    // The span 3 in the formula is the stock top 0 less the bottom -3.
    EXPECT_EQ(png.text.at("Z mapping"),
              "linear: 0 = Z -3.000000 mm (stock bottom), 65535 = Z 0 mm (stock top); "
              "Z = -3.000000 + value / 65535 * 3.000000");
    EXPECT_EQ(png.text.at("X range"), "-1.500000 .. 1.500000 mm");
    EXPECT_EQ(png.text.at("Y range"), "0.000000 .. 2.000000 mm");
    EXPECT_EQ(png.text.at("Title"), "Cut stock of job.nc");
}

// A grid with no pixels makes no PNG and leaves a message in error.
TEST(HeadlessPng, EmptyOrUnreadGridIsRefusedOrWhite) {
    DepthGrid grid;
    std::string error;
    TempDir dir;
    SafeOutput out;
    ASSERT_TRUE(out.Open(dir / "empty.png", error));
    EXPECT_FALSE(WriteHeightMapPng(out.File(), MakeHeightMap(grid, -1.0, "mm", "j"), error));
    EXPECT_FALSE(error.empty());
    // A grid never read back shows the uncut top.
    grid.pixelsX = 2;
    grid.pixelsY = 2;
    const HeightMap white = MakeHeightMap(grid, -1.0, "in", "j");
    EXPECT_EQ(white.values, std::vector<std::uint16_t>(4, 65535));
}

// Before Commit only a temporary file exists, under a name other than the target; after Commit
// only a.stl remains.
TEST(HeadlessSafeOutput, AppearsWholeOnCommitAndNeverOtherwise) {
    TempDir dir;
    std::string error;
    {
        SafeOutput out;
        ASSERT_TRUE(out.Open(dir / "a.stl", error)) << error;
        std::fputs("whole", out.File());
        EXPECT_EQ(dir.Entries().size(), 1u); // only the temporary file
        EXPECT_NE(out.TempPath(), dir / "a.stl");
        ASSERT_TRUE(out.Commit(error)) << error;
    }
    EXPECT_EQ(ReadFile(dir / "a.stl"), "whole");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.stl"});
    struct stat st;
    ASSERT_EQ(::stat((dir / "a.stl").c_str(), &st), 0);
    // umask can only be read by setting it, so it is set to 0 and restored at once; the committed
    // file must have the mode a new file gets, 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    {
        // Not committed: the earlier file stays, the temporary one goes.
        SafeOutput out;
        // Dropping an output without Commit removes its temporary file and leaves the earlier
        // a.stl untouched.
        ASSERT_TRUE(out.Open(dir / "a.stl", error));
        std::fputs("half", out.File());
    }
    EXPECT_EQ(ReadFile(dir / "a.stl"), "whole");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.stl"});
}

// The folder itself, a name ending in a slash, a missing parent folder (named with its trailing
// slash) and an empty path are all refused, and nothing is created.
TEST(HeadlessSafeOutput, RefusesFoldersAndMissingFolders) {
    TempDir dir;
    std::string error;
    SafeOutput out;
    EXPECT_FALSE(out.Open(dir.path(), error));
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
    EXPECT_FALSE(out.Open(dir / "sub/", error));
    EXPECT_FALSE(out.Open(dir / "none/x.png", error));
    EXPECT_NE(error.find("cannot write into " + dir.path() + "/none/"), std::string::npos) << error;
    EXPECT_FALSE(out.Open("", error));
    EXPECT_TRUE(dir.Entries().empty());
}

// A link is followed: its target gets the new contents (replaced whole, with
// its mode), the link stays a link.
TEST(HeadlessSafeOutput, ALinkIsFollowedAndItsTargetReplaced) {
    TempDir dir;
    ::mkdir((dir / "real").c_str(), 0755);
    WriteFile(dir / "real/target.stl", "old");
    ::chmod((dir / "real/target.stl").c_str(), 0640);
    // The relative targets resolve from dir, so link2.stl leads through link.stl to
    // real/target.stl.
    ASSERT_EQ(::symlink("real/target.stl", (dir / "link.stl").c_str()), 0);
    ASSERT_EQ(::symlink("link.stl", (dir / "link2.stl").c_str()), 0);
    // A dangling link: the file it names is made.
    ASSERT_EQ(::symlink("real/new.stl", (dir / "dangling.stl").c_str()), 0);
    std::string error;
    for (const char* name : {"link2.stl", "dangling.stl"}) {
        SafeOutput out;
        ASSERT_TRUE(out.Open(dir / name, error)) << error;
        // A regular file reached through links still goes through a temporary file rather than
        // being written straight into.
        EXPECT_FALSE(out.Direct());
        std::fputs("new", out.File());
        ASSERT_TRUE(out.Commit(error)) << error;
    }
    EXPECT_EQ(ReadFile(dir / "real/target.stl"), "new");
    EXPECT_EQ(ReadFile(dir / "real/new.stl"), "new");
    struct stat st;
    ASSERT_EQ(::lstat((dir / "link.stl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat((dir / "link2.stl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat((dir / "real/target.stl").c_str(), &st), 0);
    // The replaced target keeps its own mode 0640, not the mode a new file would get.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A loop of links is refused with the system's reason.
    ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
    SafeOutput looped;
    EXPECT_FALSE(looped.Open(dir / "loop-a", error));
    EXPECT_NE(error.find("Too many levels of symbolic links"), std::string::npos) << error;
}

// A file made read-only is refused even to root (renaming over it would
// only need the folder's permission), and stays as it was.
TEST(HeadlessSafeOutput, AReadOnlyFileIsRefused) {
    TempDir dir;
    WriteFile(dir / "keep.stl", "precious");
    ASSERT_EQ(::chmod((dir / "keep.stl").c_str(), 0444), 0);
    std::string error;
    SafeOutput out;
    // The refusal comes at Open, so no temporary file is made: keep.stl is the only entry.
    EXPECT_FALSE(out.Open(dir / "keep.stl", error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(dir / "keep.stl"), "precious");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.stl"});
}

// A FIFO and "-" are written straight into, never replaced.
TEST(HeadlessSafeOutput, AStreamIsWrittenStraightInto) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // Opening a FIFO for writing blocks until a reader opens it, so the reader must already be
    // running on another thread.
    std::thread reader([&] { got = ReadFile(fifo); });
    std::string error;
    {
        SafeOutput out;
        ASSERT_TRUE(out.Open(fifo, error)) << error;
        EXPECT_TRUE(out.Direct());
        EXPECT_TRUE(out.TempPath().empty());
        std::fputs("streamed", out.File());
        EXPECT_TRUE(out.Commit(error)) << error;
    }
    // Joined only after out is gone, which closes the write end and lets the reader see the end of
    // file.
    reader.join();
    EXPECT_EQ(got, "streamed");
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pipe"});

    // "-" is written straight into; Abort ends it without Commit.
    SafeOutput standard;
    ASSERT_TRUE(standard.Open("-", error)) << error;
    EXPECT_TRUE(standard.Direct());
    standard.Abort();
}

// A device that is full: the write error names the system's reason.
TEST(HeadlessSafeOutput, AFullDeviceNamesTheReason) {
    struct stat st;
    if (::stat("/dev/full", &st) != 0)
        GTEST_SKIP() << "no /dev/full";
    std::string error;
    SafeOutput out;
    // Open succeeds on the device; the failure shows only at Commit, when the written bytes reach
    // it.
    ASSERT_TRUE(out.Open("/dev/full", error)) << error;
    std::fputs("anything", out.File());
    EXPECT_FALSE(out.Commit(error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    // The device is written straight into, never replaced, so it stays a character device.
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Temporary files of a run that was killed are recognised by their name and
// removed by the next run to the same target; those of a running program stay.
TEST(HeadlessSafeOutput, TemporariesOfAKilledRunAreRemovedByTheNext) {
    TempDir dir;
    // The child exits at once and is reaped, so its process id names no running program.
    const pid_t dead = [] {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return child;
    }();
    // Temporary names are the target's prefix, then a process id, a hyphen and a suffix.
    const std::string prefix = SafeOutput::TempPrefix("out.stl");
    const std::string stale = prefix + std::to_string(dead) + "-abc123";
    // The test's parent process is running, so this temporary must stay.
    const std::string live = prefix + std::to_string(::getppid()) + "-def456";
    // This temporary belongs to another target, so it stays even though its process is gone.
    const std::string other = SafeOutput::TempPrefix("other.stl") + std::to_string(dead) + "-x";
    for (const std::string& name : {stale, live, other})
        WriteFile(dir / name, "left");
    std::string error;
    SafeOutput out;
    // Opening out.stl removes only the stale temporary of its own target; entries are sorted
    // because their order is not fixed.
    ASSERT_TRUE(out.Open(dir / "out.stl", error)) << error;
    ASSERT_TRUE(out.Commit(error)) << error;
    std::vector<std::string> entries = dir.Entries();
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> expected = {live, other, "out.stl"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
}

// Two names for one file compare equal through a symlink, a hard link, "./" or a doubled slash,
// even for a file that does not exist yet; different names compare unequal.
TEST(HeadlessSafeOutput, IdentityTellsOneFileUnderTwoNames) {
    TempDir dir;
    WriteFile(dir / "a.nc", "G0 X1\n");
    ASSERT_EQ(::symlink("a.nc", (dir / "b.nc").c_str()), 0);
    ASSERT_EQ(::link((dir / "a.nc").c_str(), (dir / "hard.nc").c_str()), 0);
    EXPECT_TRUE(SameFile(IdentityOf(dir / "a.nc"), IdentityOf(dir / "b.nc")));
    EXPECT_TRUE(SameFile(IdentityOf(dir / "a.nc"), IdentityOf(dir / "hard.nc")));
    EXPECT_TRUE(SameFile(IdentityOf(dir / "a.nc"), IdentityOf(dir.path() + "/./a.nc")));
    EXPECT_TRUE(SameFile(IdentityOf(dir / "new.stl"), IdentityOf(dir.path() + "//new.stl")));
    EXPECT_FALSE(SameFile(IdentityOf(dir / "new.stl"), IdentityOf(dir / "a.nc")));
    EXPECT_FALSE(SameFile(IdentityOf(dir / "new.stl"), IdentityOf(dir / "new.png")));
}

// The summary lists at most 20 groups of a kind, worst first, and counts the rest.
TEST(HeadlessFindings, TheSummaryListsTheWorstTwentyGroupsOfAKind) {
    FindingGroups groups;
    for (int i = 0; i < 25; ++i) {
        FindingGroup g;
        g.kind = FindingKind::RapidIntoStock;
        g.firstFileLine = g.lastFileLine = g.worstFileLine = 10 + 2 * i;
        g.moves = 1;
        g.worst = g.removedVolume = 1.0 + i;
        groups.groups.push_back(g);
    }
    groups.groupCount[0] = 25;
    groups.moveCount[0] = 25;
    groups.belowGrid[1] = 7;
    FindingsContext context;
    context.unit = "mm";
    context.gridStep = 0.1;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    PrintFindings(out, groups, context);
    std::rewind(out);
    std::vector<std::string> lines;
    // The last character of each line read is dropped as its newline.
    for (char buffer[1024]; std::fgets(buffer, sizeof buffer, out);)
        lines.push_back(std::string(buffer, std::strlen(buffer) - 1));
    std::fclose(out);
    // One header, 20 listed groups, one "and 5 more" line, five counts and one below-grid line
    // make 28.
    ASSERT_EQ(lines.size(), 1u + 20u + 1u + 5u + 1u);
    EXPECT_EQ(lines[1].rfind("  Rapid into stock at line 58 (interpreter line 0), T0: worst "
                             "removed 25.0000 mm^3",
                             0),
              0u)
        << lines[1];
    EXPECT_EQ(lines[20].rfind("  Rapid into stock at line 20 ", 0), 0u) << lines[20];
    EXPECT_EQ(lines[21], "  ... and 5 more Rapid into stock groups (the report lists them all)");
    EXPECT_EQ(lines[22], "  Rapid into stock: 25");
    // One cell is the grid step cubed: 0.1^3 = 0.001 mm^3.
    EXPECT_EQ(lines[27], "  Below the grid: 7 findings too small for the depth grid to show (less "
                         "than one step of 0.1 mm, or one cell of 0.001 mm^3), not reported");
}

} // namespace
