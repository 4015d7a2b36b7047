// kerfo-sim: plays a whole G-code job through the simulator's job model and
// stock block with no window, prints what the simulator's overlay shows about
// the job with the figures of the run, and exports the cut stock.
//
//   kerfo-sim JOB [--tools Tools.dat] [--resolution Low|Med|High|Extreme]
//                 [--what-if N] [--stl FILE.stl] [--heightmap FILE.png]
//                 [--grid-backend gl|cpu] [--stock XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX]
//                 [--report FILE.json] [--strict] [--no-crash-check] [--no-progress]

#include <chrono>
#include <csignal>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "sim/headless/FindingsReport.h"
#include "sim/headless/HeadlessSim.h"
#include "sim/headless/SafeOutput.h"
#include "sim/headless/StockStl.h"
#include "tools/ToolDatabase.h"
#include "tools/WideText.h"

namespace {

const char* const kUsage =
    "usage: kerfo-sim JOB [options]\n"
    "Plays the G-code job JOB to its end on a virtual stock with no window.\n"
    "  --tools FILE          tool database (default: the Tools.dat in Plugins/KerfoSupport/\n"
    "                        beside this program)\n"
    "  --resolution NAME     Low, Med, High or Extreme (default Med)\n"
    "  --what-if N           cut the whole job with the crib tool numbered N\n"
    "  --stl FILE            write the cut stock as a binary STL\n"
    "  --heightmap FILE.png  write the depth grid as a 16-bit greyscale PNG\n"
    "  --stock XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX\n"
    "                        cut this stock box (job units) instead of the job's extents;\n"
    "                        the stock's top is Z = 0\n"
    "  --grid-backend gl|cpu compute the depth grid with OpenGL or on the CPU (default:\n"
    "                        the CPU where OpenGL is a software renderer or missing;\n"
    "                        the environment variable KERFO_DEPTH_GRID does the same)\n"
    "  --report FILE.json    write the crash check's findings as JSON\n"
    "  --strict              exit with code 3 (after writing the outputs) when a move\n"
    "                        would crash: a rapid into stock, a plunge too fast, a cut\n"
    "                        deeper than the flutes or a cut with no feed\n"
    "  --no-crash-check      play without checking the moves (no findings)\n"
    "  --no-progress         no progress bar on standard error\n";

struct Options {
    std::string job;
    std::string tools;
    int resolution = 1;
    int whatIf = -1;
    std::string stl;
    std::string heightmap;
    std::string report;
    bool strict = false;
    bool crashCheck = true;
    bool progress = true;
    DepthGridChoice gridChoice = DepthGridChoice::Automatic;
    bool hasStock = false;
    GLBox stock;
};

// --strict: a move of the job would crash.
constexpr int kExitCrashFound = 3;

int Fail(const std::string& message) {
    std::fprintf(stderr, "kerfo-sim: %s\n", message.c_str());
    return 1;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "kerfo-sim: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// The folder this program lives in: the host directory.
std::string ProgramDir() {
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return ".";
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool ParseToolNumber(const std::string& text, int& number) {
    if (text.empty() || text.size() > 3)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    number = std::atoi(text.c_str());
    // The host's records carry tool numbers 0 to 255.
    return number <= 255;
}

// Six numbers separated by commas, each wholly a number.
bool ParseStockBox(const std::string& text, GLBox& box) {
    double v[6];
    size_t start = 0;
    for (int k = 0; k < 6; ++k) {
        const size_t comma = text.find(',', start);
        if ((k < 5) != (comma != std::string::npos))
            return false;
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (part.empty() || part.size() > 64)
            return false;
        char* end = nullptr;
        v[k] = std::strtod(part.c_str(), &end);
        if (!end || *end != '\0')
            return false;
        start = comma + 1;
    }
    box = GLBox(GLPoint(v[0], v[1], v[2], 0.0), GLPoint(v[3], v[4], v[5], 0.0));
    return true;
}

// 0 when parsed, else the exit code.
int ParseArguments(int argc, char** argv, Options& o) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        bool hasValue = false;
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            value = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
            hasValue = true;
        }
        auto take = [&](std::string& out) {
            if (hasValue) {
                out = value;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return -1;
        } else if (a == "--no-progress") {
            o.progress = false;
        } else if (a == "--strict") {
            o.strict = true;
        } else if (a == "--no-crash-check") {
            o.crashCheck = false;
        } else if (a == "--report") {
            if (!take(o.report) || o.report.empty())
                return UsageError(a + " needs a file name");
        } else if (a == "--tools" || a == "--stl" || a == "--heightmap") {
            std::string& target = a == "--tools" ? o.tools : a == "--stl" ? o.stl : o.heightmap;
            if (!take(target) || target.empty())
                return UsageError(a + " needs a file name");
        } else if (a == "--resolution") {
            std::string name;
            if (!take(name))
                return UsageError("--resolution needs Low, Med, High or Extreme");
            o.resolution = ResolutionIndex(name);
            if (o.resolution < 0)
                return UsageError("unknown resolution '" + name + "' (Low, Med, High or Extreme)");
        } else if (a == "--grid-backend") {
            std::string name;
            if (!take(name) || !ParseDepthGridChoice(name, o.gridChoice))
                return UsageError("--grid-backend needs gl or cpu");
        } else if (a == "--stock") {
            std::string box;
            if (!take(box) || !ParseStockBox(box, o.stock))
                return UsageError("--stock needs six numbers XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX");
            o.hasStock = true;
        } else if (a == "--what-if") {
            std::string n;
            if (!take(n) || !ParseToolNumber(n, o.whatIf))
                return UsageError("--what-if needs a tool number from 0 to 255");
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("unknown option " + a);
        } else if (o.job.empty()) {
            o.job = a;
        } else {
            return UsageError("more than one job given: " + o.job + ", " + a);
        }
    }
    if (o.job.empty())
        return UsageError("no job given");
    return 0;
}

// A bar on standard error, from the first second of a run on.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled)
        : enabled_(enabled && ::isatty(STDERR_FILENO)), start_(Clock::now()) {}
    ~ProgressBar() { Clear(); }

    void Show(double fraction) {
        if (!enabled_)
            return;
        if (!shown_ && std::chrono::duration<double>(Clock::now() - start_).count() < 1.0)
            return;
        const int percent = static_cast<int>(fraction * 100.0 + 0.5);
        if (shown_ && percent == percent_)
            return;
        shown_ = true;
        percent_ = percent;
        const int width = 40;
        const int filled = static_cast<int>(fraction * width + 0.5);
        std::string bar(static_cast<size_t>(std::max(0, std::min(width, filled))), '#');
        bar.resize(width, '-');
        std::fprintf(stderr, "\rkerfo-sim [%s] %3d%%", bar.c_str(), percent);
        std::fflush(stderr);
    }
    void Clear() {
        if (shown_) {
            std::fprintf(stderr, "\r%*s\r", 60, "");
            std::fflush(stderr);
            shown_ = false;
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool shown_ = false;
    int percent_ = -1;
    Clock::time_point start_;
};

// Temporary output files to remove when a signal ends the run (Ctrl-C in a
// long job): copied into fixed buffers, since the handler may only unlink.
char g_temporaries[3][PATH_MAX + 64];
volatile std::sig_atomic_t g_temporaryCount = 0;

void RemoveTemporariesAndDie(int signal) {
    for (int i = 0; i < g_temporaryCount; ++i)
        ::unlink(g_temporaries[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void RemoveOnSignal(const SafeOutput& out) {
    const std::string& temp = out.TempPath();
    if (temp.empty() || temp.size() >= sizeof g_temporaries[0] || g_temporaryCount >= 3)
        return;
    std::memcpy(g_temporaries[g_temporaryCount], temp.c_str(), temp.size() + 1);
    g_temporaryCount = g_temporaryCount + 1;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, RemoveTemporariesAndDie);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "T1 "name" (kind, diameter D unit)", the diameter in the tool's own unit.
std::string ToolText(int number) {
    std::string text = "T" + std::to_string(number);
    const int index = findToolByNumber(g_toolCrib, number);
    if (index < 0)
        return text;
    const CToolClass& t = g_toolCrib[static_cast<size_t>(index)];
    const char* kind = toolKindText(t.toolType);
    char diameter[64];
    std::snprintf(diameter, sizeof diameter, "%.4g %s", t.diameter, t.metric ? "mm" : "in");
    text += " \"" + wideToNarrow(t.name) + "\" (" + (*kind ? kind : "tool") + ", diameter " +
            diameter + ")";
    return text;
}

// The time the crash check took and its findings.
void PrintCrashCheck(const Options& o, const HeadlessSim& sim) {
    if (!o.crashCheck)
        return;
    // The CPU pass measures as it cuts (its time is the render's); only
    // with the OpenGL pass does the check stamp on its own.
    if (sim.stock.measureSeconds > 0.0)
        std::printf("Crash check time: %.3f s\n", sim.stock.measureSeconds);
    PrintFindings(stdout, sim.job.m_check.Findings(), sim.UnitName());
}

// Writes the findings report when asked for; with --strict a move that would
// crash ends the run with exit code 3, once every output is written.
int FinishFindings(const Options& o, const HeadlessSim& sim, SafeOutput& reportOut) {
    const std::vector<Finding>& findings = sim.job.m_check.Findings();
    if (reportOut.IsOpen()) {
        FindingsContext context;
        context.job = BaseName(o.job);
        context.unit = sim.UnitName();
        context.gridStep = sim.block.CellSize();
        std::string error;
        if (!WriteFindingsJson(reportOut.File(), context, findings, error) ||
            !reportOut.Commit(error))
            return Fail("report " + o.report + " not written: " + error);
    }
    return o.strict && HasCrashFindings(findings) ? kExitCrashFound : 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (const int code = ParseArguments(argc, argv, o))
        return code < 0 ? 0 : code;
    if (o.tools.empty())
        o.tools = toolDatabasePath(ProgramDir());

    // The outputs are opened first, so that a folder that cannot take them
    // is told before a long run; they only appear when complete.
    SafeOutput stlOut, pngOut;
    std::string error;
    if (!o.stl.empty() && !stlOut.Open(o.stl, error))
        return Fail(error);
    if (!o.heightmap.empty() && !pngOut.Open(o.heightmap, error))
        return Fail(error);
    SafeOutput reportOut;
    if (!o.report.empty() && !reportOut.Open(o.report, error))
        return Fail(error);
    RemoveOnSignal(stlOut);
    RemoveOnSignal(pngOut);
    RemoveOnSignal(reportOut);

    HeadlessSim sim(o.resolution);
    sim.block.gridChoice = o.gridChoice;
    if (o.hasStock && !sim.SetStock(o.stock, error))
        return Fail("--stock: " + error);
    std::string warning;
    if (!sim.LoadTools(o.tools, error, &warning))
        return Fail(error);
    if (!warning.empty())
        std::fprintf(stderr, "kerfo-sim: warning: %s\n", warning.c_str());
    if (!sim.LoadJob(o.job, error)) {
        // The host's reasons name the file already.
        if (error.find(BaseName(o.job)) != std::string::npos)
            return Fail(error);
        return Fail("cannot simulate " + o.job + ": " + error);
    }
    if (!sim.CheckTools(o.whatIf, error))
        return Fail(o.job + ": " + error);
    sim.job.SetCrashCheck(o.crashCheck);

    {
        ProgressBar bar(o.progress);
        if (!sim.Run(
                o.whatIf, [&](double f) { bar.Show(f); }, error))
            return Fail(o.job + ": " + error);
    }

    for (const std::string& line : sim.JobLines())
        std::printf("%s\n", line.c_str());
    // The host's warnings about the job (no unit declared, codes skipped, travel limits).
    for (const std::string& line : sim.host.log)
        if (line.rfind("Tarsk: warning: ", 0) == 0)
            std::printf("Warning: %s\n", line.c_str() + 16);
    std::printf("Records: %d\n", sim.job.m_count);
    std::string tools;
    for (int t : sim.toolsUsed)
        tools += (tools.empty() ? "" : ", ") + ToolText(t);
    if (tools.empty())
        tools = "none";
    std::printf("Tools used: %s%s\n", tools.c_str(), o.whatIf >= 0 ? " (what if)" : "");
    const ZMap* grid = sim.block.zmap.get();
    std::printf("Resolution: %s, depth grid %d x %d, step %.5g %s\n", ResolutionName(o.resolution),
                grid ? grid->pixelsX : 0, grid ? grid->pixelsY : 0, grid ? grid->cellSize : 0.0,
                sim.UnitName());
    std::printf("Depth grid: %s\n", grid ? DepthGridBackendName(grid->Backend()) : "none");
    if (o.hasStock)
        std::printf("Stock: %.4f,%.4f,%.4f,%.4f,%.4f,%.4f\n", o.stock.min.x(), o.stock.min.y(),
                    o.stock.min.z(), o.stock.max.x(), o.stock.max.y(), o.stock.max.z());
    std::printf("Steps: %" PRId64 "\n", sim.steps);
    std::printf("Ticks: %" PRId64 "\n", sim.ticks);
    std::printf("Wall time: %.3f s\n", sim.wallSeconds);
    std::printf("Engine time: render %.3f s, read-back %.3f s, cell refresh %.3f s\n",
                sim.renderSeconds, sim.readBackSeconds, sim.refreshSeconds);
    std::printf("Steps per second: %.0f\n",
                sim.wallSeconds > 0.0 ? static_cast<double>(sim.steps) / sim.wallSeconds : 0.0);
    std::printf("Removed volume: %.4f %s^3\n", sim.RemovedVolume(), sim.UnitName());
    PrintCrashCheck(o, sim);
    std::fflush(stdout);

    if (pngOut.IsOpen()) {
        const HeightMap map = MakeHeightMap(sim.Grid(), sim.block.stockObject.bottomZ,
                                            sim.UnitName(), BaseName(o.job));
        if (!WriteHeightMapPng(pngOut.File(), map, error) || !pngOut.Commit(error))
            return Fail("height map " + o.heightmap + " not written: " + error);
    }
    if (stlOut.IsOpen()) {
        std::uint32_t count = 0;
        const std::string header =
            "Kerfo cut stock of " + BaseName(o.job) + ", " + sim.UnitName() + ", binary STL";
        if (!WriteStockStl(stlOut.File(), sim.block, header, count, error) || !stlOut.Commit(error))
            return Fail("STL " + o.stl + " not written: " + error);
    }
    return FinishFindings(o, sim, reportOut);
}
