// The parts of kerfo-sim that need no OpenGL: the resolution names, the
// height-map PNG read back, and output files that appear whole or not at all.
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

#include "HeadlessTestSupport.h"
#include "sim/headless/HeadlessText.h"
#include "sim/headless/HeightMapPng.h"
#include "sim/headless/SafeOutput.h"

namespace {

TEST(HeadlessPieces, GreyMapsFromTheStockBottomToTheTop) {
    EXPECT_EQ(HeightGrey(-2.0, -2.0), 0);
    EXPECT_EQ(HeightGrey(-2.5, -2.0), 0);
    EXPECT_EQ(HeightGrey(0.0, -2.0), 65535);
    EXPECT_EQ(HeightGrey(-1.0, -2.0), 32768);
    EXPECT_EQ(HeightGrey(-0.5, -2.0), 49151);
}

TEST(HeadlessPieces, ResolutionNames) {
    EXPECT_EQ(ResolutionIndex("Low"), 0);
    EXPECT_EQ(ResolutionIndex("med"), 1);
    EXPECT_EQ(ResolutionIndex("HIGH"), 2);
    EXPECT_EQ(ResolutionIndex("Extreme"), 3);
    EXPECT_EQ(ResolutionIndex("Medium"), -1);
    EXPECT_EQ(ResolutionIndex(""), -1);
}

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
    const HeightMap map = MakeHeightMap(grid, -3.0, "mm", "job.nc");
    TempDir dir;
    SafeOutput out;
    std::string error;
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
    EXPECT_EQ(png.text.at("Z mapping"),
              "linear: 0 = Z -3.000000 mm (stock bottom), 65535 = Z 0 mm (stock top); "
              "Z = -3.000000 + value / 65535 * 3.000000");
    EXPECT_EQ(png.text.at("X range"), "-1.500000 .. 1.500000 mm");
    EXPECT_EQ(png.text.at("Y range"), "0.000000 .. 2.000000 mm");
    EXPECT_EQ(png.text.at("Title"), "Cut stock of job.nc");
}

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
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    {
        // Not committed: the earlier file stays, the temporary one goes.
        SafeOutput out;
        ASSERT_TRUE(out.Open(dir / "a.stl", error));
        std::fputs("half", out.File());
    }
    EXPECT_EQ(ReadFile(dir / "a.stl"), "whole");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.stl"});
}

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

} // namespace
