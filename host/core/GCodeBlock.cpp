/*
 * Shared helpers for the G-code reader: printf-style formatting into a string, the written name of
 * a code kept as ten times its number, the table mapping G codes to modal groups, and the error
 * text a Site keeps.
 */
#include "host/core/GCodeBlock.h"

#include <cstdarg>
#include <cstdio>

namespace gcode {

std::string Format(const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    // Output past 511 characters is cut off, since vsnprintf writes at most the buffer's size
    // including the terminator.
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

std::string CodeName(char letter, int code10) {
    // The last decimal digit is the code's fraction: 20 gives "G2", 593 gives "G59.3".
    if (code10 % 10 == 0)
        return Format("%c%d", letter, code10 / 10);
    return Format("%c%d.%d", letter, code10 / 10, code10 % 10);
}

// A code outside this switch, such as 50, returns -1.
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
    case 40:  // dwell
    case 100: // G10: offsets
    case 280:
    case 281:
    case 300:
    case 301:
    case 530:
    case 920:
    case 921:
    case 922:
    case 923:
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
    case 591:
    case 592:
    case 593:
        return 12;
    case 610:
    case 611:
    case 640:
        return 13;
    default:
        return -1;
    }
}

std::string Site::Where() const {
    return Format("%s, line %d: ", name.c_str(), line);
}

bool Site::Fail(const std::string& what) {
    error = Where() + what;
    return false;
}

} // namespace gcode
