// Small jobs for the G-code reader's tests: read from text as "job.nc".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/GCodeReader.h"

struct Read {
    bool ok;
    GCodeJob job;
    std::string error;
};

inline Read ReadJob(const std::string& text, const GCodeReadOptions& options = GCodeReadOptions()) {
    Read r;
    r.ok = ReadGCodeText(text, "job.nc", r.job, r.error, options);
    return r;
}

// Reads a job that must load and returns its records.
inline std::vector<TarskExecRecord> Records(const std::string& text,
                                            const GCodeReadOptions& options = GCodeReadOptions()) {
    Read r = ReadJob(text, options);
    EXPECT_TRUE(r.ok) << r.error;
    return r.job.records;
}

inline void ExpectEnd(const TarskExecRecord& r, double x, double y, double z, double a = 0) {
    EXPECT_NEAR(r.x, x, 1e-5);
    EXPECT_NEAR(r.y, y, 1e-5);
    EXPECT_NEAR(r.z, z, 1e-5);
    EXPECT_NEAR(r.a, a, 1e-5);
}
