// tarsk's standard input: each line read into the command it asks for, and
// every malformed line refused with the reason.
#include <gtest/gtest.h>

#include "host/TarskCommand.h"

namespace {

// The expected result of one line: its kind, the number for speed or the resolution index, and the
// argument text, which is empty where there is none.
struct Case {
    const char* line;
    TarskCommand::Kind kind;
    int value;
    const char* argument;
};

TEST(TarskCommand, ReadsEveryCommand) {
    // Surrounding spaces and a trailing CR are dropped, but spaces inside a load path are kept.
    // Speed "007" reads as 7. Resolution words match in any case and map Low, Med, High and
    // Extreme to 0 through 3.
    const Case cases[] = {
        {"", TarskCommand::kNone, 0, ""},
        {"  \r", TarskCommand::kNone, 0, ""},
        {"load jobs/a b.nc", TarskCommand::kLoad, 0, "jobs/a b.nc"},
        {"load   x.nc \r", TarskCommand::kLoad, 0, "x.nc"},
        {"unload", TarskCommand::kUnload, 0, ""},
        {"open\r", TarskCommand::kOpen, 0, ""},
        {"quit", TarskCommand::kQuit, 0, ""},
        {"play", TarskCommand::kPlay, 0, ""},
        {" pause ", TarskCommand::kPause, 0, ""},
        {"speed 1", TarskCommand::kSpeed, 1, ""},
        {"speed 100", TarskCommand::kSpeed, 100, ""},
        {"speed 007", TarskCommand::kSpeed, 7, ""},
        {"reset", TarskCommand::kReset, 0, ""},
        {"reload", TarskCommand::kReload, 0, ""},
        {"resolution Low", TarskCommand::kResolution, 0, ""},
        {"resolution med", TarskCommand::kResolution, 1, ""},
        {"resolution HIGH", TarskCommand::kResolution, 2, ""},
        {"resolution Extreme", TarskCommand::kResolution, 3, ""},
        {"close", TarskCommand::kClose, 0, ""},
        {"plugin-unload", TarskCommand::kPluginUnload, 0, ""},
        {"plugin-load", TarskCommand::kPluginLoad, 0, ""},
        {"memory", TarskCommand::kMemory, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TarskCommand command = ParseTarskCommand(c.line);
        // If the kind differs, the parser's error text is shown with the failure.
        EXPECT_EQ(command.kind, c.kind) << command.error;
        EXPECT_EQ(command.value, c.value);
        EXPECT_EQ(command.argument, c.argument);
    }
}

TEST(TarskCommand, RefusesMalformedLinesWithTheReason) {
    // Speed values of 0, 101, -5, 5x, 2.5 and a 20-digit number all get one message. Command names
    // match case exactly, so "Play" is unknown. An unknown command is quoted up to the first
    // space, even when it holds non-text bytes.
    const std::pair<const char*, const char*> cases[] = {
        {"load", "\"load\" needs a job file"},
        {"speed", "\"speed\" needs a whole number from 1 to 100"},
        {"speed 0", "\"speed\" needs a whole number from 1 to 100"},
        {"speed 101", "\"speed\" needs a whole number from 1 to 100"},
        {"speed -5", "\"speed\" needs a whole number from 1 to 100"},
        {"speed 5x", "\"speed\" needs a whole number from 1 to 100"},
        {"speed 99999999999999999999", "\"speed\" needs a whole number from 1 to 100"},
        {"speed 2.5", "\"speed\" needs a whole number from 1 to 100"},
        {"resolution", "\"resolution\" needs Low, Med, High or Extreme"},
        {"resolution 2", "\"resolution\" needs Low, Med, High or Extreme"},
        {"resolution Lowest", "\"resolution\" needs Low, Med, High or Extreme"},
        {"play fast", "\"play\" takes nothing after it"},
        {"close now", "\"close\" takes nothing after it"},
        {"Play", "unknown command \"Play\""},
        {"\x01\xff garbage", "unknown command \"\x01\xff\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const TarskCommand command = ParseTarskCommand(c.first);
        EXPECT_EQ(command.kind, TarskCommand::kBad);
        EXPECT_EQ(command.error, c.second);
    }
    // A very long line is refused like any other.
    EXPECT_EQ(ParseTarskCommand(std::string(100000, 'x')).kind, TarskCommand::kBad);
}

} // namespace
