#include "host/core/GCodeReader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPi = 3.14159265358979323846;
// No word value, expression result or position beyond this: records are floats
// and no machine travels a kilometre.
constexpr double kMaxMagnitude = 1e9;
constexpr int kMaxExpressionDepth = 64;
constexpr int kNumberedParameters = 5603; // #1 to #5602
// Peck and chip-break cycles back off this far above the last depth before the
// next peck: 0.010 inch or 0.254 mm.
constexpr double kPeckClearanceInch = 0.010;

enum Motion {
    kNone = -1,
    kRapid = 0,
    kFeed = 10,
    kClockwise = 20,
    kCounterCw = 30,
    kChipBreak = 730,
    kDrill = 810,
    kDrillDwell = 820,
    kPeck = 830
};

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

std::string CodeName(char letter, int code10) {
    if (code10 % 10 == 0)
        return Format("%c%d", letter, code10 / 10);
    return Format("%c%d.%d", letter, code10 / 10, code10 % 10);
}

// The modal group of a supported G code (times ten), 0 for the non-modal
// dwell, -1 for a code the reader does not know.
int GGroup(int code10) {
    switch (code10) {
    case 0:
    case 10:
    case 20:
    case 30:
    case 730:
    case 800:
    case 810:
    case 820:
    case 830:
        return 1;
    case 40:
        return 0;
    case 170:
    case 180:
    case 190:
        return 2;
    case 900:
    case 910:
        return 3;
    case 901:
    case 911:
        return 4;
    case 940:
        return 5;
    case 200:
    case 210:
        return 6;
    case 400:
    case 410:
    case 420:
        return 7;
    case 430:
    case 490:
        return 8;
    case 980:
    case 990:
        return 10;
    case 540:
    case 550:
    case 560:
    case 570:
    case 580:
    case 590:
        return 12;
    case 610:
    case 611:
    case 640:
        return 13;
    default:
        return -1;
    }
}

bool MSupported(int code) {
    return (code >= 0 && code <= 9) || code == 30;
}

// A short list without heap use: blocks are read by the hundred thousand.
struct Codes {
    static constexpr int kCapacity = 16;
    int code[kCapacity];
    int count = 0;
    const int* begin() const { return code; }
    const int* end() const { return code + count; }
};

struct Block {
    bool has[26] = {};
    double value[26];
    Codes g; // codes times ten
    Codes m;
    bool any = false;

    bool Has(char c) const { return has[c - 'A']; }
    double Value(char c) const { return value[c - 'A']; }
    bool HasG(int code10) const { return std::find(g.begin(), g.end(), code10) != g.end(); }
    bool HasM(int code) const { return std::find(m.begin(), m.end(), code) != m.end(); }
};

class Reader {
public:
    Reader(const std::string& name, GCodeJob& job, const GCodeReadOptions& options)
        : name_(name), job_(job), options_(options), numbered_(kNumberedParameters, 0.0) {}

    // Reads one line; false on a fault, with the message in error().
    bool Line(const char* text, std::size_t length, int lineNumber);
    bool Ended() const { return ended_; }
    const std::string& Error() const { return error_; }

private:
    // Line scanning and values.
    bool Fail(const std::string& what);
    bool Clean(const char* text, std::size_t length);
    bool ParseBlock(Block& block);
    bool Value(double& v, int depth);
    bool Number(double& v);
    bool Expression(double& v, int depth);
    bool Binary(double& v, int minPrecedence, int depth);
    bool Operand(double& v, int depth);
    bool Function(const std::string& name, double& v, int depth);
    bool Parameter(double& v, int depth);
    bool ParameterName(std::string& name);
    bool CheckRange(double v, const char* what);
    char Peek() const { return pos_ < line_.size() ? line_[pos_] : '\0'; }
    std::string Letters();

    // Execution.
    bool Execute(const Block& block);
    double LengthFactor() const;
    double Tolerance() const { return job_.metric ? 0.0127 : 0.0005; }
    double RapidRate() const { return job_.metric ? kTarskRapidRateMetric : kTarskRapidRateInch; }
    bool Emit(std::uint32_t flags, const double end[4], const double* centre, int normalAxis,
              double feed);
    bool Straight(bool rapid, const double end[4]);
    bool Arc(const Block& block, const double end[4], double f);
    bool Cycle(const Block& block, double f);
    bool NeedFeed(const char* what);

    std::string name_;
    GCodeJob& job_;
    const GCodeReadOptions& options_;
    std::string error_;
    int lineNumber_ = 0;

    std::string line_; // the current line, upper case, without comments and spaces
    std::size_t pos_ = 0;
    bool percentSeen_ = false;
    bool ended_ = false;

    std::vector<double> numbered_;
    std::map<std::string, double> named_;
    std::vector<std::pair<int, double>> numberedSets_;
    std::vector<std::pair<std::string, double>> namedSets_;

    // Interpreter state; positions in job units.
    double pos_xyz_a_[4] = {0, 0, 0, 0};
    int plane_ = 170;
    bool unitKnown_ = false;
    bool unitMetric_ = true;
    bool absolute_ = true;
    bool arcAbsolute_ = false;
    bool retractToR_ = false;
    int motion_ = kNone;
    double feed_ = 0.0;
    int selectedTool_ = 0;
    int tool_ = 0;
    bool toolChanged_ = false;
    bool compensationWarned_ = false;
    bool haveCycleR_ = false, haveCycleDepth_ = false, haveCycleQ_ = false;
    double cycleR_ = 0, cycleDepth_ = 0, cycleQ_ = 0;
};

bool Reader::Fail(const std::string& what) {
    error_ = Format("%s, line %d: ", name_.c_str(), lineNumber_) + what;
    return false;
}

// Drops comments and spaces and folds the case. A '/' first on the line
// deletes the block: the line is left empty.
bool Reader::Clean(const char* text, std::size_t length) {
    line_.clear();
    pos_ = 0;
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < length && text[i] == '/')
        return true;
    for (; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '(') {
            // Parentheses inside a comment nest: "(flat end mill (1/8))" is one comment.
            int depth = 0;
            for (; i < length; ++i) {
                depth += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
                if (depth == 0)
                    break;
            }
            if (depth != 0)
                return Fail("comment not closed: '(' without ')'");
        } else if (c == ';') {
            break;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            continue;
        } else if (c < 0x20 || c >= 0x7F) {
            return Fail(Format("unexpected character (code 0x%02X)", c));
        } else {
            line_ += static_cast<char>(std::toupper(c));
        }
    }
    return true;
}

std::string Reader::Letters() {
    std::string s;
    while (pos_ < line_.size() && std::isalpha(static_cast<unsigned char>(line_[pos_])))
        s += line_[pos_++];
    return s;
}

bool Reader::CheckRange(double v, const char* what) {
    if (!std::isfinite(v) || std::fabs(v) > kMaxMagnitude)
        return Fail(Format("%s out of range", what));
    return true;
}

bool Reader::Number(double& v) {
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

bool Reader::ParameterName(std::string& name) {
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
bool Reader::Parameter(double& v, int depth) {
    ++pos_;
    if (Peek() == '<') {
        std::string name;
        if (!ParameterName(name))
            return false;
        const auto it = named_.find(name);
        if (it == named_.end())
            return Fail("parameter #<" + name + "> used before it was set");
        v = it->second;
        return true;
    }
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

bool Reader::Function(const std::string& name, double& v, int depth) {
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
        v = std::floor(x);
    } else if (name == "FUP") {
        v = std::ceil(x);
    } else if (name == "ROUND") {
        v = std::round(x);
    } else {
        return Fail("unknown function " + name);
    }
    return CheckRange(v, "expression value");
}

// A real value: a number, a bracketed expression, a parameter or a function.
bool Reader::Value(double& v, int depth) {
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
        pos_ = start;
        return false;
    }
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

bool Reader::Expression(double& v, int depth) {
    if (depth > kMaxExpressionDepth)
        return Fail("expression nested too deeply");
    ++pos_; // '['
    if (!Binary(v, 0, depth))
        return false;
    if (Peek() != ']')
        return Fail(Peek() ? Format("unexpected '%c' in expression", Peek())
                           : std::string("expression not closed: '[' without ']'"));
    ++pos_;
    return CheckRange(v, "expression value");
}

bool Reader::Operand(double& v, int depth) {
    if (Value(v, depth + 1))
        return true;
    if (!error_.empty())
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

bool Reader::Binary(double& v, int minPrecedence, int depth) {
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
            v = op == "/" ? v / rhs : v - rhs * std::floor(v / rhs);
        } else if (op == "+") {
            v += rhs;
        } else if (op == "-") {
            v -= rhs;
        } else if (op == "EQ") {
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
        if (!CheckRange(v, "expression value"))
            return false;
    }
}

bool Reader::ParseBlock(Block& block) {
    numberedSets_.clear();
    namedSets_.clear();
    while (pos_ < line_.size()) {
        const char c = line_[pos_];
        if (c == '#') {
            // A parameter setting: #12=value or #<name>=value.
            ++pos_;
            std::string name;
            double index = 0;
            if (Peek() == '<') {
                if (!ParameterName(name))
                    return false;
            } else if (!Value(index, 1)) {
                return error_.empty() ? Fail("'#' without a parameter number or name") : false;
            }
            if (Peek() != '=')
                return Fail("a parameter setting needs '='");
            ++pos_;
            double v = 0;
            if (!Value(v, 1))
                return error_.empty() ? Fail("a parameter setting needs a value after '='") : false;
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
        if (c == 'O')
            return Fail("O-word subroutines and control flow are not supported");
        if (c == 'B' || c == 'C' || c == 'U' || c == 'V' || c == 'W')
            return Fail(Format("the %c axis is not supported (only X, Y, Z and A)", c));
        if (!std::strchr("ADFGHIJKLMNPQRSTXYZ", c))
            return Fail(Format("unknown word '%c'", c));
        double v = 0;
        if (!Value(v, 1))
            return error_.empty() ? Fail(Format("%c word without a value", c)) : false;
        if (!CheckRange(v, "value"))
            return false;
        block.any = true;
        if (c == 'G') {
            const double code = v * 10.0;
            const double rounded = std::nearbyint(code);
            if (v < 0 || std::fabs(code - rounded) > 1e-6)
                return Fail(Format("malformed G code G%g", v));
            if (v >= 1000)
                return Fail(Format("unsupported G code G%.10g", v));
            const int code10 = static_cast<int>(rounded);
            const int group = GGroup(code10);
            if (group < 0)
                return Fail("unsupported G code " + CodeName('G', code10));
            for (int other : block.g)
                // G80 beside a motion code only cancels the cycle first, as in the
                // safety line "G0 G17 G40 G49 G80 G90" that many post-processors write.
                if (group > 0 && GGroup(other) == group && other != 800 && code10 != 800)
                    return Fail(CodeName('G', other) + " and " + CodeName('G', code10) +
                                " in one block (same modal group)");
            if (block.g.count == Codes::kCapacity)
                return Fail("too many G codes in one block");
            block.g.code[block.g.count++] = code10;
        } else if (c == 'M') {
            const double rounded = std::nearbyint(v);
            if (v < 0 || std::fabs(v - rounded) > 1e-6)
                return Fail(Format("malformed M code M%g", v));
            if (v >= 1000)
                return Fail(Format("unsupported M code M%.10g", v));
            const int code = static_cast<int>(rounded);
            if (!MSupported(code))
                return Fail(Format("unsupported M code M%d", code));
            if (block.m.count == Codes::kCapacity)
                return Fail("too many M codes in one block");
            block.m.code[block.m.count++] = code;
        } else if (c == 'N') {
            // Line numbers, also fractional, are only labels.
        } else {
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
        named_[s.first] = s.second;
    return true;
}

double Reader::LengthFactor() const {
    if (!unitKnown_ || unitMetric_ == job_.metric)
        return 1.0;
    return unitMetric_ ? 1.0 / kMmPerInch : kMmPerInch;
}

bool Reader::Emit(std::uint32_t flags, const double end[4], const double* centre, int normalAxis,
                  double feed) {
    if (job_.records.size() >= options_.maxRecords)
        return Fail(Format("the job gives more than %zu motions", options_.maxRecords));
    for (int i = 0; i < 4; ++i)
        if (!CheckRange(end[i], "position"))
            return false;
    TarskExecRecord r{};
    r.flags = flags;
    r.x = static_cast<float>(end[0]);
    r.y = static_cast<float>(end[1]);
    r.z = static_cast<float>(end[2]);
    r.a = static_cast<float>(end[3]);
    if (centre) {
        r.cx = static_cast<float>(centre[0]);
        r.cy = static_cast<float>(centre[1]);
        r.cz = static_cast<float>(centre[2]);
        float* normal[3] = {&r.nx, &r.ny, &r.nz};
        *normal[normalAxis] = 1.0f;
    }
    r.fileLine = lineNumber_;
    r.interpLine = job_.blocks;
    r.feed = static_cast<float>(feed);
    r.tool = static_cast<std::uint32_t>(tool_);
    job_.records.push_back(r);
    std::copy(end, end + 4, pos_xyz_a_);
    return true;
}

bool Reader::NeedFeed(const char* what) {
    if (feed_ > 0)
        return true;
    return Fail(Format("%s with no feed rate: no F word before it", what));
}

bool Reader::Straight(bool rapid, const double end[4]) {
    if (rapid)
        return Emit(TarskExecRecord::kStraight | TarskExecRecord::kRapid, end, nullptr, 0,
                    RapidRate());
    return Emit(TarskExecRecord::kStraight, end, nullptr, 0, feed_);
}

// The plane's first and second axes and its normal, right-handed:
// G17 (X, Y; Z), G18 (Z, X; Y), G19 (Y, Z; X).
void PlaneAxes(int plane, int& u, int& v, int& w) {
    if (plane == 180) {
        u = 2, v = 0, w = 1;
    } else if (plane == 190) {
        u = 1, v = 2, w = 0;
    } else {
        u = 0, v = 1, w = 2;
    }
}

bool Reader::Arc(const Block& block, const double end[4], double f) {
    const bool ccw = motion_ == kCounterCw;
    const char* const code = ccw ? "G3" : "G2";
    int u, v, w;
    PlaneAxes(plane_, u, v, w);
    const char offsetLetter[3] = {'I', 'J', 'K'};
    const bool hasOffsets = block.Has(offsetLetter[u]) || block.Has(offsetLetter[v]);
    if (block.Has('P') && block.Value('P') != 1.0)
        return Fail(Format("%s with P%g: arcs of more than one turn are not supported", code,
                           block.Value('P')));
    const double* s = pos_xyz_a_;
    double centre[3] = {0, 0, 0};
    // Off the circle by more than this is a fault: 0.0005 inch (0.0127 mm), or a
    // thousandth of the radius on large arcs, but never more than ten times that.
    auto allowed = [&](double radius) {
        return std::min(std::max(Tolerance(), 0.001 * radius), 10 * Tolerance());
    };
    if (block.Has('R')) {
        if (hasOffsets)
            return Fail(Format("%s with both R and I/J/K", code));
        const double r = block.Value('R') * f;
        const double radius = std::fabs(r);
        if (radius < 1e-12)
            return Fail(Format("%s with radius R0", code));
        const double du = end[u] - s[u], dv = end[v] - s[v];
        const double chord = std::hypot(du, dv);
        if (chord < 1e-9)
            return Fail(Format("%s in R format ends where it starts; a full circle needs I, J "
                               "or K",
                               code));
        const double half = chord / 2;
        double h = 0;
        if (half > radius) {
            if (half - radius > allowed(radius))
                return Fail(Format("%s end point lies %.4f from the start, beyond the arc's "
                                   "diameter %.4f",
                                   code, chord, 2 * radius));
        } else {
            h = std::sqrt(radius * radius - half * half);
        }
        // Clockwise with a positive R: the centre lies right of the chord.
        const double side = (ccw ? -1.0 : 1.0) * (r > 0 ? 1.0 : -1.0);
        centre[u] = s[u] + du / 2 + side * h * (dv / chord);
        centre[v] = s[v] + dv / 2 + side * h * (-du / chord);
    } else if (hasOffsets) {
        const double iu = block.Has(offsetLetter[u]) ? block.Value(offsetLetter[u]) * f : 0.0;
        const double iv = block.Has(offsetLetter[v]) ? block.Value(offsetLetter[v]) * f : 0.0;
        centre[u] = arcAbsolute_ ? iu : s[u] + iu;
        centre[v] = arcAbsolute_ ? iv : s[v] + iv;
        const double r0 = std::hypot(s[u] - centre[u], s[v] - centre[v]);
        const double r1 = std::hypot(end[u] - centre[u], end[v] - centre[v]);
        if (r0 < 1e-9)
            return Fail(Format("%s with radius 0: its centre is its start point", code));
        if (std::fabs(r1 - r0) > allowed(r0))
            return Fail(Format("%s end point is not on the arc's circle: radius %.4f at the "
                               "start, %.4f at the end",
                               code, r0, r1));
    } else {
        return Fail(Format("%s without a centre: I, J, K or R needed", code));
    }
    if (!NeedFeed(code))
        return false;
    centre[w] = s[w];
    return Emit(ccw ? TarskExecRecord::kCounterClockwise : 0u, end, centre, w, feed_);
}

// Drilling cycles, expanded into the straight moves that run them. The drill
// goes down the plane's normal axis (Z in G17, Y in G18, X in G19).
bool Reader::Cycle(const Block& block, double f) {
    const char* const code = motion_ == kDrill        ? "G81"
                             : motion_ == kDrillDwell ? "G82"
                             : motion_ == kPeck       ? "G83"
                                                      : "G73";
    int u, v, w;
    PlaneAxes(plane_, u, v, w);
    const char axisLetter[3] = {'X', 'Y', 'Z'};
    const char depthLetter = axisLetter[w];
    if (block.Has('A'))
        return Fail(Format("A word in the canned cycle %s", code));
    if (block.Has('R')) {
        cycleR_ = block.Value('R') * f;
        haveCycleR_ = true;
    } else if (!haveCycleR_) {
        return Fail(Format("canned cycle %s without R (the retract plane)", code));
    }
    if (block.Has(depthLetter)) {
        cycleDepth_ = block.Value(depthLetter) * f;
        haveCycleDepth_ = true;
    } else if (!haveCycleDepth_) {
        return Fail(Format("canned cycle %s without %c (the depth)", code, depthLetter));
    }
    const bool pecks = motion_ == kPeck || motion_ == kChipBreak;
    if (pecks) {
        if (block.Has('Q')) {
            cycleQ_ = block.Value('Q') * f;
            haveCycleQ_ = true;
        }
        if (!haveCycleQ_ || cycleQ_ <= 0)
            return Fail(Format("canned cycle %s needs a positive Q (the peck depth)", code));
    }
    int repeats = 1;
    if (block.Has('L')) {
        const double l = block.Value('L');
        if (l < 1 || std::fabs(l - std::nearbyint(l)) > 1e-6)
            return Fail(Format("L%g is not a repeat count (a whole number from 1)", l));
        repeats = static_cast<int>(std::min(std::nearbyint(l), 1e9));
    }
    if (!NeedFeed(code))
        return false;

    double oldW = pos_xyz_a_[w];
    double r, bottom, a, b, stepA = 0, stepB = 0;
    if (absolute_) {
        r = cycleR_;
        bottom = cycleDepth_;
        a = block.Has(axisLetter[u]) ? block.Value(axisLetter[u]) * f : pos_xyz_a_[u];
        b = block.Has(axisLetter[v]) ? block.Value(axisLetter[v]) * f : pos_xyz_a_[v];
    } else {
        // Incremental: R from the starting level, the depth from R, and the hole
        // position steps by X and Y on every repeat.
        r = cycleR_ + oldW;
        bottom = r + cycleDepth_;
        stepA = block.Has(axisLetter[u]) ? block.Value(axisLetter[u]) * f : 0.0;
        stepB = block.Has(axisLetter[v]) ? block.Value(axisLetter[v]) * f : 0.0;
        a = pos_xyz_a_[u];
        b = pos_xyz_a_[v];
    }
    if (r < bottom)
        return Fail(Format("canned cycle %s: R %.4f lies below the depth %c %.4f", code, r,
                           depthLetter, bottom));
    double p[4];
    auto move = [&](bool rapid, double pa, double pb, double pw) {
        std::copy(pos_xyz_a_, pos_xyz_a_ + 4, p);
        p[u] = pa;
        p[v] = pb;
        p[w] = pw;
        return Straight(rapid, p);
    };
    if (oldW < r) {
        if (!move(true, pos_xyz_a_[u], pos_xyz_a_[v], r))
            return false;
        oldW = r;
    }
    const double clear = retractToR_ ? r : oldW;
    const double backOff = job_.metric ? kPeckClearanceInch * kMmPerInch : kPeckClearanceInch;
    for (int i = 0; i < repeats; ++i) {
        a += stepA;
        b += stepB;
        if (!move(true, a, b, oldW))
            return false;
        if (oldW != r && !move(true, a, b, r))
            return false;
        if (pecks) {
            for (double depth = r - cycleQ_; depth > bottom; depth -= cycleQ_) {
                if (!move(false, a, b, depth))
                    return false;
                if (motion_ == kPeck && !move(true, a, b, r))
                    return false;
                if (!move(true, a, b, depth + backOff))
                    return false;
                if (depth - cycleQ_ == depth) // no progress at this magnitude
                    break;
            }
        }
        if (!move(false, a, b, bottom) || !move(true, a, b, clear))
            return false;
        oldW = clear;
    }
    return true;
}

bool Reader::Execute(const Block& block) {
    // Units first: every length word of the block is read in them.
    if (block.HasG(200) || block.HasG(210)) {
        unitMetric_ = block.HasG(210);
        unitKnown_ = true;
        if (!job_.unitsDeclared) {
            job_.metric = unitMetric_;
            job_.unitsDeclared = true;
        }
    }
    const double f = LengthFactor();

    if (block.Has('F')) {
        if (block.Value('F') < 0)
            return Fail(Format("negative feed rate F%g", block.Value('F')));
        feed_ = block.Value('F') * f;
    }
    if (block.Has('T')) {
        const double t = block.Value('T');
        if (t < 0 || t > 255 || std::fabs(t - std::nearbyint(t)) > 1e-6)
            return Fail(Format("tool number T%g is not a whole number from 0 to 255", t));
        selectedTool_ = static_cast<int>(std::nearbyint(t));
        if (!toolChanged_)
            tool_ = selectedTool_;
    }
    if (block.HasM(6)) {
        tool_ = selectedTool_;
        toolChanged_ = true;
    }

    for (int g : block.g) {
        switch (g) {
        case 170:
        case 180:
        case 190:
            plane_ = g;
            break;
        case 410:
        case 420:
        case 430:
            if (!compensationWarned_) {
                compensationWarned_ = true;
                job_.warnings.push_back(
                    Format("%s, line %d: ", name_.c_str(), lineNumber_) + CodeName('G', g) +
                    ": cutter radius and tool length compensation are not applied; the "
                    "records follow the programmed path");
            }
            break;
        case 900:
            absolute_ = true;
            break;
        case 910:
            absolute_ = false;
            break;
        case 901:
            arcAbsolute_ = true;
            break;
        case 911:
            arcAbsolute_ = false;
            break;
        case 980:
            retractToR_ = false;
            break;
        case 990:
            retractToR_ = true;
            break;
        case 800:
            if (std::none_of(block.g.begin(), block.g.end(),
                             [](int other) { return other != 800 && GGroup(other) == 1; }))
                motion_ = kNone;
            break;
        case 0:
        case 10:
        case 20:
        case 30:
        case 730:
        case 810:
        case 820:
        case 830:
            motion_ = g;
            break;
        default:
            break; // dwell, offsets, path control, feed mode: nothing to record
        }
    }

    const bool axisWords = block.Has('X') || block.Has('Y') || block.Has('Z') || block.Has('A');
    double end[4];
    const char axes[4] = {'X', 'Y', 'Z', 'A'};
    for (int i = 0; i < 4; ++i) {
        const double scale = i < 3 ? f : 1.0; // A is in degrees
        if (!block.Has(axes[i]))
            end[i] = pos_xyz_a_[i];
        else if (absolute_)
            end[i] = block.Value(axes[i]) * scale;
        else
            end[i] = pos_xyz_a_[i] + block.Value(axes[i]) * scale;
    }

    bool ok = true;
    switch (motion_) {
    case kNone:
        if (axisWords)
            return Fail("axis words without a motion mode (G0, G1, G2, G3 or a canned cycle)");
        break;
    case kRapid:
        if (axisWords)
            ok = Straight(true, end);
        break;
    case kFeed:
        if (axisWords)
            ok = NeedFeed("G1") && Straight(false, end);
        break;
    case kClockwise:
    case kCounterCw:
        if (axisWords || block.Has('I') || block.Has('J') || block.Has('K') || block.Has('R'))
            ok = Arc(block, end, f);
        break;
    default:
        if (axisWords)
            ok = Cycle(block, f);
        break;
    }
    if (!ok)
        return false;
    if (block.HasM(2) || block.HasM(30))
        ended_ = true;
    return true;
}

bool Reader::Line(const char* text, std::size_t length, int lineNumber) {
    if (lineNumber < 0)
        return Fail(Format("more than %d lines", INT_MAX));
    lineNumber_ = lineNumber;
    job_.lines = lineNumber;
    if (ended_)
        return true;
    // A byte order mark, as some Windows editors write first in a file.
    if (lineNumber == 1 && length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        length -= 3;
    }
    if (length > options_.maxLineLength)
        return Fail(Format("line longer than %zu characters", options_.maxLineLength));
    if (!Clean(text, length))
        return false;
    if (line_.empty())
        return true;
    if (line_[0] == '%') {
        // A job may sit between two '%' lines; the second one ends it.
        if (percentSeen_)
            ended_ = true;
        percentSeen_ = true;
        return true;
    }
    Block block;
    if (!ParseBlock(block))
        return false;
    if (!block.any)
        return true;
    ++job_.blocks;
    return Execute(block);
}

// Feeds the lines of a buffer to the reader; a line ends at "\n", "\r\n" or a
// lone "\r". `carry` holds an unfinished line between calls.
class LineSplitter {
public:
    LineSplitter(Reader& reader, std::size_t maxLine) : reader_(reader), maxLine_(maxLine) {}

    bool Feed(const char* data, std::size_t size) {
        std::size_t i = 0;
        while (i < size) {
            if (skipLf_) {
                skipLf_ = false;
                if (data[i] == '\n') {
                    ++i;
                    continue;
                }
            }
            std::size_t end = i;
            while (end < size && data[end] != '\n' && data[end] != '\r')
                ++end;
            Append(data + i, end - i);
            if (end == size)
                return true;
            skipLf_ = data[end] == '\r';
            if (!Finish())
                return false;
            i = end + 1;
            if (reader_.Ended())
                return true;
        }
        return true;
    }

    bool End() { return pending_ ? Finish() : true; }

private:
    void Append(const char* p, std::size_t n) {
        pending_ = true;
        // Keep one character past the limit, so the reader sees the line is too long.
        const std::size_t room = maxLine_ + 1 - std::min(carry_.size(), maxLine_ + 1);
        carry_.append(p, std::min(n, room));
    }
    bool Finish() {
        if (lineNumber_ == INT_MAX)
            return reader_.Line("", 0, -1);
        const bool ok = reader_.Line(carry_.data(), carry_.size(), ++lineNumber_);
        carry_.clear();
        pending_ = false;
        return ok;
    }

    Reader& reader_;
    std::size_t maxLine_;
    std::string carry_;
    bool pending_ = false;
    bool skipLf_ = false;
    int lineNumber_ = 0;
};

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Finish(bool ok, const Reader& reader, GCodeJob& job, std::string& error) {
    if (ok)
        return true;
    error = reader.Error();
    job.records.clear();
    job.records.shrink_to_fit();
    return false;
}

} // namespace

bool ReadGCodeText(const std::string& text, const std::string& name, GCodeJob& job,
                   std::string& error, const GCodeReadOptions& options) {
    job = GCodeJob();
    error.clear();
    Reader reader(name, job, options);
    LineSplitter lines(reader, options.maxLineLength);
    const bool ok = lines.Feed(text.data(), text.size()) && (reader.Ended() || lines.End());
    return Finish(ok, reader, job, error);
}

bool ReadGCodeFile(const std::string& path, GCodeJob& job, std::string& error,
                   const GCodeReadOptions& options) {
    job = GCodeJob();
    error.clear();
    const std::string name = BaseName(path);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = name + ": cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    Reader reader(name, job, options);
    LineSplitter lines(reader, options.maxLineLength);
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
        if (n > 0 && !(ok = lines.Feed(buffer.data(), n)))
            break;
        if (reader.Ended() || n < buffer.size())
            break;
    }
    if (ok && std::ferror(file)) {
        error = name + ": cannot read " + path + ": " + std::strerror(errno);
        std::fclose(file);
        job = GCodeJob();
        return false;
    }
    std::fclose(file);
    if (ok && !reader.Ended())
        ok = lines.End();
    return Finish(ok, reader, job, error);
}
