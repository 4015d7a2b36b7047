// One line of tarsk's standard input, read into the command it asks for.
#pragma once

#include <string>

struct TarskCommand {
    enum Kind {
        kNone, // an empty line
        kBad,  // `error` says why
        kLoad, // `argument`: the job file
        kUnload,
        kOpen,
        kQuit,
        kPlay,
        kPause,
        kSpeed, // `value`: 1 to 100
        kReset,
        kReload,
        kResolution, // `value`: 0 Low, 1 Med, 2 High, 3 Extreme
        kClose,
        kPluginUnload,
        kPluginLoad,
        kMemory, // the heap's live bytes to the log
    };
    Kind kind = kNone;
    std::string argument;
    int value = 0;
    std::string error;
};

// Surrounding blanks and a carriage return are ignored.
TarskCommand ParseTarskCommand(const std::string& line);

// The commands, as the usage text and error lines list them.
extern const char* const kTarskCommandList;
