// libFuzzer target for the G-code reader: any input either loads with sound
// records or is refused with a located message and no record.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/core/GCodeReader.h"

namespace {
void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken property: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GCodeReadOptions options;
    options.maxRecords = 100000;
    options.maxExecutedLines = 20000; // endless loops stop soon: the fuzzer goes on
    if (size % 2 == 1) {
        // A machine with offsets, a turned system, stored positions and limits.
        options.machine.workOffset[0][0] = -100;
        options.machine.workOffset[0][2] = -50;
        options.machine.workOffset[1][1] = 75;
        options.machine.workRotation[1] = 30;
        options.machine.g28[2] = 10;
        options.machine.hasLimit[0] = true;
        options.machine.limitMin[0] = -300;
        options.machine.limitMax[0] = 0;
    }
    GCodeJob job;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!ReadGCodeText(text, "fuzz.nc", job, error, options)) {
        Require(error.rfind("fuzz.nc, line ", 0) == 0, "a refusal names the file and line");
        Require(job.records.empty(), "a refused job keeps no record");
        return 0;
    }
    for (const TarskExecRecord& r : job.records) {
        Require(r.feed > 0, "every record has a feed");
        Require(r.tool <= 255, "tool numbers fit a byte");
        // Loops and subroutines go back: lines are only within the file.
        Require(r.fileLine >= 1 && r.fileLine <= job.lines, "file lines lie in the file");
        const float values[] = {r.x, r.y, r.z, r.a, r.cx, r.cy, r.cz};
        for (float v : values)
            Require(std::isfinite(v), "coordinates are finite");
        if (!(r.flags & TarskExecRecord::kStraight))
            Require(r.nx + r.ny + r.nz == 1.0f, "an arc has one unit normal");
    }
    return 0;
}
