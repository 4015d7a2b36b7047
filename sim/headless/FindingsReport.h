// kerfo-sim's account of the crash check: the "Findings:" section of the
// summary (one line per finding, then a count per kind) and the JSON report
// of --report, which a script or CI job reads instead of the text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "sim/CrashCheck.h"

struct FindingsContext {
    std::string job;     // the job's file name
    std::string unit;    // "mm" or "in"
    double gridStep = 0; // the depth grid's step: findings are as exact as it
};

// The headline figure of a finding and what it measures: the removed volume
// (rapid, no feed), the depth it went down (plunge), the material above the
// flutes (flutes); none for a missing tool.
double FindingAmount(const Finding& finding);
const char* FindingAmountName(FindingKind kind);

// "  Rapid into stock at line 12 (interpreter line 10), T1 at X.. Y.. Z..: ..."
std::string FindingSummaryLine(const Finding& finding, const std::string& unit);
void PrintFindings(std::FILE* out, const std::vector<Finding>& findings, const std::string& unit);
// False with the reason when the stream would not take it.
bool WriteFindingsJson(std::FILE* out, const FindingsContext& context,
                       const std::vector<Finding>& findings, std::string& error);
// True when a finding would break a tool or the part (kinds 1 to 4): --strict
// then ends the run with exit code 3.
bool HasCrashFindings(const std::vector<Finding>& findings);
