// The G-code reader's control flow: runs a job's lines in the order the
// program takes them. Lines go one after another, except where O-words and
// M98 / M99 send them elsewhere: LinuxCNC-style subroutines (sub, endsub,
// return, call), if / elseif / else / endif, while / endwhile, do / while,
// repeat / endrepeat, break and continue, and Fanuc-style subprograms in the
// same file (M98 P.. L.., M99). A program number line (O1001) is accepted
// and ignored.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/core/GCodeInterpreter.h"
#include "host/core/GCodeWords.h"

namespace gcode {

class Program {
public:
    Program(const std::string& text, Site& site, GCodeJob& job, const GCodeReadOptions& options);

    // Runs the job from its first line; false on a fault, with the message in
    // the site's error.
    bool Run();

private:
    // Where a line starts in the text, and its number from 1.
    struct LineRef {
        std::size_t offset = 0;
        int number = 0;
    };
    // A line of the file that starts with an O-word.
    struct Label {
        std::string key;     // "100", "<name>"
        std::string keyword; // "SUB", "ENDWHILE", ...; "DOWHILE" for the while closing a do
        LineRef at, next;
    };
    struct Loop {
        std::string key;
        LineRef head; // the line of while, do or repeat
        LineRef body; // the line after it
        double remaining = 0;
    };
    struct Call {
        LineRef back;         // the line after the call
        LineRef start;        // the subprogram's first line (M98 repeats)
        std::size_t loopBase; // loops_ of the caller
        bool fanuc;
        double repeats;
    };

    bool Fail(const std::string& what) { return site_.Fail(what); }
    // Where the next line starts, past the break that ends a line at `lineEnd`.
    std::size_t After(std::size_t lineEnd) const;
    // Reads the line at `cursor_` into the word reader and moves the cursor on.
    bool ReadLine();
    bool Step();
    bool RunOWord();
    bool RunBlock();
    bool CallSubprogram(const Block& block);
    bool ReturnFromSubprogram();
    bool Return();
    void Index();
    // The first labelled line after the current one with `key` and one of the
    // `keywords` ("|"-separated).
    const Label* FindAfter(const std::string& key, const char* keywords);
    const Label* FindDefinition(const std::string& key, const char* keyword);
    const Label* LabelAt(std::size_t offset);
    bool Condition(const std::string& name, bool& value);
    bool JumpToBranch(const std::string& key, const std::string& name);
    std::string Name(const std::string& key, const std::string& keyword) const;
    bool PushLoop(const std::string& name, const std::string& key, double remaining);

    const std::string& text_;
    Site& site_;
    GCodeJob& job_;
    const GCodeReadOptions& options_;
    WordReader words_;
    Interpreter interpreter_;

    LineRef line_;   // the line being run
    LineRef cursor_; // the next line to run
    std::size_t executed_ = 0;
    bool percentSeen_ = false;
    bool ended_ = false;
    bool testBranch_ = false; // the cursor was sent to an elseif / else to test it
    bool indexed_ = false;
    std::vector<Label> labels_;
    std::vector<Loop> loops_;
    std::vector<Call> calls_;
    std::vector<double> values_;
};

} // namespace gcode
