/*
 * Runs a job's text in the order its control flow takes it. Run calls Step once per line. Step
 * reads the line at cursor_ through the word reader and handles '%' lines. It hands O-word lines
 * to RunOWord and other blocks to RunBlock, which executes them in the interpreter and then acts
 * on M98 or M99. Jumps only ever set cursor_, and their targets come from labels_, an index of
 * every O-word line that is built on the first search. loops_ and calls_ are stacks: each call
 * records loops_.size() as its loopBase, so loop lookups, loop depth and returns touch only the
 * current call's loops, while testBranch_ carries from JumpToBranch to the next O-word line.
 */
#include "host/core/GCodeProgram.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

namespace gcode {

namespace {

// Splits `keywords` at each '|' and compares every piece with the whole keyword. The length test
// keeps a prefix from matching: "ELSE" against "ELSEIF|ELSE|ENDIF" fails on the first piece (6
// letters) and matches the second. An empty list returns false.
bool IsOneOf(const std::string& keyword, const char* keywords) {
    const std::size_t n = keyword.size();
    for (const char* k = keywords; *k;) {
        const char* bar = std::strchr(k, '|');
        const std::size_t len = bar ? static_cast<std::size_t>(bar - k) : std::strlen(k);
        if (len == n && keyword.compare(0, n, k, len) == 0)
            return true;
        if (!bar)
            break;
        k = bar + 1;
    }
    return false;
}

// A line ends at "\n", "\r\n" or a lone "\r".
std::size_t LineLength(const char* text, std::size_t left) {
    // Example: in "G0\r\nX1" the '\n' is at 3 and the '\r' at 2, so the line is 2 long. The '\r'
    // is looked for only before the first '\n', and with neither the rest of the text is one line.
    const void* lf = std::memchr(text, '\n', left);
    const std::size_t span =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) : left;
    const void* cr = std::memchr(text, '\r', span);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text) : span;
}

// The keywords that close a loop: break and continue go there.
const char* const kLoopEnds = "ENDWHILE|DOWHILE|ENDREPEAT";

} // namespace

Program::Program(const std::string& text, Site& site, GCodeJob& job,
                 const GCodeReadOptions& options)
    : text_(text), site_(site), job_(job), options_(options), words_(site),
      interpreter_(site, job, options) {
    // Line numbers count from 1; the offset starts at 0, the text's first byte.
    cursor_.number = 1;
}

bool Program::Run() {
    // Stops on a second '%' line or an M99 in the main program (ended_), when the interpreter
    // reports the job's end, or when the cursor runs off the text. A Step fault returns at once,
    // with the message already in the site.
    while (!ended_ && !interpreter_.Ended() && cursor_.offset < text_.size()) {
        if (!Step())
            return false;
    }
    if (!calls_.empty() && !ended_ && !interpreter_.Ended()) {
        // Past the end of the file inside a subroutine: it lacks its end.
        return Fail(calls_.back().fanuc ? "the file ends inside a subprogram called by M98: "
                                          "M99 missing"
                                        : "the file ends inside a subroutine: endsub missing");
    }
    // Finish is reached only after a run without fault.
    interpreter_.Finish();
    return true;
}

std::size_t Program::After(std::size_t lineEnd) const {
    // At the end of the text the offset stays there, which ends Run's loop.
    if (lineEnd >= text_.size())
        return lineEnd;
    // A "\r\n" pair is stepped over as one break; a lone '\r' or '\n' takes one byte.
    const bool crlf =
        text_[lineEnd] == '\r' && lineEnd + 1 < text_.size() && text_[lineEnd + 1] == '\n';
    return lineEnd + (crlf ? 2 : 1);
}

bool Program::ReadLine() {
    // line_ keeps the line being run while cursor_ moves on to the next one. A jump later in this
    // step replaces the plain advance, and label searches still measure from this line.
    line_ = cursor_;
    const char* text = text_.data() + cursor_.offset;
    const std::size_t left = text_.size() - cursor_.offset;
    std::size_t length = LineLength(text, left);
    cursor_.offset = After(cursor_.offset + length);
    // The number stops at INT_MAX instead of overflowing; a line that gets it fails below, so at
    // most INT_MAX - 1 lines are read.
    cursor_.number = line_.number == INT_MAX ? INT_MAX : line_.number + 1;

    // Set before any check, so every fault message names this line.
    site_.line = line_.number;
    // job_.lines holds the highest line number reached, not the number of lines run: a loop going
    // back does not raise it.
    if (line_.number > job_.lines)
        job_.lines = line_.number;
    if (line_.number == INT_MAX)
        return Fail(Format("more than %d lines", INT_MAX - 1));
    // A byte order mark, as some Windows editors write first in a file.
    if (line_.offset == 0 && length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        length -= 3;
    }
    // The limit is checked after the byte order mark is dropped.
    if (length > options_.maxLineLength)
        return Fail(Format("line longer than %zu characters", options_.maxLineLength));
    // Clean leaves the cleaned text in the word reader; Step reads it from there.
    return words_.Clean(text, length);
}

// Runs one line. executed_ counts every line taken, and the limit is the highest line reached plus
// maxExecutedLines, so one pass through the file never hits it. With 200 lines and the default
// limit, loops and calls may take up to 5,000,200 lines in all before the job fails.
bool Program::Step() {
    // Lines run once each cost nothing here: only going back counts.
    if (++executed_ > static_cast<std::size_t>(job_.lines) + options_.maxExecutedLines) {
        // No line has been read for this step yet, so the fault is placed at the line the cursor
        // points to.
        site_.line = cursor_.number;
        return Fail(Format("more than %zu lines run again by loops and calls: a loop without "
                           "end?",
                           options_.maxExecutedLines));
    }
    if (!ReadLine())
        return false;
    const std::string& cleaned = words_.Text();
    // Blank lines, lines holding only comments and lines deleted with '/' clean to nothing; they
    // still count as read and run.
    if (cleaned.empty())
        return true;
    if (cleaned[0] == '%') {
        // A job may sit between two '%' lines; the second one ends it.
        if (percentSeen_)
            ended_ = true;
        percentSeen_ = true;
        return true;
    }
    // Clean folded the case, so o-words arrive here as 'O'; an 'O' later in a block is refused by
    // ParseBlock.
    if (cleaned[0] == 'O')
        return RunOWord();
    return RunBlock();
}

// Parses and executes an ordinary block, then handles M98 and M99. The interpreter sees the whole
// block before the call or return moves the cursor.
bool Program::RunBlock() {
    Block block;
    if (!words_.ParseBlock(block))
        return false;
    if (!block.any)
        return true;
    ++job_.blocks;
    if (!interpreter_.Execute(block))
        return false;
    // Checked before either code acts, so a block with both takes neither jump.
    if (block.HasM(98) && block.HasM(99))
        return Fail("M98 and M99 in one block");
    if (block.HasM(98))
        return CallSubprogram(block);
    if (block.HasM(99)) {
        if (block.Has('P'))
            return Fail("M99 P (a return to a sequence number) is not supported");
        return ReturnFromSubprogram();
    }
    return true;
}

// Builds the label as messages write it: key "100" with keyword "ENDIF" gives "o100 endif", and an
// empty keyword gives just "o100".
std::string Program::Name(const std::string& key, const std::string& keyword) const {
    std::string name = "o" + key;
    if (!keyword.empty()) {
        name += ' ';
        for (char c : keyword)
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// Finds every O-word line of the file once, the first time the program needs
// to jump. The while that closes a do is told from one that opens a loop by
// what came before it under the same label.
void Program::Index() {
    // Set first: the index is built once, and every later search reuses labels_.
    indexed_ = true;
    // A separate site and reader. A fault on a line scanned here goes to `quiet`, not to the
    // program's site, and that line is simply not indexed; words_ keeps its line and parameters.
    Site quiet;
    WordReader reader(quiet);
    LineRef at;
    at.number = 1;
    // Keys of do loops still open at this point of the scan, innermost last.
    std::vector<std::string> openDo;
    while (at.offset < text_.size()) {
        const char* text = text_.data() + at.offset;
        const std::size_t length = LineLength(text, text_.size() - at.offset);
        LineRef next = at;
        next.offset = After(at.offset + length);
        next.number = at.number == INT_MAX ? INT_MAX : at.number + 1;
        std::size_t start = 0;
        while (start < length && (text[start] == ' ' || text[start] == '\t'))
            ++start;
        // A look at the first non-blank character spares cleaning every line. Lines over the
        // length limit are left out, as ReadLine refuses them.
        if (start < length && (text[start] == 'o' || text[start] == 'O') &&
            length <= options_.maxLineLength && reader.Clean(text, length) &&
            !reader.Text().empty() && reader.Text()[0] == 'O') {
            Label label;
            // With fail false a malformed head is skipped without a message; values after the head
            // are not checked here.
            if (reader.OWordHead(label.key, label.keyword, false)) {
                // A while whose key matches the innermost open do closes it. In "o1 do … o1 while
                // [#2 LT 5]" that while is stored as DOWHILE, while an "o2 while" with no open o2
                // do stays WHILE and opens a loop.
                if (label.keyword == "DO") {
                    openDo.push_back(label.key);
                } else if (label.keyword == "WHILE" && !openDo.empty() &&
                           openDo.back() == label.key) {
                    label.keyword = "DOWHILE";
                    openDo.pop_back();
                }
                // `at` lets a jump land on the label line itself, to run it; `next` lets it land
                // past the label.
                label.at = at;
                label.next = next;
                labels_.push_back(std::move(label));
            }
        }
        // Past this point lines cannot be numbered; ReadLine fails on such a line anyway.
        if (at.number == INT_MAX)
            break;
        at = next;
    }
}

// Index scans front to back, so labels_ is in file order. A binary search finds the first label
// past line_ (the current line, not the cursor), then a forward scan takes the first one with this
// key and a listed keyword. The pointer stays valid, since labels_ does not change after Index.
const Program::Label* Program::FindAfter(const std::string& key, const char* keywords) {
    if (!indexed_)
        Index();
    // Labels are in file order: the first one past the current line.
    std::size_t lo = 0, hi = labels_.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (labels_[mid].at.offset <= line_.offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (std::size_t i = lo; i < labels_.size(); ++i)
        if (labels_[i].key == key && IsOneOf(labels_[i].keyword, keywords))
            return &labels_[i];
    return nullptr;
}

// Searches the whole file from the top, so a sub may be defined after its call, and of two
// definitions with one key the first in the file is used. An empty keyword finds a plain program
// number line such as O12.
const Program::Label* Program::FindDefinition(const std::string& key, const char* keyword) {
    if (!indexed_)
        Index();
    for (const Label& label : labels_)
        if (label.key == key && label.keyword == keyword)
            return &label;
    return nullptr;
}

// Binary search for the first label at or after `offset`. It counts only if it starts exactly
// there, so an ordinary line gives null.
const Program::Label* Program::LabelAt(std::size_t offset) {
    if (!indexed_)
        Index();
    std::size_t lo = 0, hi = labels_.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (labels_[mid].at.offset < offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < labels_.size() && labels_[lo].at.offset == offset ? &labels_[lo] : nullptr;
}

// Reads at most one bracketed value, and any non-zero value is true: [#1 GT 2] with #1 = 3 gives
// 1. A missing condition is a fault, not false.
bool Program::Condition(const std::string& name, bool& value) {
    if (!words_.OWordValues(values_, 1))
        return false;
    if (values_.empty())
        return Fail(name + " needs a condition in [ ]");
    value = values_[0] != 0.0;
    return true;
}

bool Program::PushLoop(const std::string& name, const std::string& key, double remaining) {
    // Only loops above the current call's loopBase count toward maxLoopDepth, so each call has the
    // full depth.
    const std::size_t base = calls_.empty() ? 0 : calls_.back().loopBase;
    if (loops_.size() - base >= static_cast<std::size_t>(options_.maxLoopDepth))
        return Fail(
            Format("%s: loops nested more than %d deep", name.c_str(), options_.maxLoopDepth));
    // head is this line, to return to for a new test. body is the next line, where ReadLine
    // already moved the cursor. remaining holds a repeat count, and 0 for other loops.
    loops_.push_back(Loop{key, line_, cursor_, remaining});
    return true;
}

// From a false if or elseif: on to the next elseif (to test it), else (to run
// it) or endif of the same label.
bool Program::JumpToBranch(const std::string& key, const std::string& name) {
    const Label* branch = FindAfter(key, "ELSEIF|ELSE|ENDIF");
    if (!branch)
        return Fail(name + " without " + Name(key, "endif"));
    if (branch->keyword == "ENDIF") {
        cursor_ = branch->next;
    } else {
        cursor_ = branch->at;
        testBranch_ = true;
    }
    return true;
}

bool Program::RunOWord() {
    std::string key, keyword;
    if (!words_.OWordHead(key, keyword, true))
        return false;
    const std::string name = Name(key, keyword);
    // Read and cleared at once, so the flag applies only to the O-word line the jump lands on.
    const bool testing = testBranch_;
    testBranch_ = false;
    const std::size_t loopBase = calls_.empty() ? 0 : calls_.back().loopBase;
    // True when the innermost loop of the current call has this key; loops of callers are never
    // matched.
    const bool inThisLoop = loops_.size() > loopBase && loops_.back().key == key;

    // Nothing may follow the number: with a limit of 0, any '[' or other character is a fault.
    if (keyword.empty()) {
        // A program number, or the head of a subprogram that M98 calls.
        return words_.OWordValues(values_, 0);
    }
    // Reached by running into a definition: its body is skipped, since it runs only through call.
    if (keyword == "SUB") {
        // A definition met in passing is skipped.
        const Label* end = FindAfter(key, "ENDSUB");
        if (!end)
            return Fail(name + " without " + Name(key, "endsub"));
        cursor_ = end->next;
        return true;
    }
    if (keyword == "ENDSUB" || keyword == "RETURN") {
        if (!words_.OWordValues(values_, 1))
            return false;
        // Calls made by M98 return only with M99, so endsub and return need an O-word call on top
        // of the stack.
        if (calls_.empty() || calls_.back().fanuc)
            return Fail(name + " outside a subroutine called with " + Name(key, "call"));
        // A returned value goes to the globals _value and _value_returned; the latter is reset to
        // 0 at each call.
        if (!values_.empty()) {
            words_.SetGlobal("_value", values_[0]);
            words_.SetGlobal("_value_returned", 1.0);
        }
        return Return();
    }
    if (keyword == "CALL") {
        // Up to 30 arguments, which EnterCall places in #1 to #30.
        if (!words_.OWordValues(values_, 30))
            return false;
        const Label* sub = FindDefinition(key, "SUB");
        if (!sub)
            return Fail(name + ": no " + Name(key, "sub") + " in this file");
        // The depth is checked before anything changes, so a refused call leaves the stacks as
        // they were.
        if (calls_.size() >= static_cast<std::size_t>(options_.maxCallDepth))
            return Fail(Format("%s: calls nested more than %d deep (a subroutine calling "
                               "itself without end?)",
                               name.c_str(), options_.maxCallDepth));
        // back is the line after the call, and loopBase is the caller's loop count, which Return
        // cuts loops_ back to.
        calls_.push_back(Call{cursor_, sub->next, loops_.size(), false, 1});
        words_.EnterCall(values_);
        words_.SetGlobal("_value_returned", 0.0);
        cursor_ = sub->next;
        return true;
    }
    if (keyword == "IF") {
        bool value = false;
        if (!Condition(name, value))
            return false;
        // A true condition runs on into the next line; a false one jumps.
        return value || JumpToBranch(key, name);
    }
    if (keyword == "ELSEIF" || keyword == "ELSE") {
        // The cursor was sent here by a false if or elseif: else runs its body, and elseif tests
        // its own condition.
        if (testing) {
            if (keyword == "ELSE")
                return words_.OWordValues(values_, 0);
            bool value = false;
            if (!Condition(name, value))
                return false;
            return value || JumpToBranch(key, name);
        }
        // The branch before it ran: on past endif.
        const Label* end = FindAfter(key, "ENDIF");
        if (!end)
            return Fail(name + " without " + Name(key, "endif"));
        cursor_ = end->next;
        return true;
    }
    if (keyword == "ENDIF")
        return words_.OWordValues(values_, 0);
    if (keyword == "WHILE" || keyword == "DOWHILE") {
        bool value = false;
        if (!Condition(name, value))
            return false;
        // Whether a while closes a do is decided by the index, not by the line's text.
        const Label* here = LabelAt(line_.offset);
        if (here && here->keyword == "DOWHILE") {
            if (!inThisLoop)
                return Fail(name + " closes a do loop that is not running");
            // A true condition goes back to the line after do, so the do line is not run again and
            // pushes no second loop. A false one ends the loop and runs on.
            if (value)
                cursor_ = loops_.back().body;
            else
                loops_.pop_back();
            return true;
        }
        // `again` means this while is already the innermost loop, reached back from its endwhile
        // or from a continue.
        const bool again = inThisLoop && loops_.back().head.offset == line_.offset;
        // A true first test pushes the loop, and later true tests leave the stack as it is.
        // Example: in while [#1 LT 3] with #1 counted up from 0 in the body, the body runs three
        // times, then the loop is popped and the cursor jumps past endwhile.
        if (value)
            return again || PushLoop(name, key, 0);
        if (again)
            loops_.pop_back();
        const Label* end = FindAfter(key, "ENDWHILE");
        if (!end)
            return Fail(name + " without " + Name(key, "endwhile"));
        cursor_ = end->next;
        return true;
    }
    if (keyword == "ENDWHILE") {
        if (!words_.OWordValues(values_, 0))
            return false;
        if (!inThisLoop)
            return Fail(name + " without " + Name(key, "while") + " before it");
        // Back onto the while line itself, which tests again.
        cursor_ = loops_.back().head;
        return true;
    }
    if (keyword == "DO")
        return words_.OWordValues(values_, 0) && PushLoop(name, key, 0);
    if (keyword == "REPEAT") {
        if (!words_.OWordValues(values_, 1))
            return false;
        if (values_.empty())
            return Fail(name + " needs a count in [ ]");
        // The count is floored: [2.7] runs twice, and anything under 1 skips past endrepeat
        // without pushing a loop.
        const double count = std::floor(values_[0]);
        if (count >= 1)
            return PushLoop(name, key, count);
        const Label* end = FindAfter(key, "ENDREPEAT");
        if (!end)
            return Fail(name + " without " + Name(key, "endrepeat"));
        cursor_ = end->next;
        return true;
    }
    if (keyword == "ENDREPEAT") {
        if (!words_.OWordValues(values_, 0))
            return false;
        if (!inThisLoop)
            return Fail(name + " without " + Name(key, "repeat") + " before it");
        // repeat [3] stores 3. endrepeat counts it down to 2 and to 1, jumping back each time, and
        // pops at 0, so the body runs three times.
        if (--loops_.back().remaining >= 1) {
            cursor_ = loops_.back().body;
            return true;
        }
        loops_.pop_back();
        return true;
    }
    if (keyword == "BREAK" || keyword == "CONTINUE") {
        if (!words_.OWordValues(values_, 0))
            return false;
        // Searches from the innermost loop down to the current call's loopBase for this key, so
        // break and continue never reach a caller's loop.
        std::size_t i = loops_.size();
        while (i > loopBase && loops_[i - 1].key != key)
            --i;
        if (i == loopBase)
            return Fail(name + " outside a loop labelled " + Name(key, ""));
        // The first loop end with this key after this line.
        const Label* end = FindAfter(key, kLoopEnds);
        if (!end)
            return Fail(name + ": the loop has no end");
        if (keyword == "BREAK") {
            // Drops this loop and every loop inside it, then leaves past the end.
            loops_.resize(i - 1);
            cursor_ = end->next;
        } else {
            // The loop's end decides whether it goes round again.
            loops_.resize(i);
            // Keeps this loop but drops the inner ones. Landing on the end line makes endwhile
            // retest, a do-while test its condition, and endrepeat count down.
            cursor_ = end->at;
        }
        return true;
    }
    // keyword here is the letter run OWordHead read when no known keyword begins it.
    return Fail(name + ": unknown O-word keyword '" + keyword + "'");
}

bool Program::Return() {
    // Copied before pop_back, which destroys the element.
    const Call call = calls_.back();
    calls_.pop_back();
    // Loops left open by a return from inside a loop are dropped with the call.
    loops_.resize(call.loopBase);
    // Only O-word calls saved parameters with EnterCall, so only they restore them.
    if (!call.fanuc)
        words_.LeaveCall();
    cursor_ = call.back;
    return true;
}

// M98 P<program> [L<count>]: runs O<program> of this file L times (once
// without L). A P of more than four digits without L carries the count in
// its leading digits (P30012 runs O12 three times), as Fanuc writes it.
bool Program::CallSubprogram(const Block& block) {
    if (!block.Has('P'))
        return Fail("M98 without P (the subprogram's number)");
    const double p = block.Value('P');
    // P must be a whole number from 0 to 999999999, which keeps the conversion to long long in
    // range.
    if (p < 0 || p != std::floor(p) || p > 999999999)
        return Fail(Format("M98 P%g: P must be a subprogram number", p));
    double count = 1;
    if (block.Has('L')) {
        count = block.Value('L');
        if (count < 0 || count != std::floor(count))
            return Fail(Format("M98 L%g: L must be a whole count", count));
    }
    long long number = static_cast<long long>(p);
    // Keys drop leading zeros, so P12 finds a line written O0012.
    const Label* head = FindDefinition(std::to_string(number), "");
    // The split is tried only when P as written names no program: with O30012 in the file, P30012
    // calls it once. Giving L turns the split off.
    if (!head && !block.Has('L') && number > 9999) {
        count = static_cast<double>(number / 10000);
        number %= 10000;
        head = FindDefinition(std::to_string(number), "");
    }
    if (!head)
        return Fail(Format("M98 P%lld: no O%lld in this file", number, number));
    // L0 still needs the program to exist but runs nothing.
    if (count < 1)
        return true;
    if (calls_.size() >= static_cast<std::size_t>(options_.maxCallDepth))
        return Fail(Format("M98 P%lld: calls nested more than %d deep (a subprogram calling "
                           "itself without end?)",
                           number, options_.maxCallDepth));
    // M98 calls pass no arguments and leave parameters alone; repeats holds the count, and start
    // is the line to run again.
    calls_.push_back(Call{cursor_, head->next, loops_.size(), true, count});
    cursor_ = head->next;
    return true;
}

bool Program::ReturnFromSubprogram() {
    if (calls_.empty()) {
        // In a main program M99 starts it over; read once, the job ends here.
        job_.warnings.push_back(site_.Where() +
                                "M99 outside a subprogram: the job is read once and ends here");
        ended_ = true;
        return true;
    }
    Call& call = calls_.back();
    if (!call.fanuc)
        return Fail("M99 inside a subroutine called with an O-word (it ends with endsub)");
    // L3 stores 3. The first two M99s count down to 2 and 1 and restart at the subprogram's first
    // line, dropping its loops; the third returns.
    if (--call.repeats >= 1) {
        cursor_ = call.start;
        loops_.resize(call.loopBase);
        return true;
    }
    return Return();
}

} // namespace gcode
