// The first stage of the G-code reader: one line of text into a block of
// words. It drops comments and spaces, folds the case, evaluates bracketed
// expressions, functions and parameters, and applies parameter settings once
// the whole line has been read.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/core/GCodeBlock.h"

namespace gcode {

constexpr int kNumberedParameters = 5603; // #1 to #5602

class WordReader {
public:
    explicit WordReader(Site& site);

    // Takes one line of the file: false on a fault (an unclosed comment, a
    // control character). An empty line or a deleted block leaves Text() empty.
    bool Clean(const char* text, std::size_t length);
    // The cleaned line: upper case, without comments and spaces.
    const std::string& Text() const { return line_; }

    // Reads the cleaned line's words into `block` and applies its parameter
    // settings. False on a fault.
    bool ParseBlock(Block& block);

private:
    bool Fail(const std::string& what) { return site_.Fail(what); }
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

    Site& site_;
    std::string line_;
    std::size_t pos_ = 0;

    std::vector<double> numbered_;
    std::map<std::string, double> named_;
    std::vector<std::pair<int, double>> numberedSets_;
    std::vector<std::pair<std::string, double>> namedSets_;
};

} // namespace gcode
