// What comparing the cut stock with its design costs beside the simulation:
// plays a job once as kerfo-sim does, then compares the stock with the design
// several times, and prints wall and CPU seconds (all threads) of both; the
// comparison's are the least of its runs.
//
//   kerfo-bench-compare JOB TOOLS.dat DESIGN.stl [--resolution NAME]
//                       [--stock XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX] [--repeat N]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/compare/DesignModel.h"
#include "sim/headless/CompareReport.h"
#include "sim/headless/HeadlessSim.h"

namespace {

// User plus system time of the whole process from getrusage, in seconds, with the microsecond
// fields scaled by 1e-6.
double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Steady-clock time since that clock's own epoch; only the difference of two readings means
// anything.
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes exactly six comma-separated numbers, as "0,0,-10,100,100,0" for a 100 x 100 x 10 box. With
// fewer, it returns false and the box is left as it was.
bool ParseBox(const std::string& text, GLBox& box) {
    double v[6];
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5]) != 6)
        return false;
    box = GLBox(GLPoint(v[0], v[1], v[2], 0.0), GLPoint(v[3], v[4], v[5], 0.0));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s JOB TOOLS.dat DESIGN.stl [--resolution NAME] "
                     "[--stock XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX] [--repeat N]\n",
                     argv[0]);
        return 2;
    }
    int resolution = 1, repeat = 5;
    bool hasStock = false;
    GLBox stock;
    // Options come in name/value pairs after the three files. An unknown name is skipped with its
    // value, and a last name without a value is ignored. A negative resolution index becomes 0.
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--resolution")
            resolution = std::max(0, ResolutionIndex(v));
        else if (a == "--repeat")
            repeat = std::max(1, std::atoi(v.c_str()));
        else if (a == "--stock")
            hasStock = ParseBox(v, stock);
    }
    std::string error;
    DesignModel design;
    double wall = WallSeconds();
    if (!ReadDesignStl(argv[3], design, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("Design: %zu triangles, read in %.3f s\n", design.triangles.size(),
                WallSeconds() - wall);

    HeadlessSim sim(resolution);
    // The stock is set before tools and job are loaded. The chain stops at the first failure,
    // whose message is in error.
    if ((hasStock && !sim.SetStock(stock, error)) || !sim.LoadTools(argv[2], error) ||
        !sim.LoadJob(argv[1], error) || !sim.CheckTools(-1, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    double cpu = CpuSeconds();
    wall = WallSeconds();
    if (!sim.Run(-1, nullptr, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("Simulation at %s: wall %.3f s, CPU %.3f s, grid %d x %d\n",
                ResolutionName(resolution), WallSeconds() - wall, CpuSeconds() - cpu,
                sim.Grid().pixelsX, sim.Grid().pixelsY);

    // Starting at 1e30 lets the first repetition set every minimum.
    double bestWall = 1e30, bestCpu = 1e30, bestEnvelope = 1e30, bestDeviation = 1e30;
    CompareRun run;
    const double tolerance = DefaultTolerance(sim.block.CellSize(), g_bMetric);
    // Each figure keeps its own least value, so the four printed times may come from different
    // repetitions.
    for (int k = 0; k < repeat; ++k) {
        cpu = CpuSeconds();
        wall = WallSeconds();
        if (!CompareStockWithDesign(sim.Grid(), sim.block.stockObject.bottomZ, design, tolerance,
                                    run, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        bestWall = std::min(bestWall, WallSeconds() - wall);
        bestCpu = std::min(bestCpu, CpuSeconds() - cpu);
        bestEnvelope = std::min(bestEnvelope, run.envelopeSeconds);
        bestDeviation = std::min(bestDeviation, run.result.seconds);
    }
    std::printf("Compare (least of %d): wall %.3f s, CPU %.3f s (envelope %.3f s, deviation "
                "%.3f s wall)\n",
                repeat, bestWall, bestCpu, bestEnvelope, bestDeviation);
    // The report uses the result of the last repetition, since run is overwritten on each pass.
    PrintCompare(stdout, run, design, argv[3], sim.UnitName());
    return 0;
}
