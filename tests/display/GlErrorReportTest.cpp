// The display's OpenGL errors reach the host log once per kind.
#include <gtest/gtest.h>

#include "display/GlErrorReport.h"

// Line remembers which codes it has already reported: the first sighting of a code gives the full
// sentence and every later one an empty string, so each kind reaches the log once; code 0 gives an
// empty string.
TEST(GlErrorReport, EachKindIsToldOnce) {
    GlErrorReport report;
    EXPECT_EQ(report.Line(0), "");
    EXPECT_EQ(report.Line(0x0502),
              "OpenGL error GL_INVALID_OPERATION in the stock display's frame.");
    EXPECT_EQ(report.Line(0x0502), "");
    EXPECT_EQ(report.Line(0x0500), "OpenGL error GL_INVALID_ENUM in the stock display's frame.");
    EXPECT_EQ(report.Line(0x0500), "");
}

TEST(GlErrorReport, UnknownCodesAreNamedByNumber) {
    EXPECT_EQ(GlErrorReport::Name(0x0503), "GL_STACK_OVERFLOW");
    EXPECT_EQ(GlErrorReport::Name(0x0506), "GL_INVALID_FRAMEBUFFER_OPERATION");
    // A code with no known name comes back as its own number, written in hexadecimal with the 0x
    // prefix.
    EXPECT_EQ(GlErrorReport::Name(0x1234), "0x1234");
}
