// The two ways of computing the depth grid, side by side: the OpenGL pass and
// the CPU pass must leave the same stock. For every kind of cutter the crib
// can hold, at every resolution, on a pocketing pass and on a real job: at
// 99.9 % or more of the pixels either one lowered the heights agree within
// 0.01 mm, and the removed volumes within 0.1 %. The table is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/ZMap.h"
#include "sim/headless/HeadlessSim.h"
#include "tests/support/SharedJobs.h"
#include "tests/support/TestTools.h"
#include "tools/shape/ToolShape.h"

namespace {

constexpr double kHeightTolerance = 0.01;
constexpr double kPixelShare = 0.999;
constexpr double kVolumeShare = 0.001;

struct CutterCase {
    const char* name;
    CToolClass tool;
    bool spunProfile; // the DXF profile spun, instead of the round cutter
};

CToolClass makeTool(int type, double D, double taper, double flat, double radius, double length) {
    return MakeCutter(7, type, D, taper, flat, radius, length);
}

std::vector<CutterCase> cutterCases() {
    return {
        {"end mill 6", makeTool(kToolEndMill, 6.0, 0.0, 6.0, 0.0, 20.0), false},
        {"ball 3.175", makeTool(kToolBallMill, 3.175, 0.0, 0.0, 1.5875, 12.0), false},
        {"V-bit 90", makeTool(kToolVBit, 6.0, 45.0, 0.0, 0.0, 3.0), false},
        {"flat taper", makeTool(kToolVBit, 6.0, 30.0, 2.0, 0.0, 3.4641), false},
        {"corner r1", makeTool(kToolEndMill, 6.0, 0.0, 4.0, 1.0, 20.0), false},
        {"DXF spun", makeTool(kToolEndMill, 6.0, 0.0, 6.0, 0.0, 20.0), true},
    };
}

const char* const kResolutionNames[] = {"Low", "Med", "High", "Extreme"};

struct Agreement {
    long lowered = 0;  // pixels either grid lowered
    long agreeing = 0; // of those, within the tolerance
    double volumeGl = 0.0, volumeCpu = 0.0;
    double Share() const { return lowered ? static_cast<double>(agreeing) / lowered : 1.0; }
    double VolumeDifference() const {
        return volumeGl > 0.0 ? std::fabs(volumeCpu - volumeGl) / volumeGl : 0.0;
    }
};

Agreement compare(const std::vector<float>& gl, const std::vector<float>& cpu, double halfRange,
                  double pixelArea) {
    Agreement a;
    if (gl.size() != cpu.size())
        return a;
    for (size_t i = 0; i < gl.size(); ++i) {
        const double hGl = 2 * halfRange * gl[i] - halfRange;
        const double hCpu = 2 * halfRange * cpu[i] - halfRange;
        if (hGl < 0.0)
            a.volumeGl -= hGl * pixelArea;
        if (hCpu < 0.0)
            a.volumeCpu -= hCpu * pixelArea;
        if (hGl < 0.0 || hCpu < 0.0) {
            ++a.lowered;
            a.agreeing += std::fabs(hGl - hCpu) <= kHeightTolerance;
        }
    }
    return a;
}

void report(const char* pass, const char* cutter, int resolution, const Agreement& a) {
    std::printf("| %-7s | %-10s | %-7s | %9ld | %8.4f %% | %12.4f | %12.4f | %7.4f %% |\n", pass,
                cutter, kResolutionNames[resolution], a.lowered, 100.0 * a.Share(), a.volumeGl,
                a.volumeCpu, 100.0 * a.VolumeDifference());
    std::fflush(stdout);
}

void expectAgreement(const Agreement& a) {
    EXPECT_GT(a.lowered, 0);
    EXPECT_GE(a.Share(), kPixelShare);
    EXPECT_LE(a.VolumeDifference(), kVolumeShare);
}

// A zigzag pocket over [40, 60] x [40, 60] at depth z, stepped by step.
std::vector<GLPoint> pocketPath(double step, double z) {
    std::vector<GLPoint> path;
    bool forward = true;
    for (double y = 40.0; y <= 60.0 + 1e-9; y += 2.4) {
        const double x0 = forward ? 40.0 : 60.0, x1 = forward ? 60.0 : 40.0;
        const int steps = std::max(1, static_cast<int>(20.0 / step));
        for (int i = 0; i <= steps; ++i)
            path.emplace_back(x0 + (x1 - x0) * i / steps, y, z);
        forward = !forward;
    }
    return path;
}

// A grid of the given choice over a 100 x 100 stock, cut along the path 51
// positions per pass as the playback does. A spun profile is drawn turned
// to 64 angles at every position on the OpenGL side: it stands for the tool
// turning, which the CPU side takes as the solid its rings sweep.
std::vector<float> cutPocket(DepthGridChoice choice, int resolution, C3dObject& cutter,
                             bool spinning, double& halfRange, double& pixelArea) {
    C3dObject stock;
    stock.bounds = GLBox(GLPoint(0, 0, -10), GLPoint(100, 100, 0));
    ZMap grid;
    grid.SetChoice(choice);
    grid.Init(&stock, GLPoint(0, 0, -1, 0), GridCellsForResolution(resolution));
    EXPECT_EQ(grid.Backend(),
              choice == DepthGridChoice::Cpu ? DepthGridBackend::Cpu : DepthGridBackend::OpenGL);
    // A spun profile moves in bigger steps: 64 drawings per position.
    const std::vector<GLPoint> path = pocketPath(spinning ? 1.5 : grid.cellSize, -2.0);
    const int angles = spinning && choice == DepthGridChoice::OpenGL ? 64 : 1;
    for (size_t start = 0; start < path.size(); start += 51) {
        grid.BeginPass();
        for (size_t k = start; k < std::min(path.size(), start + 51); ++k) {
            cutter.position = path[k];
            for (int a = 0; a < angles; ++a) {
                cutter.spinAngle = 360.0 * a / angles;
                grid.DrawCutter(cutter);
            }
        }
        grid.EndPass();
    }
    cutter.spinAngle = 0.0;
    grid.ReadBack();
    halfRange = grid.depthNear;
    pixelArea = (grid.boxMax.x() - grid.boxMin.x()) / grid.pixelsX *
                (grid.boxMax.y() - grid.boxMin.y()) / grid.pixelsY;
    return grid.depthCopy;
}

void buildCutter(const CutterCase& c, C3dObject& cutter) {
    if (!c.spunProfile) {
        BuildRoundToolSolid(cutter, c.tool);
        return;
    }
    LoadToolProfile(cutter, std::string(KERFO_SOURCE_DIR) + "/resources/tspin.dxf");
    ASSERT_TRUE(BuildSpinToolSolid(cutter, c.tool.diameter, c.tool.taper, c.tool.fluteLength,
                                   c.tool.bottomFlat, c.tool.bottomRad));
    // Upright, as the subtraction pass holds its cutter.
    cutter.direction = GLPoint(0, 0, -1, 0);
}

void printHeader() {
    std::printf("| pass    | cutter     | res.    | lowered   | agreeing   | volume GL    "
                "| volume CPU   | vol. diff |\n");
}

} // namespace

TEST(GridAgreement, PocketingPassEveryCutterEveryResolution) {
    g_bMetric = true;
    printHeader();
    for (const CutterCase& c : cutterCases()) {
        C3dObject cutter;
        buildCutter(c, cutter);
        ASSERT_FALSE(cutter.vertices.empty()) << c.name;
        // Low, Med and High share one grid size: the pass is the same.
        int cellsDone = 0;
        Agreement a;
        for (int resolution = 0; resolution < 4; ++resolution) {
            SCOPED_TRACE(std::string(c.name) + " at " + kResolutionNames[resolution]);
            if (GridCellsForResolution(resolution) != cellsDone) {
                cellsDone = GridCellsForResolution(resolution);
                double halfRange = 0.0, pixelArea = 0.0;
                const std::vector<float> gl = cutPocket(DepthGridChoice::OpenGL, resolution, cutter,
                                                        c.spunProfile, halfRange, pixelArea);
                const std::vector<float> cpu = cutPocket(DepthGridChoice::Cpu, resolution, cutter,
                                                         c.spunProfile, halfRange, pixelArea);
                ASSERT_EQ(gl.size(), cpu.size());
                a = compare(gl, cpu, halfRange, pixelArea);
            }
            report("pocket", c.name, resolution, a);
            expectAgreement(a);
        }
    }
}

namespace {

// The real job played to its end with the cutter as the "what if" tool.
std::vector<float> playJob(DepthGridChoice choice, int resolution, const CToolClass& tool,
                           double& halfRange, double& pixelArea) {
    HeadlessSim sim(resolution);
    sim.block.gridChoice = choice;
    g_toolCrib = {tool};
    std::string error;
    EXPECT_TRUE(sim.LoadJob(std::string(KERFO_SHARED_GCODE_DIR) + "/cncjs/jsdc.gcode", error))
        << error;
    EXPECT_TRUE(sim.Run(tool.tNumber, nullptr, error)) << error;
    EXPECT_EQ(sim.block.GridBackend(),
              choice == DepthGridChoice::Cpu ? DepthGridBackend::Cpu : DepthGridBackend::OpenGL);
    const ZMap* grid = sim.block.zmap.get();
    if (!grid)
        return {};
    halfRange = grid->depthNear;
    pixelArea = (grid->boxMax.x() - grid->boxMin.x()) / grid->pixelsX *
                (grid->boxMax.y() - grid->boxMin.y()) / grid->pixelsY;
    return grid->depthCopy;
}

} // namespace

TEST(GridAgreement, RealJobEveryCutterEveryResolution) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    printHeader();
    for (const CutterCase& c : cutterCases()) {
        // The crib holds round cutters only: the spun profile has its pocket.
        if (c.spunProfile)
            continue;
        // Low, Med and High step the job by the same grid pixel: one run.
        int cellsDone = 0;
        Agreement a;
        for (int resolution = 0; resolution < 4; ++resolution) {
            SCOPED_TRACE(std::string(c.name) + " at " + kResolutionNames[resolution]);
            if (GridCellsForResolution(resolution) != cellsDone) {
                cellsDone = GridCellsForResolution(resolution);
                double halfRange = 0.0, pixelArea = 0.0;
                const std::vector<float> gl =
                    playJob(DepthGridChoice::OpenGL, resolution, c.tool, halfRange, pixelArea);
                const std::vector<float> cpu =
                    playJob(DepthGridChoice::Cpu, resolution, c.tool, halfRange, pixelArea);
                ASSERT_EQ(gl.size(), cpu.size());
                a = compare(gl, cpu, halfRange, pixelArea);
            }
            report("jsdc", c.name, resolution, a);
            expectAgreement(a);
        }
    }
}
