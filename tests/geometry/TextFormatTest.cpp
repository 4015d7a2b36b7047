#include "geometry/TextFormat.h"

#include <gtest/gtest.h>

#include <string>

TEST(FormatText, FormatsLikePrintf) {
    EXPECT_EQ(FormatText("%d structures processed so far..", 200),
              "200 structures processed so far..");
    EXPECT_EQ(FormatText("Xmin: %.3f Ymin: %.3f", -1.0, 2.5), "Xmin: -1.000 Ymin: 2.500");
    EXPECT_EQ(FormatText("%s", ""), "");
}

// Host-log lines carry file names and G-code text of any length: nothing is cut.
TEST(FormatText, KeepsTextsLongerThanItsFirstBuffer) {
    const std::string name(1000, 'n');
    const std::string text = FormatText("File %s line %d", name.c_str(), 7);
    EXPECT_EQ(text, "File " + name + " line 7");
}
