/*
 * Turns glGetError codes into log lines and remembers each code already told, so repeats give an
 * empty line.
 */
#include "display/GlErrorReport.h"

#include <cstdio>

std::string GlErrorReport::Line(unsigned int code) {
    // insert's second member is false for a code already in told_.
    if (code == 0 || !told_.insert(code).second)
        return std::string();
    return "OpenGL error " + Name(code) + " in the stock display's frame.";
}

std::string GlErrorReport::Name(unsigned int code) {
    switch (code) {
    case 0x0500:
        return "GL_INVALID_ENUM";
    case 0x0501:
        return "GL_INVALID_VALUE";
    case 0x0502:
        return "GL_INVALID_OPERATION";
    case 0x0503:
        return "GL_STACK_OVERFLOW";
    case 0x0504:
        return "GL_STACK_UNDERFLOW";
    case 0x0505:
        return "GL_OUT_OF_MEMORY";
    case 0x0506:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default: {
        char text[16];
        // Unknown codes print in hex with at least four digits.
        std::snprintf(text, sizeof text, "0x%04X", code);
        return text;
    }
    }
}
