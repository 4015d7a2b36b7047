// What the G-code reader's stages share: one parsed block (its words and its
// G and M codes), the table of known codes, and the place being read, which
// turns a fault into a message naming the file and the line.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

namespace gcode {

constexpr double kMmPerInch = 25.4;
constexpr double kPi = 3.14159265358979323846;
// No word value, expression result or position beyond this: records are floats
// and no machine travels a kilometre.
constexpr double kMaxMagnitude = 1e9;

inline bool InRange(double v) {
    return std::isfinite(v) && std::fabs(v) <= kMaxMagnitude;
}

// Motion modes, as G codes times ten.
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

// "G2", "G59.3", "M6": a code times ten as it is written.
std::string CodeName(char letter, int code10);

// The modal group of a known G code (times ten), 0 for the non-modal codes
// (G4, G10, G28, G30, G53, G92 and their variants), -1 for a code the reader
// does not know.
int GGroup(int code10);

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

// The file and line being read, and the first fault found.
struct Site {
    std::string name;
    int line = 0;
    std::string error;

    // "<name>, line N: "
    std::string Where() const;
    // Keeps "<name>, line N: <what>" as the error; always false.
    bool Fail(const std::string& what);
};

} // namespace gcode
