// kerfo-bench-engine: how long a playback tick takes at each resolution, with
// the depth grid computed by OpenGL and on the CPU, side by side.
//
// A 100 x 100 stock cut by a 6 mm end mill, a 3.175 mm ball mill and a
// 90-degree V-bit along a pocketing pass at depth 3
// (a zigzag over the middle of the stock, stepover 40 % of the diameter),
// stepped by one depth-grid pixel per position and handed to the stock block
// 51 positions per tick, as the playback timer does at full speed. Every cell
// has its mesh at the level of a 600-pixel view of the stock (as after the
// first frame), so the tick also builds the meshes of the cells it changed:
// cell_update_ms is that refresh (sampling and meshing), the cell update a
// frame after the tick waits for.
//
//   kerfo-bench-engine [--ticks N] [--plain] [--backend gl|cpu]
//
// tick_cpu_ms is the processor time of the tick summed over all threads: on a
// busy machine the wall time includes waiting for a core.
//
// --plain turns off what the engine does to go faster without changing the
// result (the cutter's vertex array, the partial read-back and the merged
// refresh), to measure what they save.
//
// mesh_tris is the triangles of the whole stock at that level after the
// ticks; full_tris those of the cells at every sample (the former fixed
// sample count: a bottom triangle under every top one).
#include "tests/support/EglTestContext.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/CellMesher.h"
#include "engine/SimBlock3d.h"
#include "tests/support/TestTools.h"

namespace {

using Clock = std::chrono::steady_clock;

// Processor time of the whole process (every thread), in milliseconds: on a
// busy machine the wall time of a tick includes waiting for a core.
double processMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> v, double q) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5));
    return v[i];
}

struct Display : EngineDisplayLink {
    int GetRequestedTool() const override { return 1; }
};

// Zigzag pocket over x, y in [20, 80] at depth z, stepped by step.
std::vector<GLPoint> pocketPath(double step, double z, double diameter) {
    std::vector<GLPoint> corners;
    const double stepover = diameter * 0.4;
    bool forward = true;
    for (double y = 20.0; y <= 80.0 + 1e-9; y += stepover) {
        corners.emplace_back(forward ? 20.0 : 80.0, y, z);
        corners.emplace_back(forward ? 80.0 : 20.0, y, z);
        forward = !forward;
    }
    std::vector<GLPoint> path;
    for (size_t k = 0; k + 1 < corners.size(); ++k) {
        const GLPoint a = corners[k], b = corners[k + 1];
        const double len = (b - a).length();
        const int steps = std::max(1, static_cast<int>(len / step));
        for (int i = 0; i < steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            path.emplace_back(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, z);
        }
    }
    return path;
}

} // namespace

int main(int argc, char** argv) {
    int ticks = 200;
    bool plain = false;
    std::vector<DepthGridChoice> backends = {DepthGridChoice::OpenGL, DepthGridChoice::Cpu};
    for (int i = 1; i < argc; ++i) {
        DepthGridChoice only;
        if (!std::strcmp(argv[i], "--ticks") && i + 1 < argc)
            ticks = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--plain"))
            plain = true;
        else if (!std::strcmp(argv[i], "--backend") && i + 1 < argc &&
                 ParseDepthGridChoice(argv[i + 1], only)) {
            backends = {only};
            ++i;
        } else {
            std::fprintf(stderr,
                         "usage: kerfo-bench-engine [--ticks N] [--plain] [--backend gl|cpu]\n");
            return 2;
        }
    }

    g_bMetric = true;
    const CToolClass cutters[] = {
        MakeCutter(1, kToolEndMill, 6.0, 0.0, 6.0, 0.0, 20.0),
        MakeCutter(1, kToolBallMill, 3.175, 0.0, 0.0, 1.5875, 12.0),
        MakeCutter(1, kToolVBit, 6.0, 45.0, 0.0, 0.0, 3.0),
    };
    const char* cutterNames[] = {"end6", "ball3.175", "vbit90"};

    EglTestContext display(256, 256);
    if (!display.ok()) {
        std::fprintf(stderr, "no display context: %s\n", display.error().c_str());
        return 1;
    }
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);

    const char* names[] = {"Low", "Med", "High", "Extreme"};
    std::printf("%-9s %-8s %-4s %14s %11s %11s %9s %11s %14s %9s %9s %11s %8s\n", "cutter", "res",
                "grid", "tick_median_ms", "tick_p95_ms", "tick_cpu_ms", "render_ms", "readback_ms",
                "cell_update_ms", "mesh_tris", "full_tris", "steps_per_s", "cpu/gl");
    for (int c = 0; c < 3; ++c)
        for (int resolution = 0; resolution < 4; ++resolution) {
            double glStepsPerSecond = 0.0;
            for (DepthGridChoice backend : backends) {
                g_toolCrib = {cutters[c]};
                Display view;
                EngineLinks links;
                links.display = &view;
                CSimBlock3d block(links);
                block.gridChoice = backend;
                block.measureTick = true;
                if (plain)
                    block.mergeRefresh = false;
                block.SetResolution(resolution);
                const GLBox box(GLPoint(0, 0, -10), GLPoint(100, 100, 0));
                block.SetBottom(box.min.z() * 0.9999);
                block.Setup(box);
                if (!block.HasHeightMap()) {
                    std::fprintf(stderr, "no depth grid\n");
                    return 1;
                }
                if (plain) {
                    block.zmap->tuning.cutterArray = false;
                    block.zmap->tuning.partialReadBack = false;
                }
                while (block.building)
                    block.BuildCells(false);
                // Every cell has its mesh before the first tick, as after the
                // first frame: a 600-pixel view of the 100 mm stock.
                const int level =
                    LevelForSamplePixels(std::max(block.stepX, block.stepY) * 600 / 100);
                for (auto& cell : block.cells)
                    block.BuildCellMesh(*cell, level);

                const std::vector<GLPoint> path =
                    pocketPath(block.CellSize(), -3.0, cutters[c].diameter);
                std::vector<double> tick, tickCpu, render, readBack, refresh;
                size_t next = 0, positions = 0;
                double tickTotal = 0.0;
                long cellsRebuilt = 0;
                // The first tick selects the tool and builds the cutter: not timed.
                for (int t = 0; t <= ticks && next < path.size(); ++t) {
                    std::vector<GLPoint> points;
                    for (int i = 0; i < 51 && next < path.size(); ++i)
                        points.push_back(path[next++]);
                    const size_t n = points.size();
                    const double c0 = processMs();
                    const auto t0 = Clock::now();
                    block.Tick(points);
                    const auto t1 = Clock::now();
                    const double c1 = processMs();

                    if (t == 0)
                        continue;
                    tick.push_back(ms(t0, t1));
                    tickCpu.push_back(c1 - c0);
                    tickTotal += ms(t0, t1);
                    positions += n;
                    render.push_back(block.lastTick.render);
                    readBack.push_back(block.lastTick.readBack);
                    refresh.push_back(block.lastTick.refresh);
                    cellsRebuilt += block.lastTick.cellsRefreshed;
                }
                long meshTriangles = 0;
                for (auto& cell : block.cells)
                    meshTriangles += cell->meshTriangles;
                const long fullTriangles =
                    static_cast<long>(kCellCount) *
                    (4L * (block.pointsPerSide - 1) * (block.pointsPerSide - 1));
                const double stepsPerSecond =
                    tickTotal > 0 ? positions / (tickTotal / 1000.0) : 0.0;
                const bool gl = block.GridBackend() == DepthGridBackend::OpenGL;
                if (gl)
                    glStepsPerSecond = stepsPerSecond;
                char ratio[32] = "";
                if (!gl && glStepsPerSecond > 0.0)
                    std::snprintf(ratio, sizeof ratio, "%.1fx", stepsPerSecond / glStepsPerSecond);
                std::printf("%-9s %-8s %-4s %14.3f %11.3f %11.3f %9.3f %11.3f %14.3f %9ld %9ld "
                            "%11.0f %8s\n",
                            cutterNames[c], names[resolution], gl ? "gl" : "cpu",
                            percentile(tick, 0.5), percentile(tick, 0.95), percentile(tickCpu, 0.5),
                            percentile(render, 0.5), percentile(readBack, 0.5),
                            percentile(refresh, 0.5), meshTriangles, fullTriangles, stepsPerSecond,
                            ratio);
                std::fprintf(stderr, "  (%s %s %s: %zu ticks, %.1f cells refreshed per tick)\n",
                             cutterNames[c], names[resolution], gl ? "gl" : "cpu", tick.size(),
                             tick.empty() ? 0.0 : static_cast<double>(cellsRebuilt) / tick.size());
                std::fflush(stdout);
            }
        }
    return 0;
}
