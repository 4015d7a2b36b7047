// Positions per second of the turned stock beside the flat depth grid's CPU
// pass, on equal terms: the same 6 mm end mill, the same step (0.153 mm, the
// Med resolution of a 25 mm cylinder 87 mm long), 5 mm deep, one step apart.
// The flat grid takes a raster across a 568 x 1024 grid; the turned stock
// passes along X at fixed A, turning 1.15 degrees between passes (as the
// four-axis job in shared/gcode/others does).
//
//   kerfo-bench-rotary [threads]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/CpuStamp.h"
#include "engine/CutterEnvelope.h"
#include "engine/RotaryStock.h"

namespace {

constexpr double kStep = 0.153;
constexpr int kColumns = 568;
constexpr int kRows = 1024;

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double FlatRate(int threads, int& positions) {
    std::vector<float> depth(static_cast<size_t>(kColumns) * kRows, 0.5f);
    StampGrid g;
    g.depth = depth.data();
    g.pixelsX = kColumns;
    g.pixelsY = kRows;
    g.xMax = kColumns * kStep;
    g.yMax = kRows * kStep;
    CpuStamp stamp(threads);
    stamp.SetCutter(CutterEnvelope::FromPoints({{3.0, 0.0}}, kRoundCutterSides));
    std::vector<GLPoint> pass;
    for (int i = 0; i < kColumns; ++i)
        pass.emplace_back((i + 0.5) * kStep, 0.0, -5.0, 0.0);
    positions = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int row = 20; row < kRows - 20; row += 26) {
        for (GLPoint& p : pass)
            p.y() = (row + 0.5) * kStep;
        // Ticks of 51 positions, as playback at full speed hands them over.
        for (size_t k = 0; k < pass.size(); k += 51) {
            const size_t n = std::min<size_t>(51, pass.size() - k);
            stamp.Stamp(g, pass.data() + k, n);
            positions += static_cast<int>(n);
        }
    }
    return positions / Seconds(t0);
}

double RotaryRate(int threads, int& positions) {
    RotaryStock stock(threads);
    std::string error;
    stock.Setup(-3.0, 84.0, 25.0, kStep, error);
    stock.SetCutter(RotaryCutter::Flat(3.0));
    std::vector<GLPoint> pass;
    for (int i = 0; i < stock.Columns(); ++i)
        pass.emplace_back(stock.ColumnX(i), 0.0, 20.0, 0.0);
    const auto t0 = std::chrono::steady_clock::now();
    double a = 0.0;
    for (int turn = 0; turn < 38; ++turn, a += 1.15) {
        for (GLPoint& p : pass)
            p.a() = a;
        for (size_t k = 0; k < pass.size(); k += 51) {
            const size_t n = std::min<size_t>(51, pass.size() - k);
            stock.Cut(pass.data() + k, n);
        }
    }
    positions = static_cast<int>(stock.PositionsCut());
    return positions / Seconds(t0);
}

} // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 0;
    int n = 0;
    const double flat = FlatRate(threads, n);
    std::printf("flat depth grid (CPU pass): %d positions, %.0f positions/s\n", n, flat);
    const double turned = RotaryRate(threads, n);
    std::printf("turned stock:               %d positions, %.0f positions/s\n", n, turned);
    return 0;
}
