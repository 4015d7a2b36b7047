#include "sim/headless/HeadlessText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

const char* const kResolutionNames[] = {"Low", "Med", "High", "Extreme"};

} // namespace

const char* ResolutionName(int index) {
    return index >= 0 && index < 4 ? kResolutionNames[index] : "?";
}

int ResolutionIndex(const std::string& name) {
    for (int i = 0; i < 4; ++i) {
        const std::string n = kResolutionNames[i];
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return i;
    }
    return -1;
}

std::string CutTimeLine(double minutes) {
    const double seconds = minutes * 60.0;
    // A job's time is far below this; anything else (not a number, no end)
    // shows as nothing rather than as a wrapped count.
    long long total = 0;
    if (std::isfinite(seconds) && seconds > 0.0 && seconds < 9.0e15)
        total = static_cast<long long>(seconds);
    const long long days = total / 86400;
    const int hours = static_cast<int>(total / 3600 % 24);
    const int mins = static_cast<int>(total / 60 % 60);
    const int secs = static_cast<int>(total % 60);
    char line[96];
    std::snprintf(line, sizeof line, "Cut Time: Days:%lld, hours: %02d, mins: %02d, secs: %02d",
                  days, hours, mins, secs);
    return line;
}
