/*
 * Formats printf-style into a std::string: one pass into a 256-byte stack buffer, and a second
 * pass into a heap buffer of the exact size when the text did not fit.
 */
#include "geometry/TextFormat.h"

#include <cstdio>
#include <vector>

std::string FormatTextV(const char* format, va_list args) {
    char small[256];
    va_list again;
    // The first vsnprintf consumes args, so the second pass needs this copy.
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    if (length < 0) {
        va_end(again);
        return std::string();
    }
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(again);
        return std::string(small, static_cast<size_t>(length));
    }
    std::vector<char> big(static_cast<size_t>(length) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    va_end(again);
    return std::string(big.data(), static_cast<size_t>(length));
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}
