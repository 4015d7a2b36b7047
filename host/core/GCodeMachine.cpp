// The stand-in machine's settings file, machine.ini:
//
//   [machine]
//   units = mm                 ; or inch: the unit of every length below
//   [offsets]                  ; work offsets in machine coordinates
//   G54 = X-250 Y-150 Z-80     ; any of G54 to G59.3; R turns the system about Z
//   [positions]                ; the stored G28 and G30 positions
//   G28 = X0 Y0 Z0
//   [limits]                   ; travel limits in machine coordinates: lowest highest
//   X = -500 0
//
// Lines starting with ';' or '#' are comments, names ignore case.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/core/GCodeBlock.h"
#include "host/core/GCodeReader.h"

namespace {

using gcode::Format;

// Strips leading and trailing white space; an all-space string becomes empty.
std::string Trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool Number(const std::string& text, double& v) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    // The whole text must be a number: '12mm' fails because strtod stops short, as do overflow,
    // caught through errno, and values InRange rejects.
    v = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && gcode::InRange(v);
}

// Maps the axis letters to the indices of the four-entry arrays; any other letter gives -1.
int AxisIndex(char c) {
    switch (c) {
    case 'X':
        return 0;
    case 'Y':
        return 1;
    case 'Z':
        return 2;
    case 'A':
        return 3;
    default:
        return -1;
    }
}

// "X-250 Y-150 Z-80" (R allowed when `rotation` is given): letters with numbers.
bool AxisWords(const std::string& text, double values[4], double* rotation, std::string& fault) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        const int axis = AxisIndex(letter);
        if (axis < 0 && !(letter == 'R' && rotation)) {
            fault = Format("'%c' is not an axis (X, Y, Z, A%s)", text[i], rotation ? ", R" : "");
            return false;
        }
        // A number runs to the next space or letter, so 'X-250Y-150' reads as two words just like
        // 'X-250 Y-150'.
        std::size_t j = ++i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) &&
               !std::isalpha(static_cast<unsigned char>(text[j])))
            ++j;
        double v = 0;
        if (!Number(text.substr(i, j - i), v)) {
            fault = Format("%c needs a number", letter);
            return false;
        }
        // Axes not named keep the values they had, and a letter named twice keeps its last number.
        if (axis < 0)
            *rotation = v;
        else
            values[axis] = v;
        i = j;
    }
    return true;
}

bool Setting(GCodeMachine& m, const std::string& section, const std::string& key,
             const std::string& value, std::string& fault) {
    // Section and key arrive upper-cased, so 'g59.1' under [offsets] matches 'G59.1'; the value is
    // only trimmed.
    if (section == "MACHINE" && key == "UNITS") {
        const std::string u = Upper(value);
        if (u != "MM" && u != "INCH") {
            fault = "units must be mm or inch";
            return false;
        }
        m.metric = u == "MM";
        return true;
    }
    if (section == "OFFSETS") {
        static const char* const kNames[GCodeMachine::kWorkSystems] = {
            "G54", "G55", "G56", "G57", "G58", "G59", "G59.1", "G59.2", "G59.3"};
        for (int s = 0; s < GCodeMachine::kWorkSystems; ++s)
            if (key == kNames[s])
                return AxisWords(value, m.workOffset[s], &m.workRotation[s], fault);
        fault = "offsets are named G54 to G59.3";
        return false;
    }
    if (section == "POSITIONS" && (key == "G28" || key == "G30"))
        return AxisWords(value, key == "G28" ? m.g28 : m.g30, nullptr, fault);
    if (section == "LIMITS" && key.size() == 1 && AxisIndex(key[0]) >= 0) {
        const int axis = AxisIndex(key[0]);
        const std::size_t space = value.find_first_of(" \t");
        double lo = 0, hi = 0;
        // The value splits at its first space or tab; equal numbers pass, but a lowest above the
        // highest fails.
        if (space == std::string::npos || !Number(Trim(value.substr(0, space)), lo) ||
            !Number(Trim(value.substr(space)), hi) || lo > hi) {
            fault = "a travel limit is two numbers, the lowest then the highest";
            return false;
        }
        m.hasLimit[axis] = true;
        m.limitMin[axis] = lo;
        m.limitMax[axis] = hi;
        return true;
    }
    fault = section.empty() ? "setting outside a section ([machine], [offsets], [positions] "
                              "or [limits])"
                            : "unknown setting '" + key + "' in [" + section + "]";
    return false;
}

} // namespace

bool ReadMachineSettings(const std::string& path, GCodeMachine& machine, std::string& error) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Opened in binary mode, so a '\r' before the newline stays in the line until Trim removes it.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = name + ": cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // Settings are read into a fresh GCodeMachine and copied out only when the whole file
    // succeeds, so a fault leaves the caller's machine as it was.
    GCodeMachine read;
    std::string section;
    char buffer[1024];
    int lineNumber = 0;
    bool ok = true;
    while (ok && std::fgets(buffer, sizeof buffer, file)) {
        ++lineNumber;
        std::string line = buffer;
        // A full buffer with no newline means the line did not fit in 1023 characters.
        if (line.size() == sizeof buffer - 1 && line.back() != '\n') {
            error = Format("%s, line %d: line too long", name.c_str(), lineNumber);
            ok = false;
            break;
        }
        // ';' or '#' anywhere ends the line, not only at its start.
        const std::size_t comment = line.find_first_of(";#");
        line = Trim(comment == std::string::npos ? line : line.substr(0, comment));
        if (line.empty())
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                error = Format("%s, line %d: section name without ']'", name.c_str(), lineNumber);
                ok = false;
                break;
            }
            section = Upper(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        const std::size_t equals = line.find('=');
        // This default fault stands when there is no '='; Setting replaces it with its own reason.
        std::string fault = "a setting is 'name = value'";
        if (equals == std::string::npos ||
            !Setting(read, section, Upper(Trim(line.substr(0, equals))),
                     Trim(line.substr(equals + 1)), fault)) {
            error = Format("%s, line %d: ", name.c_str(), lineNumber) + fault;
            ok = false;
        }
    }
    // fgets returning null also ends the loop on a read error, which ferror tells apart from end
    // of file.
    if (ok && std::ferror(file)) {
        error = name + ": cannot read " + path;
        ok = false;
    }
    std::fclose(file);
    if (ok)
        machine = read;
    return ok;
}
