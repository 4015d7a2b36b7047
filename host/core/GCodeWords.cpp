/*
 * Turns one line of G-code into words and values. Clean writes the line into line_ without
 * comments or spaces, in upper case, and sets pos_ to 0; OWordHead and OWordValues or ParseBlock
 * then read it from pos_. Values are read by recursive descent, from Value to Expression to Binary
 * to Operand and back to Value, each level passing on a depth that kMaxExpressionDepth caps. A
 * read that returns false while site_.error is still empty means no value was there, so the caller
 * words the message. Numbered parameters live in numbered_, and #1 to #30 are saved and restored
 * around O-word calls.
 */
#include "host/core/GCodeWords.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace gcode {

namespace {

// Depth grows on each nested Value, Expression, Binary and Operand, so deeply nested brackets fail
// here instead of exhausting the stack.
constexpr int kMaxExpressionDepth = 64;
constexpr std::size_t kCallArguments = 30; // #1 to #30

} // namespace

// numbered_ has kNumberedParameters entries from 0, and #0 is never read or set. locals_ starts
// with one entry for the main program.
WordReader::WordReader(Site& site) : site_(site), numbered_(kNumberedParameters, 0.0), locals_(1) {}

// Saves #1 to #30 and writes the arguments over the first ones; parameters past the last argument
// keep the caller's values. A new locals_ entry is pushed for the call.
void WordReader::EnterCall(const std::vector<double>& args) {
    savedArgs_.emplace_back(numbered_.begin() + 1, numbered_.begin() + 1 + kCallArguments);
    for (std::size_t i = 0; i < args.size() && i < kCallArguments; ++i)
        numbered_[i + 1] = args[i];
    locals_.emplace_back();
}

// Restores #1 to #30, so what the subroutine set there is lost, while its writes to #31 and up
// remain. Without a saved frame nothing happens.
void WordReader::LeaveCall() {
    if (savedArgs_.empty())
        return;
    std::copy(savedArgs_.back().begin(), savedArgs_.back().end(), numbered_.begin() + 1);
    savedArgs_.pop_back();
    locals_.pop_back();
}

// Expects line_ to start with 'O'. A name keeps its brackets and is lowered: "O<PROBE>CALL" gives
// key "<probe>". A number drops its leading zeros, so O0100 and O100 share key "100", and O000
// gives "0". With fail false, a bad head returns false without a message.
bool WordReader::OWordHead(std::string& label, std::string& keyword, bool fail) {
    pos_ = 1; // past 'O'
    label.clear();
    if (Peek() == '<') {
        const std::size_t close = line_.find('>', pos_);
        if (close == std::string::npos || close == pos_ + 1)
            return fail && Fail("O-word with an unreadable name: o<name> needs a name and '>'");
        label = line_.substr(pos_, close + 1 - pos_);
        for (char& c : label)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        pos_ = close + 1;
    } else {
        while (Peek() == '0')
            ++pos_;
        while (std::isdigit(static_cast<unsigned char>(Peek())))
            label += line_[pos_++];
        if (label.empty() && pos_ > 1)
            label = "0";
        if (label.empty())
            return fail && Fail("O-word without a number or <name>");
        // Nine digits at most, so every key fits in M98's P range.
        if (label.size() > 9)
            return fail && Fail("O-word number O" + label + " is too long");
    }
    // Spaces are gone: in "O1CALLG0" the keyword is the longest known one that
    // the letters start with.
    static const char* const kKeywords[] = {"ENDREPEAT", "CONTINUE", "ENDWHILE", "ENDSUB", "ELSEIF",
                                            "REPEAT",    "RETURN",   "BREAK",    "ENDIF",  "WHILE",
                                            "CALL",      "ELSE",     "SUB",      "DO",     "IF"};
    // The list puts each keyword before any shorter one it begins with, so "ELSEIF[#1]" matches
    // ELSEIF, not ELSE. pos_ is set right after the match, leaving the rest for OWordValues. With
    // no match the whole letter run is kept as the keyword.
    const std::size_t start = pos_;
    keyword = Letters();
    for (const char* known : kKeywords) {
        const std::size_t n = std::strlen(known);
        if (keyword.compare(0, n, known) == 0) {
            keyword.resize(n);
            pos_ = start + n;
            break;
        }
    }
    return true;
}

// Reads bracketed expressions back to back: "[1][#2*2]" gives two values. `most` caps them (0
// forbids any), and any other character left on the line is a fault.
bool WordReader::OWordValues(std::vector<double>& values, std::size_t most) {
    values.clear();
    while (Peek() == '[') {
        if (values.size() == most)
            return Fail(Format("more than %zu values in [ ] after the O-word", most));
        double v = 0;
        if (!Expression(v, 1))
            return false;
        values.push_back(v);
    }
    if (pos_ < line_.size())
        return Fail(Format("unexpected '%c' after the O-word; values go in [ ]", Peek()));
    return true;
}

// Drops comments and spaces and folds the case. A '/' first on the line
// deletes the block: the line is left empty.
bool WordReader::Clean(const char* text, std::size_t length) {
    line_.clear();
    pos_ = 0;
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // Returns true with line_ already empty, so Step skips the block.
    if (i < length && text[i] == '/')
        return true;
    // Written in place and cut to size at the end: lines come by the hundred thousand.
    line_.resize(length - i);
    std::size_t out = 0;
    for (; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '(') {
            // Parentheses inside a comment nest: "(flat end mill (1/8))" is one comment.
            int depth = 0;
            for (; i < length; ++i) {
                // Counts '(' up and ')' down; the loop stops with i on the closing ')', which the
                // outer loop then steps past. Characters inside a comment are not checked.
                depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
                if (depth == 0)
                    break;
            }
            if (depth != 0)
                return Fail("comment not closed: '(' without ')'");
        } else if (c == ';') {
            // A ';' ends the line: the rest is comment.
            break;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            // Blanks are dropped anywhere, even inside a word or number: "G 0 1" becomes "G01".
            continue;
        } else if (c < 0x20 || c >= 0x7F) {
            // Control and non-ASCII bytes are refused only outside comments.
            return Fail(Format("unexpected character (code 0x%02X)", c));
        } else {
            line_[out++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
    }
    line_.resize(out);
    return true;
}

// Consumes the run of letters at pos_; an empty string means pos_ did not move.
std::string WordReader::Letters() {
    std::string s;
    while (pos_ < line_.size() && std::isalpha(static_cast<unsigned char>(line_[pos_])))
        s += line_[pos_++];
    return s;
}

// InRange decides; `what` names the value in the message.
bool WordReader::CheckRange(double v, const char* what) {
    return InRange(v) || Fail(Format("%s out of range", what));
}

// Reads an optional sign, then digits and one optional point with more digits, needing one digit
// in all: "-.5" and "3." are read. A lone "-" or "." rewinds pos_ and returns false with no
// message, so the caller can try something else or word the fault. A second point, as in "1.2.",
// is a fault.
bool WordReader::Number(double& v) {
    const std::size_t start = pos_;
    if (Peek() == '+' || Peek() == '-')
        ++pos_;
    std::size_t digits = 0;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) {
        ++pos_;
        ++digits;
    }
    if (Peek() == '.') {
        ++pos_;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
            ++pos_;
            ++digits;
        }
    }
    if (digits == 0) {
        pos_ = start;
        return false;
    }
    if (Peek() == '.')
        return Fail(Format("malformed number '%s.'", line_.substr(start, pos_ - start).c_str()));
    // strtod on a copy of just this span: it would read exponents and hex further on.
    const std::size_t n = pos_ - start;
    // Spans under 64 bytes are copied to the stack, sparing an allocation per number. In "X1E3"
    // the value is 1, and 'E' is left for the caller.
    char small[64];
    if (n < sizeof small) {
        std::memcpy(small, line_.data() + start, n);
        small[n] = '\0';
        v = std::strtod(small, nullptr);
    } else {
        v = std::strtod(line_.substr(start, n).c_str(), nullptr);
    }
    return CheckRange(v, "number");
}

// Called at '<'. Clean already dropped spaces and raised the case, and the name is lowered here,
// so "#<Cut Depth>" is named "cutdepth". The name ends at the first '>'.
bool WordReader::ParameterName(std::string& name) {
    // At '<': the name runs to '>'; the case was folded and spaces dropped.
    ++pos_;
    const std::size_t close = line_.find('>', pos_);
    if (close == std::string::npos)
        return Fail("parameter name not closed: '<' without '>'");
    name = line_.substr(pos_, close - pos_);
    pos_ = close + 1;
    // Names ignore case; they are kept and shown in lower case.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.empty())
        return Fail("empty parameter name '#<>'");
    return true;
}

// At '#': the value of a numbered or named parameter.
bool WordReader::Parameter(double& v, int depth) {
    ++pos_;
    if (Peek() == '<') {
        std::string name;
        if (!ParameterName(name))
            return false;
        // A named parameter must be set before it is read.
        const auto& named = Named(name);
        const auto it = named.find(name);
        if (it == named.end())
            return Fail("parameter #<" + name + "> used before it was set");
        v = it->second;
        return true;
    }
    // The number is itself a value, so "##2" reads the parameter whose number is in #2, and
    // "#[#1+1]" works too. It must round to an integer from 1 to kNumberedParameters - 1 within
    // 1e-6.
    double index = 0;
    if (!Value(index, depth + 1))
        return false;
    const double rounded = std::nearbyint(index);
    if (std::fabs(index - rounded) > 1e-6 || rounded < 1 || rounded >= kNumberedParameters)
        return Fail(Format("parameter number #%g is not an integer from 1 to %d", index,
                           kNumberedParameters - 1));
    v = numbered_[static_cast<std::size_t>(rounded)];
    return true;
}

// Called after the name, with pos_ at its '['. Angles are in degrees, both in and out.
bool WordReader::Function(const std::string& name, double& v, int depth) {
    if (Peek() != '[')
        return Fail(name + " needs an argument in [ ]");
    double x = 0;
    if (!Expression(x, depth + 1))
        return false;
    const double toRad = kPi / 180.0;
    if (name == "ATAN") {
        // ATAN[y]/[x], in degrees over the full circle.
        if (Peek() != '/')
            return Fail("ATAN needs the form ATAN[y]/[x]");
        ++pos_;
        if (Peek() != '[')
            return Fail("ATAN needs the form ATAN[y]/[x]");
        // The first bracket was y, and the second is read into x. ATAN[1]/[-1] gives 135, the
        // quadrant taken from both signs.
        double y = x;
        if (!Expression(x, depth + 1))
            return false;
        v = std::atan2(y, x) / toRad;
    } else if (name == "ABS") {
        v = std::fabs(x);
    } else if (name == "ACOS" || name == "ASIN") {
        if (x < -1.0 || x > 1.0)
            return Fail(Format("%s of %g is undefined", name.c_str(), x));
        v = (name == "ACOS" ? std::acos(x) : std::asin(x)) / toRad;
    } else if (name == "COS") {
        v = std::cos(x * toRad);
    } else if (name == "SIN") {
        v = std::sin(x * toRad);
    } else if (name == "TAN") {
        v = std::tan(x * toRad);
    } else if (name == "EXP") {
        v = std::exp(x);
    } else if (name == "LN") {
        if (x <= 0)
            return Fail(Format("LN of %g is undefined", x));
        v = std::log(x);
    } else if (name == "SQRT") {
        if (x < 0)
            return Fail(Format("SQRT of %g is undefined", x));
        v = std::sqrt(x);
    } else if (name == "FIX") {
        // FIX rounds down and FUP rounds up, also for negatives: FIX[-1.5] is -2 and FUP[-1.5] is
        // -1.
        v = std::floor(x);
    } else if (name == "FUP") {
        v = std::ceil(x);
    } else if (name == "ROUND") {
        // std::round takes halves away from zero: ROUND[2.5] is 3 and ROUND[-2.5] is -3.
        v = std::round(x);
    } else {
        return Fail("unknown function " + name);
    }
    return CheckRange(v, "expression value");
}

// A real value: a number, a bracketed expression, a parameter or a function.
bool WordReader::Value(double& v, int depth) {
    if (depth > kMaxExpressionDepth)
        return Fail("expression nested too deeply");
    const char c = Peek();
    if (c == '[')
        return Expression(v, depth);
    if (c == '#')
        return Parameter(v, depth);
    if (std::isalpha(static_cast<unsigned char>(c))) {
        const std::size_t start = pos_;
        const std::string name = Letters();
        static const char* const kFunctions[] = {"ABS", "ACOS", "ASIN", "ATAN", "COS",
                                                 "EXP", "FIX",  "FUP",  "LN",   "ROUND",
                                                 "SIN", "SQRT", "TAN"};
        for (const char* f : kFunctions)
            if (name == f)
                return Function(name, v, depth);
        // Letters that name no function are left unread and give false without a message, for the
        // caller to handle.
        pos_ = start;
        return false;
    }
    // A sign before '[' or '#' negates the value after it, as in "-#3" or "-[#1*2]"; before digits
    // the sign is left to Number.
    if ((c == '+' || c == '-') && pos_ + 1 < line_.size() &&
        (line_[pos_ + 1] == '[' || line_[pos_ + 1] == '#')) {
        ++pos_;
        if (!Value(v, depth + 1))
            return false;
        if (c == '-')
            v = -v;
        return true;
    }
    return Number(v);
}

// Called at '['; reads a whole expression from the lowest precedence, then needs ']'.
bool WordReader::Expression(double& v, int depth) {
    if (depth > kMaxExpressionDepth)
        return Fail("expression nested too deeply");
    ++pos_; // '['
    if (!Binary(v, 0, depth))
        return false;
    // A character left there is named; with none, the bracket was never closed.
    if (Peek() != ']')
        return Fail(Peek() ? Format("unexpected '%c' in expression", Peek())
                           : std::string("expression not closed: '[' without ']'"));
    ++pos_;
    return CheckRange(v, "expression value");
}

// Tries a value first. A failure with a message is passed on. One without a message may be a sign
// before something Value takes without a sign: "-SIN[30]" gives -0.5 and "--2" gives 2.
bool WordReader::Operand(double& v, int depth) {
    if (Value(v, depth + 1))
        return true;
    if (!site_.error.empty())
        return false;
    if (Peek() == '-' || Peek() == '+') {
        const char sign = line_[pos_++];
        if (!Operand(v, depth + 1))
            return false;
        if (sign == '-')
            v = -v;
        return true;
    }
    return Fail(Peek() ? Format("unexpected '%c' in expression", Peek())
                       : std::string("expression not closed: '[' without ']'"));
}

// Precedence climbing: ** is 4, * / MOD 3, + - 2, the comparisons 1, and AND OR XOR 0. The right
// side is read one level higher, so every operator groups to the left: 1+2*3 gives 7, and 2**3**2
// gives (2**3)**2 = 64.
bool WordReader::Binary(double& v, int minPrecedence, int depth) {
    if (depth > kMaxExpressionDepth)
        return Fail("expression nested too deeply");
    if (!Operand(v, depth))
        return false;
    for (;;) {
        const std::size_t start = pos_;
        std::string op;
        int precedence = -1;
        const char c = Peek();
        if (c == '*' && pos_ + 1 < line_.size() && line_[pos_ + 1] == '*') {
            op = "**";
            pos_ += 2;
            precedence = 4;
        } else if (c == '*' || c == '/') {
            op = std::string(1, c);
            ++pos_;
            precedence = 3;
        } else if (c == '+' || c == '-') {
            op = std::string(1, c);
            ++pos_;
            precedence = 2;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            op = Letters();
            if (op == "MOD")
                precedence = 3;
            else if (op == "EQ" || op == "NE" || op == "GT" || op == "GE" || op == "LT" ||
                     op == "LE")
                precedence = 1;
            else if (op == "AND" || op == "OR" || op == "XOR")
                precedence = 0;
            else
                return Fail("unknown operator " + op);
        } else {
            return true; // ']' or the end: the caller checks
        }
        if (precedence < minPrecedence) {
            // An operator of lower precedence is put back for the caller at its level.
            pos_ = start;
            return true;
        }
        double rhs = 0;
        if (!Binary(rhs, precedence + 1, depth + 1))
            return false;
        if (op == "**") {
            v = std::pow(v, rhs);
        } else if (op == "*") {
            v *= rhs;
        } else if (op == "/" || op == "MOD") {
            if (rhs == 0)
                return Fail("division by zero in expression");
            // MOD takes the sign of the divisor: -7 MOD 3 is -7 - 3*floor(-2.33) = 2.
            v = op == "/" ? v / rhs : v - rhs * std::floor(v / rhs);
        } else if (op == "+") {
            v += rhs;
        } else if (op == "-") {
            v -= rhs;
        } else if (op == "EQ") {
            // Comparisons and logic give 1 or 0; XOR is true when exactly one side is non-zero.
            v = v == rhs;
        } else if (op == "NE") {
            v = v != rhs;
        } else if (op == "GT") {
            v = v > rhs;
        } else if (op == "GE") {
            v = v >= rhs;
        } else if (op == "LT") {
            v = v < rhs;
        } else if (op == "LE") {
            v = v <= rhs;
        } else if (op == "AND") {
            v = (v != 0) && (rhs != 0);
        } else if (op == "OR") {
            v = (v != 0) || (rhs != 0);
        } else {
            v = (v != 0) != (rhs != 0);
        }
        // Every intermediate result is range-checked, not only the final one.
        if (!CheckRange(v, "expression value"))
            return false;
    }
}

// Reads the words of an ordinary block into `block`. Parameter settings are gathered and applied
// only after the whole line, so every value on the line sees the parameters as they were before
// it: with #1 = 0, "#1=2 X#1" gives X0. Of two settings of one parameter, the later wins.
bool WordReader::ParseBlock(Block& block) {
    numberedSets_.clear();
    namedSets_.clear();
    while (pos_ < line_.size()) {
        const char c = line_[pos_];
        if (c == '#') {
            // A parameter setting: #12=value or #<name>=value.
            ++pos_;
            std::string name;
            double index = 0;
            // A number may itself be an expression, as in "#[#5+1]=3".
            if (Peek() == '<') {
                if (!ParameterName(name))
                    return false;
            } else if (!Value(index, 1)) {
                // Value failing without a message means nothing value-like followed '#'.
                return site_.error.empty() ? Fail("'#' without a parameter number or name") : false;
            }
            if (Peek() != '=')
                return Fail("a parameter setting needs '='");
            ++pos_;
            double v = 0;
            if (!Value(v, 1))
                return site_.error.empty() ? Fail("a parameter setting needs a value after '='")
                                           : false;
            if (name.empty()) {
                const double rounded = std::nearbyint(index);
                if (std::fabs(index - rounded) > 1e-6 || rounded < 1 ||
                    rounded >= kNumberedParameters)
                    return Fail(Format("parameter number #%g is not an integer from 1 to %d", index,
                                       kNumberedParameters - 1));
                numberedSets_.emplace_back(static_cast<int>(rounded), v);
            } else {
                namedSets_.emplace_back(name, v);
            }
            block.any = true;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return Fail(Format("unexpected '%c' where a word should start", c));
        ++pos_;
        // An O-word is valid only at the line's start, where Step sends it to RunOWord.
        if (c == 'O')
            return Fail("O-word in the middle of a block: an O-word starts its line");
        if (c == 'B' || c == 'C' || c == 'U' || c == 'V' || c == 'W')
            return Fail(Format("the %c axis is not supported (only X, Y, Z and A)", c));
        // Only these letters are taken as words; E, for one, is refused here.
        if (!std::strchr("ADFGHIJKLMNPQRSTXYZ", c))
            return Fail(Format("unknown word '%c'", c));
        double v = 0;
        if (!Value(v, 1))
            return site_.error.empty() ? Fail(Format("%c word without a value", c)) : false;
        if (!CheckRange(v, "value"))
            return false;
        block.any = true;
        if (c == 'G') {
            // G codes are kept as ten times their value: G1 is 10, G59.1 is 591 and G80 is 800. A
            // second decimal, as in G1.25, is malformed.
            const double code = v * 10.0;
            const double rounded = std::nearbyint(code);
            if (v < 0 || std::fabs(code - rounded) > 1e-6)
                return Fail(Format("malformed G code G%g", v));
            // Checked before the int conversion: G1000 and up are refused.
            if (v >= 1000)
                return Fail(Format("unsupported G code G%.10g", v));
            const int code10 = static_cast<int>(rounded);
            const int group = GGroup(code10);
            if (group < 0)
                return Fail("unsupported G code " + CodeName('G', code10));
            // Two codes of one modal group clash, and so do two non-modal ones (group 0); G80 on
            // either side is let through.
            for (int other : block.g)
                // G80 beside a motion code only cancels the cycle first, as in the
                // safety line "G0 G17 G40 G49 G80 G90" that many post-processors write.
                if (GGroup(other) == group && other != 800 && code10 != 800)
                    return Fail(CodeName('G', other) + " and " + CodeName('G', code10) +
                                (group > 0 ? " in one block (same modal group)"
                                           : " in one block (both non-modal)"));
            if (block.g.count == Codes::kCapacity)
                return Fail("too many G codes in one block");
            block.g.code[block.g.count++] = code10;
        } else if (c == 'M') {
            // M codes must be whole numbers from 0 to 999.
            const double rounded = std::nearbyint(v);
            if (v < 0 || std::fabs(v - rounded) > 1e-6)
                return Fail(Format("malformed M code M%g", v));
            if (v >= 1000)
                return Fail(Format("unsupported M code M%.10g", v));
            const int code = static_cast<int>(rounded);
            if (block.m.count == Codes::kCapacity)
                return Fail("too many M codes in one block");
            block.m.code[block.m.count++] = code;
        } else if (c == 'N') {
            // Line numbers, also fractional, are only labels.
        } else {
            // Other letters are stored by their position from 'A'; a second word with the same
            // letter is a fault.
            if (block.Has(c))
                return Fail(Format("two %c words in one block", c));
            block.has[c - 'A'] = true;
            block.value[c - 'A'] = v;
        }
    }
    // Settings take effect once the whole line has been read.
    for (const auto& s : numberedSets_)
        numbered_[static_cast<std::size_t>(s.first)] = s.second;
    for (const auto& s : namedSets_)
        Named(s.first)[s.first] = s.second;
    return true;
}

} // namespace gcode
