// kerfo-sim's account of the crash check: the "Findings:" section of the
// summary (per kind at most 20 groups, worst first, a line per tool on what
// drives its findings, a count per kind) and the JSON report of --report,
// which keeps every group for a script or CI job.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sim/FindingGroups.h"

struct FindingsContext {
    std::string job;     // the job's file name
    std::string unit;    // "mm" or "in"
    double gridStep = 0; // the depth grid's step: findings are as exact as it
    // The tool's text for a G-code number ("T1 \"1/8in ball\""); the number
    // alone when not set.
    std::function<std::string(int)> toolText;
    // Further members of the report's object (the comparison with a design),
    // as JSON text; empty for none.
    std::string extraMembers;
};

// Groups listed per kind in the summary; the rest are counted.
constexpr int kGroupsListed = 20;

// "  Plunge too fast at lines 12-40 (6 moves) (interpreter lines 10-38), T1:
// worst 1.2 mm deep at line 20, X.. Y.. Z..; down at ..."
std::string FindingGroupLine(const FindingGroup& group, const std::string& unit);
// "  T1 \"1/8in ball\": deepest cut 17.37 mm, flutes 12 mm; steepest plunge
// 6000 mm/min, plunge rate 1500 mm/min"
std::string ToolDriversLine(const ToolDrivers& drivers, const FindingsContext& context);
void PrintFindings(std::FILE* out, const FindingGroups& groups, const FindingsContext& context);
// False with the reason (the system's error) when the stream would not take it.
bool WriteFindingsJson(std::FILE* out, const FindingsContext& context, const FindingGroups& groups,
                       std::string& error);
// True when a reported finding would break a tool or the part (kinds 1 to
// 4): --strict then ends the run with exit code 3.
bool HasCrashFindings(const FindingGroups& groups);
