// What the stub host core records, and how a test reads it: the test opens
// the same file the plug-in bound (the loader hands back the loaded copy)
// and reads the records through these functions.
#pragma once

#include <string>

inline constexpr int kStubRegisterResult = 42;
inline constexpr int kStubDeviceResult = 43;
inline constexpr int kStubNoRecord = 5;

// Longer than any fixed little buffer: the plug-in must read it whole.
inline const std::string kStubTarskDir =
    "/home/operator/machines/router-with-a-long-name/configurations/2026-12-production-setup/"
    "customer-jobs-and-fixtures/and-one-more-level-of-folders/tarsk";

struct StubRegistration {
    int count = 0;
    int id = 0;
    int hostInstance = 0;
    char name[128] = {};        // author, or the device name
    char description[256] = {}; // description
    char version[64] = {};      // version text (plug-in registration)
    int type = 0;               // flags, or the device type
    void* instance = nullptr;
};

// The stub's record readers, resolved from a loaded stub core.
struct StubCoreView {
    int (*startCalls)() = nullptr;
    const char* (*log)() = nullptr;
    StubRegistration (*pluginRegistration)() = nullptr;
    StubRegistration (*deviceRegistration)() = nullptr;
    int (*lastTarskDirSize)() = nullptr;

    // Opens the stub at `path` (already loaded by the code under test, or
    // loads it) and resolves the readers. False when anything is missing.
    bool Open(const std::string& path);
    std::string Log() const { return log != nullptr ? log() : std::string(); }
};
