#pragma once

#include <gtest/gtest.h>

#include <filesystem>

// Real jobs written by others live beside the project (KERFO_SHARED_GCODE_DIR,
// by default ../shared/gcode), never inside it. In a checkout that stands on
// its own the tests that read them say so and skip, instead of failing on a
// missing file.
inline bool SharedJobsPresent() {
    return std::filesystem::is_directory(KERFO_SHARED_GCODE_DIR);
}

#define KERFO_SKIP_WITHOUT_SHARED_JOBS()                                                           \
    do {                                                                                           \
        if (!SharedJobsPresent())                                                                  \
            GTEST_SKIP() << "the shared G-code jobs are not at " KERFO_SHARED_GCODE_DIR;           \
    } while (0)
