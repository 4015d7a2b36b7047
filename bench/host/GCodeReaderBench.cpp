// kerfo-bench-gcode-reader [JOB...] [--rounds N]: reads real jobs with the core's G-code reader and
// prints lines and motions per second. Without arguments: the 40,000-line pocketing job, a CAM
// relief and the job written with parameters and expressions.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/core/GCodeReader.h"

int main(int argc, char** argv) {
    int rounds = 10;
    std::vector<std::string> jobs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            jobs.push_back(argv[i]);
    }
    if (jobs.empty()) {
        const std::string shared = KERFO_SHARED_GCODE_DIR;
        jobs = {shared + "/cncjs/tball-pocket.gcode", shared + "/camotics/cameo.nc",
                shared + "/linuxcnc/3D_Chips.ngc"};
    }
    std::printf("%-24s %9s %9s %12s %12s\n", "job", "lines", "motions", "lines/s", "motions/s");
    for (const std::string& path : jobs) {
        GCodeJob job;
        std::string error;
        double best = 1e30;
        for (int r = 0; r < rounds; ++r) {
            const auto start = std::chrono::steady_clock::now();
            if (!ReadGCodeFile(path, job, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
        }
        const std::size_t slash = path.find_last_of('/');
        std::printf("%-24s %9d %9zu %12.0f %12.0f\n", path.substr(slash + 1).c_str(), job.lines,
                    job.records.size(), job.lines / best, job.records.size() / best);
    }
    std::printf("(best of %d rounds each)\n", rounds);
    return 0;
}
