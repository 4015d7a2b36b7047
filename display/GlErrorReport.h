// What the stock display tells the host log about OpenGL errors: once per
// frame it drains the error flags, and each kind of error is written once,
// so that a fault in every frame does not flood the log.
#pragma once

#include <set>
#include <string>

class GlErrorReport {
public:
    // The log line for an error code from glGetError, or "" when this kind
    // was told already (or the code is 0, no error).
    std::string Line(unsigned int code);
    // The name of an OpenGL error code ("GL_INVALID_ENUM"), or its number.
    static std::string Name(unsigned int code);

private:
    std::set<unsigned int> told_;
};
