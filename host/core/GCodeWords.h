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

    // The head of a cleaned line that starts with 'O': its label ("100" for
    // o100 or O0100, "<name>" for o<name>) and its keyword in upper case
    // ("SUB", "CALL", "WHILE", ...; empty for a program number line). False
    // when the line has no readable label; a fault is set only when `fail`.
    bool OWordHead(std::string& label, std::string& keyword, bool fail);
    // After OWordHead: the bracketed expressions that follow the keyword
    // (call arguments, a condition, a count), at most `most` of them.
    bool OWordValues(std::vector<double>& values, std::size_t most);

    // A subroutine call: #1 to #30 take the arguments (those not given keep
    // their value) and named parameters without a leading '_' start empty;
    // LeaveCall puts both back as they were.
    void EnterCall(const std::vector<double>& args);
    void LeaveCall();
    void SetGlobal(const std::string& name, double v) { global_[name] = v; }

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

    // Named parameters: those starting with '_' are global, the others belong
    // to the main program or the subroutine call that set them.
    std::map<std::string, double>& Named(const std::string& name) {
        return name[0] == '_' ? global_ : locals_.back();
    }

    std::vector<double> numbered_;
    std::map<std::string, double> global_;
    std::vector<std::map<std::string, double>> locals_;
    std::vector<std::vector<double>> savedArgs_;
    std::vector<std::pair<int, double>> numberedSets_;
    std::vector<std::pair<std::string, double>> namedSets_;
};

} // namespace gcode
