// The core's G-code reader: turns a job file into one execution record per
// motion, the way the host's interpreter runs it.
//
// Reads: N numbers (also fractional); G0 G1 G2 G3 (I J K centre offsets,
// incremental unless G90.1; R format, negative R for arcs over 180 degrees;
// full circles from I/J/K alone; helical arcs with the third axis word);
// G4; G17 G18 G19; G20 G21; G40 G41 G42 G43 G49 (compensation is not applied,
// one warning); G54 to G59 (no offsets); G61 G61.1 G64; G80 and the canned
// cycles G73 G81 G82 G83 with G98 (the default) / G99 and L repeats in all
// three planes, expanded into straight moves; G90 G91 G90.1 G91.1 G94; F S T D H P Q;
// M0 M1 M2 M3 M4 M5 M6 M7 M8 M9 M30; the A axis (degrees); numbered and named
// parameters (#12, #<name>, set with =, taking effect at the end of the line)
// and bracketed expressions with + - * / ** MOD, comparisons, AND OR XOR and
// the functions ABS ACOS ASIN ATAN[y]/[x] COS EXP FIX FUP LN ROUND SIN SQRT TAN
// (angles in degrees); comments in parentheses (nesting) and after ';'; '%' lines
// (a second one ends the job); block delete '/' (the block is skipped); any
// letter case and spaces anywhere inside a word.
//
// Units: the job's unit is the first one it declares (G20 or G21); a job that
// declares none is metric. Words given under the other unit are converted into
// the job's unit, so every record is in one unit.
//
// Tools: a T word selects a tool and M6 puts it in the spindle. Until the job's
// first M6 the selected tool is taken as the current one, so jobs for machines
// without a tool changer still carry their tool number.
//
// Rapids carry the rapid rate of TarskRecord.h as their feed. An arc's end may
// lie off its circle by 0.0005 inch (0.0127 mm), or by 0.1% of the radius up to
// ten times that. Lines after M2 / M30 or a closing '%' are not read.
//
// Any fault (an unknown or malformed word, an arc whose end point is off its
// circle, an arc without centre, a feed move before any F, a value beyond
// 1e9, ...) stops the reading with a message naming the file and the line, and
// no record is kept.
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
    // Jobs that run more lines than this (counting every pass through a loop
    // or subroutine) are refused: a loop without end stops here.
    std::size_t maxExecutedLines = 20000000;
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
