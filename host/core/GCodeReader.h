// The core's G-code reader: turns a job file into one execution record per
// motion, the way the host's interpreter runs it. The README lists what it
// accepts, warns about and refuses.
//
// Stages: GCodeWords (a line into a block of words, expressions and
// parameters), GCodeInterpreter with GCodeCoordinates and GCodeNonModal (modal
// state, coordinate systems, motion into records), GCodeCycles (drilling
// cycles), GCodeProgram (the order lines run in: O-word subroutines and
// control flow, M98 / M99 subprograms).
//
// Units: the job's unit is the first one it declares (G20 or G21); a job that
// declares none is metric, with a warning. Words given under the other unit are
// converted into the job's unit, so every record is in one unit.
//
// Coordinates: records are in the work coordinates of the system the job
// first moves in; moves in other systems, in machine coordinates (G53), or
// after G92 or G10 land where the machine would take the tool. The stand-in
// machine's offsets, stored positions and travel limits come from
// GCodeReadOptions::machine (machine.ini in the host directory).
//
// Tools: a T word selects a tool and M6 puts it in the spindle. Until the job's
// first M6 the selected tool is taken as the current one, so jobs for machines
// without a tool changer still carry their tool number.
//
// Rapids carry the rapid rate of TarskRecord.h as their feed. An arc's end may
// lie off its circle by 0.0005 inch (0.0127 mm), or by 0.1% of the radius up to
// ten times that. Lines after M2 / M30 or a closing '%' are not run.
//
// Any fault (an unknown G code or word, an arc whose end point is off its
// circle, a feed move before any F, a value beyond 1e9, a loop without end,
// ...) stops the reading with a message naming the file, the line and the
// construct, and no record is kept.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/core/TarskRecord.h"

struct GCodeJob {
    std::vector<TarskExecRecord> records;
    bool metric = true;         // the job's unit: G21 (or nothing declared) / G20
    bool unitsDeclared = false; // the job said G20 or G21
    int lines = 0;              // lines read
    int blocks = 0;             // blocks holding at least one word
    // Records made before the job's first T word: their tool number is the
    // reader's 0, not one the job named.
    std::size_t recordsBeforeToolWord = 0;
    std::vector<std::string> warnings;
};

// The stand-in machine a job runs on: work offsets, stored G28/G30 positions
// and travel limits, all in machine coordinates (the A axis in degrees).
// Without settings every offset and stored position is zero and the travel has
// no limit.
struct GCodeMachine {
    static constexpr int kWorkSystems = 9; // G54 G55 G56 G57 G58 G59 G59.1 G59.2 G59.3
    bool metric = true;                    // the unit of every length below
    double workOffset[kWorkSystems][4] = {};
    double workRotation[kWorkSystems] = {}; // degrees about Z
    double g28[4] = {};
    double g30[4] = {};
    bool hasLimit[4] = {};
    double limitMin[4] = {};
    double limitMax[4] = {};
};

// Reads the machine settings file (machine.ini, described in the README). On
// failure `error` says "<file name>, line N: <fault>" and `machine` is left
// as it was.
bool ReadMachineSettings(const std::string& path, GCodeMachine& machine, std::string& error);

struct GCodeReadOptions {
    // Jobs that would give more records than this are refused (a runaway
    // repeat count or peck depth would otherwise eat the memory).
    std::size_t maxRecords = 10000000;
    // Longer lines are refused.
    std::size_t maxLineLength = 65536;
    // Larger files are refused: the reader holds the whole file, since
    // subroutines and loops jump in it.
    std::size_t maxFileBytes = 512u << 20;
    // Jobs whose loops and calls run more lines than this beyond one pass
    // through the file are refused: a loop without end stops here, after a
    // few seconds at most.
    std::size_t maxExecutedLines = 5000000;
    // Subroutine and subprogram calls nested deeper, and loops nested deeper
    // within one call, are refused.
    int maxCallDepth = 64;
    int maxLoopDepth = 64;
    GCodeMachine machine;
};

// Reads the job in `path`. On failure `job` holds no record and `error` says
// "<file name>, line N: <fault>" (or "<file name>: <fault>" for the file).
bool ReadGCodeFile(const std::string& path, GCodeJob& job, std::string& error,
                   const GCodeReadOptions& options = GCodeReadOptions());

// The same for a job held in memory; `name` stands for the file name in messages.
bool ReadGCodeText(const std::string& text, const std::string& name, GCodeJob& job,
                   std::string& error, const GCodeReadOptions& options = GCodeReadOptions());
