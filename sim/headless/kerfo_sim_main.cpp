// kerfo-sim: plays a whole G-code job through the simulator's job model and
// stock block with no window, prints what the simulator's overlay shows about
// the job with the figures of the run, and exports the cut stock.
//
//   kerfo-sim JOB [--tools Tools.dat] [--resolution Low|Med|High|Extreme]
//                 [--what-if N] [--stl FILE.stl] [--stl-tolerance MM] [--heightmap FILE.png]
//                 [--grid-backend gl|cpu] [--stock XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX]
//                 [--stock-cylinder XMIN,XMAX,RADIUS]
//                 [--report FILE.json] [--strict] [--no-crash-check] [--no-progress]

#include <chrono>
#include <cmath>
#include <csignal>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/compare/DesignModel.h"
#include "sim/headless/CompareReport.h"
#include "sim/headless/DeviationMapPng.h"
#include "sim/headless/FindingsReport.h"
#include "sim/headless/HeadlessSim.h"
#include "sim/headless/RotaryOutputs.h"
#include "sim/headless/SafeOutput.h"
#include "sim/headless/StockStl.h"
#include "tools/ToolDatabase.h"
#include "tools/WideText.h"

namespace {

// UsageError prints this text to standard error after its message; --help prints it to standard
// output.
const char* const kUsage =
    "usage: kerfo-sim JOB [options]\n"
    "Plays the G-code job JOB to its end on a virtual stock with no window.\n"
    "  --tools FILE          tool database or text tool table, told by its content\n"
    "                        (default: the Tools.dat in Plugins/KerfoSupport/ beside this\n"
    "                        program)\n"
    "  --resolution NAME     Low, Med, High or Extreme (default Med): Low, Med and High\n"
    "                        share a depth grid of 1024 pixels (the window's mesh differs);\n"
    "                        Extreme has 2048 pixels\n"
    "  --what-if N           cut the whole job with the crib tool numbered N (moves before\n"
    "                        the job's first T word are otherwise cut with the crib's T0,\n"
    "                        or its first tool)\n"
    "  --stl FILE            write the cut stock as a binary STL (a closed solid)\n"
    "  --stl-tolerance MM    how far, vertically, the STL may lie from the depth grid\n"
    "                        (default: half the grid step; 0 keeps every grid point)\n"
    "  --heightmap FILE.png  write the depth grid as a 16-bit greyscale PNG\n"
    "  --stock XMIN,YMIN,ZMIN,XMAX,YMAX,ZMAX\n"
    "                        cut this stock box (job units) instead of the job's extents;\n"
    "                        the stock's top is Z = 0\n"
    "  --stock-cylinder XMIN,XMAX,RADIUS\n"
    "                        cut a cylinder about the X axis (through Y 0, Z 0) that A\n"
    "                        turns; Z is the distance from the axis. A job that turns A\n"
    "                        gets one anyway: X over its feed moves widened by the tool's\n"
    "                        radius, the radius the highest Z of a feed move turning A\n"
    "  --grid-backend gl|cpu compute the depth grid with OpenGL or on the CPU (default:\n"
    "                        the CPU where OpenGL is a software renderer or missing;\n"
    "                        the environment variable KERFO_DEPTH_GRID does the same)\n"
    "  --report FILE.json    write the crash check's findings as JSON\n"
    "  --strict              exit with code 3 (after writing the outputs) when a move\n"
    "                        would crash: a rapid into stock, a plunge too fast, a cut\n"
    "                        deeper than the flutes or a cut with no feed\n"
    "  --no-crash-check      play without checking the moves (no findings)\n"
    "  --no-progress         no progress bar on standard error\n"
    "  --compare DESIGN.stl  compare the cut stock with the design model (binary or ASCII\n"
    "                        STL in the job's coordinates and units): the largest gouge\n"
    "                        (cut into the part) and excess (material left), measured\n"
    "                        square to the design's surface; with --strict a gouge beyond\n"
    "                        the tolerance also exits with code 3\n"
    "  --tolerance T         deviations within T (job units) are as designed (default\n"
    "                        0.05 mm or one grid step, whichever is larger)\n"
    "  --deviation-map FILE.png  write the deviation as a false-colour PNG: gouge red,\n"
    "                        within the tolerance green, excess blue, with its scale\n"
    "Outputs: a regular file is replaced whole when complete (a link's target, keeping its\n"
    "mode); a FIFO or device is streamed into; - is standard output (the summary then goes\n"
    "to standard error). An output that is the job, the tool file or another output, or a\n"
    "read-only file, is refused.\n";

// The parsed command line; a field keeps its default when its option is absent.
struct Options {
    std::string job;
    std::string tools;
    int resolution = 1;
    // Below 0 means no --what-if; ParseToolNumber only accepts 0 to 255, and main tests whatIf >=
    // 0.
    int whatIf = -1;
    std::string stl;
    // main replaces a value below 0 with half the grid's cellSize, or 0 without a grid.
    double stlTolerance = -1.0; // half the grid step
    std::string heightmap;
    std::string report;
    bool strict = false;
    bool crashCheck = true;
    bool progress = true;
    DepthGridChoice gridChoice = DepthGridChoice::Automatic;
    bool hasStock = false;
    GLBox stock;
    std::string design;
    // ParseArguments also reads a value of 0 or more as proof that --tolerance was given.
    double tolerance = -1.0; // below 0: the default
    std::string deviationMap;
    bool hasCylinder = false;
    RotaryCylinder cylinder;
};

// --strict: a move of the job would crash.
constexpr int kExitCrashFound = 3;

// Exit codes: Fail gives 1 for a failed run, UsageError gives 2, main gives 2 for an output
// conflict, and --strict gives 3.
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
    // readlink does not end the text with a null, so its length n builds the string. Failure or a
    // path without a slash gives "."; "/a/b/prog" gives "/a/b".
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return ".";
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// One to three decimal digits only: "7" and "042" pass, while "+7", "-1" and "1000" fail. 256 to
// 999 pass the digit test but fail the range test.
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

// n numbers separated by commas, each wholly a number.
bool ParseNumbers(const std::string& text, int n, double* v) {
    // Exactly n parts. A comma must follow each of the first n-1 parts and none the last: with n =
    // 3, "1,2" fails at part 1 (no comma) and "1,2,3,4" fails at part 2 (a comma).
    size_t start = 0;
    for (int k = 0; k < n; ++k) {
        const size_t comma = text.find(',', start);
        if ((k < n - 1) != (comma != std::string::npos))
            return false;
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // An empty part such as the middle of "1,,3" is refused, as is one over 64 characters.
        if (part.empty() || part.size() > 64)
            return false;
        char* end = nullptr;
        v[k] = std::strtod(part.c_str(), &end);
        // The whole part must be a number: "3mm" leaves "mm" behind and fails.
        if (!end || *end != '\0')
            return false;
        start = comma + 1;
    }
    return true;
}

bool ParseStockBox(const std::string& text, GLBox& box) {
    double v[6];
    if (!ParseNumbers(text, 6, v))
        return false;
    box = GLBox(GLPoint(v[0], v[1], v[2], 0.0), GLPoint(v[3], v[4], v[5], 0.0));
    return true;
}

// A length without trailing zeros: "84.175", "20".
std::string Length(double v) {
    // 84.175 prints as "84.1750" and loses its zeros. 20 becomes "20." and then "20". A tiny
    // negative prints "-0.0000" and ends as "-0", which is turned into "0".
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", v);
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

// 0 when parsed, else the exit code.
int ParseArguments(int argc, char** argv, Options& o) {
    // Parsing starts after the program name. take returns an inline "=value" or consumes the next
    // argument, advancing i past it.
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        bool hasValue = false;
        // Only options beginning with "--" split at their first '=': "--stl=out.stl" gives a =
        // "--stl" and value "out.stl".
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
            // The next argument is taken whatever it looks like, so "--stl --strict" names the STL
            // file "--strict".
            out = args[++i];
            return true;
        };
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            // -1 tells main that help was shown; main turns it into exit 0.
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
            // One reference picks the field to fill, so the three file options share a check.
            std::string& target = a == "--tools" ? o.tools : a == "--stl" ? o.stl : o.heightmap;
            if (!take(target) || target.empty())
                return UsageError(a + " needs a file name");
        } else if (a == "--stl-tolerance") {
            std::string t;
            char* end = nullptr;
            if (!take(t) || t.empty())
                return UsageError("--stl-tolerance needs a length (0 or more)");
            o.stlTolerance = std::strtod(t.c_str(), &end);
            // The string is non-empty, so end points into it; the length must be finite and from 0
            // to 1e6.
            if (*end != '\0' || !std::isfinite(o.stlTolerance) || o.stlTolerance < 0.0 ||
                o.stlTolerance > 1e6)
                return UsageError("--stl-tolerance needs a length (0 or more)");
        } else if (a == "--resolution") {
            std::string name;
            if (!take(name))
                return UsageError("--resolution needs Low, Med, High or Extreme");
            // ResolutionIndex gives a negative number for a name it does not know.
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
        } else if (a == "--compare" || a == "--deviation-map") {
            std::string& target = a == "--compare" ? o.design : o.deviationMap;
            if (!take(target) || target.empty())
                return UsageError(a + " needs a file name");
        } else if (a == "--tolerance") {
            std::string text;
            char* end = nullptr;
            if (!take(text) || text.empty() || text.size() > 64)
                return UsageError("--tolerance needs a length");
            o.tolerance = std::strtod(text.c_str(), &end);
            // !(x >= 0) also refuses NaN, which any comparison fails.
            if (!end || *end != '\0' || !(o.tolerance >= 0.0) || !std::isfinite(o.tolerance))
                return UsageError("--tolerance needs a length of 0 or more, not '" + text + "'");
        } else if (a == "--stock-cylinder") {
            std::string text;
            double v[3];
            if (!take(text) || !ParseNumbers(text, 3, v))
                return UsageError("--stock-cylinder needs three numbers XMIN,XMAX,RADIUS");
            o.cylinder.xMin = v[0];
            o.cylinder.xMax = v[1];
            o.cylinder.radius = v[2];
            o.hasCylinder = true;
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
    // These checks run after every argument, so option order does not matter. When both of these
    // options are given, the message names --tolerance.
    if (o.design.empty() && (o.tolerance >= 0.0 || !o.deviationMap.empty()))
        return UsageError(std::string(o.tolerance >= 0.0 ? "--tolerance" : "--deviation-map") +
                          " needs --compare DESIGN.stl");
    // A box and a cylinder are two different stocks and cannot both be given.
    if (o.hasStock && o.hasCylinder)
        return UsageError("--stock and --stock-cylinder exclude each other");
    return 0;
}

// A bar on standard error, from the first second of a run on.
class ProgressBar {
public:
    // The bar is off unless standard error is a terminal, so redirected logs get no
    // carriage-return lines.
    explicit ProgressBar(bool enabled)
        : enabled_(enabled && ::isatty(STDERR_FILENO)), start_(Clock::now()) {}
    ~ProgressBar() { Clear(); }

    void Show(double fraction) {
        if (!enabled_)
            return;
        // Nothing is drawn in the first second, so short runs show no bar.
        if (!shown_ && std::chrono::duration<double>(Clock::now() - start_).count() < 1.0)
            return;
        const int percent = static_cast<int>(fraction * 100.0 + 0.5);
        // The line is redrawn only when the rounded percent changes: 0.334 gives 33 and 0.336
        // gives 34.
        if (shown_ && percent == percent_)
            return;
        shown_ = true;
        percent_ = percent;
        const int width = 40;
        const int filled = static_cast<int>(fraction * width + 0.5);
        // filled is clamped to 0 to 40; a fraction of 0.5 gives 20 '#' followed by 20 '-'.
        std::string bar(static_cast<size_t>(std::max(0, std::min(width, filled))), '#');
        bar.resize(width, '-');
        std::fprintf(stderr, "\rkerfo-sim [%s] %3d%%", bar.c_str(), percent);
        std::fflush(stderr);
    }
    void Clear() {
        if (shown_) {
            // The bar line is 57 characters ("kerfo-sim [", 40 bar characters, "] " and "100%"),
            // so 60 spaces blank it.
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
// long job, a closed pipe): copied into fixed buffers, since the handler may
// only unlink.
char g_temporaries[4][PATH_MAX + 64];
// The handler reads this count, so each slot is filled before the count that covers it is raised.
volatile std::sig_atomic_t g_temporaryCount = 0;

// Unlinks every registered temporary, then restores the default action and raises the signal again
// so the process ends with that signal's own status.
void RemoveTemporariesAndDie(int signal) {
    for (int i = 0; i < g_temporaryCount; ++i)
        ::unlink(g_temporaries[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void RemoveOnSignal(const SafeOutput& out) {
    const std::string& temp = out.TempPath();
    // Direct outputs have no temporary and are skipped. A path too long for a slot, or a fifth
    // output, is not registered.
    if (temp.empty() || temp.size() >= sizeof g_temporaries[0] || g_temporaryCount >= 4)
        return;
    std::memcpy(g_temporaries[g_temporaryCount], temp.c_str(), temp.size() + 1);
    // The count is raised only after the copy is complete.
    g_temporaryCount = g_temporaryCount + 1;
}

// The summary's stream: standard error when an output streams to standard
// output, so that the two do not mix.
std::FILE* g_summary = stdout;

// The text after the last '/': "a/b.nc" gives "b.nc", and a name ending in '/' gives "".
std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "T1 "name" (kind, diameter D unit)", the diameter in the tool's own unit.
std::string ToolText(int number) {
    // A number missing from the crib gives just "T5".
    std::string text = "T" + std::to_string(number);
    const int index = findToolByNumber(g_toolCrib, number);
    if (index < 0)
        return text;
    const CToolClass& t = g_toolCrib[static_cast<size_t>(index)];
    const char* kind = toolKindText(t.toolType);
    char diameter[64];
    // %.4g keeps up to four significant digits: 6.35 gives "6.35 mm" and 0.25 gives "0.25 in".
    std::snprintf(diameter, sizeof diameter, "%.4g %s", t.diameter, t.metric ? "mm" : "in");
    text += " \"" + wideToNarrow(t.name) + "\" (" + (*kind ? kind : "tool") + ", diameter " +
            diameter + ")";
    return text;
}

// The context that the printed findings and the JSON report share: the job's base name, the unit,
// the grid step and the tool descriptions.
FindingsContext ContextOf(const Options& o, const HeadlessSim& sim) {
    FindingsContext context;
    context.job = BaseName(o.job);
    context.unit = sim.UnitName();
    context.gridStep = sim.block.CellSize();
    context.toolText = [](int tool) { return ToolText(tool); };
    return context;
}

// The time the crash check took and its findings.
void PrintCrashCheck(const Options& o, const HeadlessSim& sim, const FindingGroups& groups) {
    if (!o.crashCheck)
        return;
    // The CPU pass measures as it cuts (its time is the render's); only
    // with the OpenGL pass does the check stamp on its own.
    if (sim.stock.measureSeconds > 0.0)
        std::fprintf(g_summary, "Crash check time: %.3f s\n", sim.stock.measureSeconds);
    PrintFindings(g_summary, groups, ContextOf(o, sim));
}

// The reason a writer or the stream gave, with the system's error when the
// writer did not name one.
std::string WriteError(const std::string& writer, int err) {
    // When the writer's reason already contains strerror(err), or no error was set, it is returned
    // unchanged; otherwise ": " and the system's text are appended.
    if (err == 0 || writer.find(std::strerror(err)) != std::string::npos)
        return writer;
    return writer + ": " + std::strerror(err);
}

// One output of the run: its option, its name and the file being written.
struct Output {
    // option and what name the output in messages. path points into Options, so an empty string
    // means the output was not asked for.
    const char* option;
    const char* what;
    const std::string* path;
    SafeOutput file;
};

// An output that would destroy the job, the tool file or another output of
// the run; "" when none does. Two outputs may share only /dev/null.
std::string OverwriteConflict(const Options& o, Output* outputs, size_t count) {
    // The tool file's identity is taken after main has filled in the default path.
    const FileIdentity job = IdentityOf(o.job);
    const FileIdentity tools = IdentityOf(o.tools);
    const FileIdentity null = IdentityOf("/dev/null");
    std::vector<FileIdentity> ids;
    for (size_t i = 0; i < count; ++i)
        ids.push_back(IdentityOf(outputs[i].path->empty() ? std::string() : *outputs[i].path));
    for (size_t i = 0; i < count; ++i) {
        if (outputs[i].path->empty())
            continue;
        const std::string name = std::string(outputs[i].option) + " " + *outputs[i].path;
        // The order of checks is the job, the tool file, the design, then the earlier outputs; the
        // first conflict found is reported.
        if (SameFile(ids[i], job))
            return name + " is the job " + o.job + " itself; choose another file";
        if (SameFile(ids[i], tools))
            return name + " is the tool file " + o.tools + "; choose another file";
        if (!o.design.empty() && SameFile(ids[i], IdentityOf(o.design)))
            return name + " is the design " + o.design + "; choose another file";
        // Each pair is checked once (j < i). Two outputs that are both /dev/null have equal
        // identities but are allowed.
        for (size_t j = 0; j < i; ++j)
            if (!outputs[j].path->empty() && SameFile(ids[i], ids[j]) && !SameFile(ids[i], null))
                return name + " and " + outputs[j].option + " " + *outputs[j].path +
                       " are the same file; give each output its own";
    }
    return "";
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    // A negative code means help was printed and ends with exit 0; any other nonzero code is
    // returned as it is.
    if (const int code = ParseArguments(argc, argv, o))
        return code < 0 ? 0 : code;
    if (o.tools.empty())
        o.tools = toolDatabasePath(ProgramDir());

    // A closed pipe ends the run like Ctrl-C: no temporary file stays.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(signal, RemoveTemporariesAndDie);

    // This order fixes the references taken below: 0 is the height map, 1 the STL, 2 the report
    // and 3 the deviation map.
    Output outputs[] = {{"--heightmap", "height map", &o.heightmap, {}},
                        {"--stl", "STL", &o.stl, {}},
                        {"--report", "report", &o.report, {}},
                        {"--deviation-map", "deviation map", &o.deviationMap, {}}};
    // A conflict is refused with exit 2 before any file is opened or touched.
    const std::string conflict = OverwriteConflict(o, outputs, 4);
    if (!conflict.empty()) {
        std::fprintf(stderr, "kerfo-sim: %s\n", conflict.c_str());
        return 2;
    }
    // The outputs are opened first, so that a target that cannot take them
    // is told before a long run; regular files only appear when complete.
    std::string error;
    // The identity of standard output is taken once for comparison with each opened output.
    const FileIdentity standardOutput = IdentityOf("-");
    for (Output& out : outputs) {
        if (out.path->empty())
            continue;
        // A failed open ends the run with exit 1. Outputs already opened remove their temporaries
        // through SafeOutput's destructor, which calls Abort.
        if (!out.file.Open(*out.path, error))
            return Fail(error);
        RemoveOnSignal(out.file);
        // Only an output written straight into standard output moves the summary to standard
        // error.
        if (out.file.Direct() && SameFile(IdentityOf(*out.path), standardOutput))
            g_summary = stderr;
    }
    SafeOutput& pngOut = outputs[0].file;
    SafeOutput& stlOut = outputs[1].file;
    SafeOutput& reportOut = outputs[2].file;
    SafeOutput& mapOut = outputs[3].file;
    // The design is read before the run, so that a bad file is told at once.
    DesignModel design;
    if (!o.design.empty() && !ReadDesignStl(o.design, design, error))
        return Fail("design model " + error);
    HeadlessSim sim(o.resolution);
    sim.block.gridChoice = o.gridChoice;
    // The stock choice is set before the tools and the job are loaded.
    if (o.hasStock && !sim.SetStock(o.stock, error))
        return Fail("--stock: " + error);
    if (o.hasCylinder && !sim.SetCylinder(o.cylinder, error))
        return Fail("--stock-cylinder: " + error);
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
    // Whether the job turns A is known only after it is loaded, so a --stock box is refused here.
    if (o.hasStock && sim.Rotary())
        return Fail("--stock: " + o.job +
                    " turns A and is cut from a cylinder; give --stock-cylinder instead");
    if (!sim.CheckTools(o.whatIf, error))
        return Fail(o.job + ": " + error);
    const int standIn = sim.StandInForUnnamedTool(o.whatIf);
    if (standIn >= 0)
        std::fprintf(stderr,
                     "kerfo-sim: warning: the job cuts before it names a tool (no T word yet); "
                     "those moves are cut with the crib's %s; --what-if N cuts the whole job "
                     "with crib tool N instead\n",
                     ToolText(g_toolCrib[static_cast<size_t>(standIn)].tNumber).c_str());
    sim.job.SetCrashCheck(o.crashCheck);

    {
        // The bar lives in this block, so its destructor clears the line before the summary is
        // printed.
        ProgressBar bar(o.progress);
        if (!sim.Run(
                o.whatIf, [&](double f) { bar.Show(f); }, error))
            return Fail(o.job + ": " + error);
    }

    // The overlay's job lines, each with its unit and meaning.
    for (const std::string& line : sim.JobLines()) {
        std::string text = line;
        // Overlay lines are matched by prefix and given their unit and meaning; other lines print
        // as they are.
        if (text.rfind("Linear units:", 0) == 0)
            text += std::string(" ") + sim.UnitName() +
                    " (length of the tool path: every move, rapids included)";
        else if (text == "Extents:")
            text += std::string(" (") + sim.UnitName() + ", the tool path's box)";
        else if (text.rfind("Total Lines:", 0) == 0)
            text += " (points of the drawn tool path)";
        std::fprintf(g_summary, "%s\n", text.c_str());
    }
    // The host's warnings about the job (no unit declared, codes skipped, travel limits).
    for (const std::string& line : sim.host.log)
        if (line.rfind("Tarsk: warning: ", 0) == 0)
            std::fprintf(g_summary, "Warning: %s\n", line.c_str() + 16);
    std::fprintf(g_summary, "Records: %d\n", sim.job.m_count);
    std::string tools;
    for (int t : sim.toolsUsed) {
        tools += tools.empty() ? "" : ", ";
        if (t == 0 && standIn >= 0)
            tools += ToolText(g_toolCrib[static_cast<size_t>(standIn)].tNumber) +
                     " before the job's first T word";
        else
            tools += ToolText(t);
    }
    if (tools.empty())
        tools = "none";
    std::fprintf(g_summary, "Tools used: %s%s\n", tools.c_str(), o.whatIf >= 0 ? " (what if)" : "");
    // There may be no depth grid; it then prints as 0 x 0 and the backend as "none".
    const ZMap* grid = sim.block.zmap.get();
    if (sim.Rotary()) {
        const RotaryStock& turned = sim.rotary.Stock();
        std::fprintf(g_summary,
                     "Resolution: %s, turned stock %d columns x %d rays, step %.5g %s, %.4g "
                     "degrees\n",
                     ResolutionName(o.resolution), turned.Columns(), turned.Rays(),
                     turned.ColumnWidth(), sim.UnitName(), turned.TurnStep());
        const RotaryCylinder& c = sim.rotary.Cylinder();
        std::fprintf(g_summary, "Stock: cylinder X%s..%s radius %s\n", Length(c.xMin).c_str(),
                     Length(c.xMax).c_str(), Length(c.radius).c_str());
    } else {
        std::fprintf(g_summary, "Resolution: %s, depth grid %d x %d, %s\n",
                     ResolutionName(o.resolution), grid ? grid->pixelsX : 0,
                     grid ? grid->pixelsY : 0, sim.StepText().c_str());
        std::fprintf(g_summary, "Depth grid: %s\n",
                     grid ? DepthGridBackendName(grid->Backend()) : "none");
    }
    if (sim.Rotary()) {
        // The cylinder's line above says what was cut.
    } else if (o.hasStock) {
        std::fprintf(g_summary, "Stock: %.4f,%.4f,%.4f,%.4f,%.4f,%.4f\n", o.stock.min.x(),
                     o.stock.min.y(), o.stock.min.z(), o.stock.max.x(), o.stock.max.y(),
                     o.stock.max.z());
    } else {
        // The job's own stock: its path widened by the largest tool.
        const GLBox& b = sim.block.stockObject.bounds;
        // A fitted stock's top is Z = 0, so 0 is printed as its top.
        std::fprintf(g_summary, "Stock: %.4f,%.4f,%.4f,%.4f,%.4f,%.4f (fitted to the job)\n",
                     b.min.x(), b.min.y(), sim.block.stockObject.bottomZ, b.max.x(), b.max.y(),
                     0.0);
    }
    std::fprintf(g_summary, "Steps: %" PRId64 "\n", sim.steps);
    std::fprintf(g_summary, "Ticks: %" PRId64 "\n", sim.ticks);
    std::fprintf(g_summary, "Wall time: %.3f s\n", sim.wallSeconds);
    std::fprintf(g_summary, "Engine time: render %.3f s, read-back %.3f s, cell refresh %.3f s\n",
                 sim.renderSeconds, sim.readBackSeconds, sim.refreshSeconds);
    // A zero wall time prints 0 instead of dividing by zero.
    std::fprintf(g_summary, "Steps per second: %.0f\n",
                 sim.wallSeconds > 0.0 ? static_cast<double>(sim.steps) / sim.wallSeconds : 0.0);
    std::fprintf(g_summary, "Removed volume: %.4f %s^3\n", sim.RemovedVolume(), sim.UnitName());
    const FindingGroups groups =
        GroupFindings(sim.job.m_check.Findings(), GridLimits::OfStep(sim.block.CellSize()));
    PrintCrashCheck(o, sim, groups);
    CompareRun compare;
    if (!o.design.empty()) {
        // An explicit --tolerance wins; otherwise DefaultTolerance derives one from the grid step
        // and the unit.
        const double tolerance =
            o.tolerance >= 0.0 ? o.tolerance : DefaultTolerance(sim.block.CellSize(), g_bMetric);
        if (!CompareStockWithDesign(sim.Grid(), sim.block.stockObject.bottomZ, design, tolerance,
                                    compare, error))
            return Fail("cannot compare with " + o.design + ": " + error);
        PrintCompare(g_summary, compare, design, BaseName(o.design), sim.UnitName());
    }
    // Flushed so the summary is out before any output failure is printed on standard error.
    std::fflush(g_summary);

    // Every output is written even when one fails (a full disk), each
    // failure told with its reason.
    bool allWritten = true;
    // errno is saved before Commit or Abort can change it. A writer's failure gets the saved
    // system error added to its reason, while a Commit failure already names its own. Either way
    // the temporary is removed, the failure is printed, allWritten turns false and the next output
    // is still written.
    auto written = [&](Output& out, bool ok, std::string reason) {
        const int err = errno;
        if (ok && out.file.Commit(reason))
            return;
        if (ok)
            out.file.Abort();
        else {
            reason = WriteError(reason, err);
            out.file.Abort();
        }
        allWritten = false;
        std::fprintf(stderr, "kerfo-sim: %s %s not written: %s\n", out.what, out.path->c_str(),
                     reason.c_str());
    };
    if (pngOut.IsOpen()) {
        const HeightMap map =
            sim.Rotary() ? MakeRotaryHeightMap(sim.rotary.Stock(), sim.UnitName(), BaseName(o.job))
                         : MakeHeightMap(sim.Grid(), sim.block.stockObject.bottomZ, sim.UnitName(),
                                         BaseName(o.job));
        // errno is cleared before each writer, so WriteError only adds an error set during this
        // write.
        errno = 0;
        const bool ok = WriteHeightMapPng(pngOut.File(), map, error);
        written(outputs[0], ok, error);
    }
    if (stlOut.IsOpen()) {
        const std::string header =
            "Kerfo cut stock of " + BaseName(o.job) + ", " + sim.UnitName() + ", binary STL";
        const double tolerance =
            o.stlTolerance >= 0.0 ? o.stlTolerance : (grid ? grid->cellSize / 2 : 0.0);
        // Storage that sim.Heights fills; it must live through the STL call.
        std::vector<float> heights;
        StlFigures stl;
        errno = 0;
        const bool ok =
            sim.Rotary()
                ? WriteRotaryStl(stlOut.File(), sim.rotary.Stock(), header, stl.triangles, error)
                : WriteStockStl(stlOut.File(), sim.Heights(heights), tolerance, header, stl, error);
        written(outputs[1], ok, error);
        if (ok && !sim.Rotary())
            std::fprintf(g_summary,
                         "STL: %u triangles, within %.5g %s of the depth grid, volume %.4f %s^3 "
                         "(the grid's %.4f)\n",
                         stl.triangles, tolerance, sim.UnitName(), stl.volume, sim.UnitName(),
                         sim.StockVolume() - sim.RemovedVolume());
    }
    if (reportOut.IsOpen()) {
        errno = 0;
        FindingsContext context = ContextOf(o, sim);
        if (!o.design.empty())
            context.extraMembers = CompareJsonMember(compare, BaseName(o.design), sim.UnitName());
        const bool ok = WriteFindingsJson(reportOut.File(), context, groups, error);
        written(outputs[2], ok, error);
    }
    if (mapOut.IsOpen()) {
        // --deviation-map needs --compare, so compare has been filled when this output is open.
        const DeviationMap map =
            MakeDeviationMap(compare.result, sim.UnitName(), BaseName(o.job), BaseName(o.design));
        errno = 0;
        const bool ok = WriteDeviationMapPng(mapOut.File(), map, error);
        written(outputs[3], ok, error);
    }
    // --strict: a move that would crash, or a gouge beyond the tolerance,
    // told by its own exit code even when an output failed.
    const bool gouged = !o.design.empty() && compare.result.gouge.areaBeyond > 0.0;
    // Exit 3 takes precedence over the exit 1 of a failed output.
    if (o.strict && (HasCrashFindings(groups) || gouged))
        return kExitCrashFound;
    return allWritten ? 0 : 1;
}
