/*
 * Maps Resolution indices 0 to 3 to their names and back, comparing names byte by byte regardless
 * of case.
 */
#include "sim/headless/HeadlessText.h"

#include <algorithm>
#include <cctype>

namespace {

const char* const kResolutionNames[] = {"Low", "Med", "High", "Extreme"};

} // namespace

const char* ResolutionName(int index) {
    // Any index outside 0 to 3 gives "?".
    return index >= 0 && index < 4 ? kResolutionNames[index] : "?";
}

int ResolutionIndex(const std::string& name) {
    for (int i = 0; i < 4; ++i) {
        const std::string n = kResolutionNames[i];
        // Sizes are compared first, so std::equal never reads past the end of name.
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return i;
    }
    return -1;
}
