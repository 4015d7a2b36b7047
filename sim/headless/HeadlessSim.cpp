/*
 * Plays a whole job without a window. Tools are loaded into the global crib, the host core reads
 * the G-code, and the job model loads its records, fitting either a stock box or a cylinder
 * through the stock chooser. Run then repeats the job model's timer tick until the job pauses
 * itself at its end. A stock box or cylinder must be set before the job loads, and a job must load
 * before Run. Each Tick records the tools that cut and the stock block's times. Grid, Heights and
 * the volume methods then read the depth grid's read-back copy, which Run refreshes once at the
 * end.
 */
#include "sim/headless/HeadlessSim.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "display/SimOverlay.h"
#include "geometry/TextFormat.h"
#include "host/core/TarskCore.h"
#include "tools/ToolDatabase.h"
#include "tools/ToolFileKind.h"
#include "tools/ToolTable.h"

namespace {

// Ticks without a step (after the cells are built) before playback counts as
// stuck: a tool change costs one, a host that stops answering costs them all.
constexpr int kStuckTicks = 1000;
// How often (in ticks) the progress callback hears from the run.
constexpr std::int64_t kProgressTicks = 64;

// Says why a file could not be opened. It gives the system's error when stat fails and names a
// folder when the path is one; otherwise the file exists and a generic reason is given.
std::string FileProblem(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    return "it cannot be opened";
}

} // namespace

// Members are built in their declaration order, host and view first, so each link handed to a
// later member already exists; reordering the fields would pass unbuilt objects.
HeadlessSim::HeadlessSim(int resolution)
    : view(resolution), block(EngineLinks{&view, &view, nullptr}), stock(block), rotary(host, view),
      chooser(stock, rotary), job(host, view, chooser) {
    // As when the simulator dialog is created: metric until a job says otherwise.
    g_bMetric = true;
    // Nothing draws the cells here; the exports read the grid.
    block.refreshCells = false;
}

HeadlessSim::~HeadlessSim() {
    tarskUnloadJob();
}

bool HeadlessSim::LoadTools(const std::string& path, std::string& error, std::string* warning) {
    struct stat st;
    // A folder is refused up front with its own message, before the loader is asked to open it.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot read tool database " + path + ": it is a folder";
        return false;
    }
    switch (loadToolFile(path, g_toolCrib)) {
    case ToolFileLoad::NotOpened:
        error = "cannot read tool database " + path + ": " + FileProblem(path);
        return false;
    // A damaged database still counts as loaded when it gave at least one complete tool; the
    // warning, if asked for, gives how many.
    case ToolFileLoad::DamagedDatabase:
        if (g_toolCrib.empty()) {
            error = "tool database " + path +
                    " is damaged: no complete tool record in it (neither a tool database nor a "
                    "text tool table)";
            return false;
        }
        if (warning)
            *warning =
                FormatText("tool database %s is damaged or truncated; %zu complete tools read",
                           path.c_str(), g_toolCrib.size());
        return true;
    case ToolFileLoad::TableTooLarge:
        // The limit is printed in MiB by shifting the byte count down 20 bits: 8388608 bytes
        // prints as 8.
        error = FormatText("tool table %s is larger than %zu MiB: not read", path.c_str(),
                           kMaxToolTableBytes >> 20);
        return false;
    case ToolFileLoad::Table:
        if (g_toolCrib.empty()) {
            error = "tool table " + path + " holds no complete tool";
            return false;
        }
        return true;
    // A whole database falls through to the common check below, which still refuses one that holds
    // no tools.
    case ToolFileLoad::Database:
        break;
    }
    if (g_toolCrib.empty()) {
        error = "tool database " + path + " holds no tools";
        return false;
    }
    return true;
}

bool HeadlessSim::LoadJob(const std::string& path, std::string& error) {
    return FinishLoad(tarskLoadJob(path.c_str()), error);
}

bool HeadlessSim::LoadJobText(const std::string& text, const std::string& name,
                              std::string& error) {
    return FinishLoad(tarskLoadJobText(text.c_str(), name.c_str()), error);
}

bool HeadlessSim::FinishLoad(int hostResult, std::string& error) {
    // A nonzero host result means the G-code was not read. The core's own reason is used when it
    // gave one, and the job is marked invalid so Run refuses it.
    if (hostResult != 0) {
        char reason[1024];
        tarskGetLoadError(reason, sizeof reason);
        error = reason[0] ? reason : "the host could not read the job";
        job.m_bJobValid = false;
        return false;
    }
    // Metric again before the job model loads, as at construction, so an earlier job's units do
    // not carry over.
    g_bMetric = true;
    job.m_bJobValid = true;
    if (!job.LoadJob())
        job.m_bJobValid = false;
    // Rotary() is asked only after the job model loads, since the chooser decides it with the
    // loaded job; a rotary job without a ready cylinder fails with a hint.
    if (job.m_bJobValid && Rotary() && !rotary.Stock().Ready()) {
        error = "no cylinder to cut: " + rotary.SetupError() + " (give --stock-cylinder)";
        job.m_bJobValid = false;
        return false;
    }
    if (job.m_bJobValid)
        return true;
    // The job model said why in the host log or on the status panel.
    error = "the simulator rejected the job";
    // Every matching status line and host log line is appended, status first, so the error may
    // carry several reasons.
    for (const HeadlessView::Status& s : view.status)
        if (s.text.rfind("File Rejected", 0) == 0)
            error += ": " + s.text;
    for (const std::string& line : host.log)
        if (line.find("File Rejected") != std::string::npos)
            error += ": " + line;
    // What the user can do about it.
    if (error.find("no motion found") != std::string::npos)
        error += " (the job has no move: there is nothing to simulate)";
    return false;
}

bool HeadlessSim::SetStock(const GLBox& box, std::string& error) {
    const GLPoint& lo = box.min;
    const GLPoint& hi = box.max;
    // Far beyond any machine; keeps the arithmetic on the box finite.
    const double limit = 1e6;
    // Each coordinate must be finite and no larger than 1e6 in size. NaN fails isfinite, and the
    // negated comparisons below would refuse it as well.
    for (double v : {lo.x(), lo.y(), lo.z(), hi.x(), hi.y(), hi.z()}) {
        if (!std::isfinite(v) || std::fabs(v) > limit) {
            error = "stock box values must be finite numbers within +/-1000000";
            return false;
        }
    }
    // The order is strict on each axis, so a box whose minimum X equals its maximum X is empty and
    // refused.
    if (!(lo.x() < hi.x()) || !(lo.y() < hi.y()) || !(lo.z() < hi.z())) {
        error = "stock box is empty: each minimum must be below its maximum";
        return false;
    }
    // A minimum Z of -10 with a maximum Z of 0 passes. A minimum Z of 0, or a maximum Z of -1,
    // fails.
    if (!(lo.z() < 0.0) || hi.z() < 0.0) {
        error = "the stock's top is Z = 0: ZMIN must be below 0 and ZMAX 0 or above";
        return false;
    }
    // The box is only recorded here; the stock link uses it when the job model sets up the stock,
    // which is why this call must come before LoadJob.
    stock.box = box;
    stock.hasBox = true;
    return true;
}

bool HeadlessSim::SetCylinder(const RotaryCylinder& cylinder, std::string& error) {
    return rotary.SetCylinder(cylinder, error);
}

std::vector<int> HeadlessSim::CuttingTools(bool* cutsUnnamed) const {
    std::vector<int> tools;
    if (cutsUnnamed)
        *cutsUnnamed = false;
    // Records with an index below this come before the first T word and carry no tool number the
    // job named.
    const std::int32_t unnamed = tarskRecordsBeforeToolWord();
    // A cylinder's top is its radius.
    const double top = Rotary() ? rotary.Cylinder().radius : 0.0;
    double lastZ = 0.0; // playback starts at (0, 0, 0, 0)
    // A move can cut when it is an arc, or a straight move whose start (the previous record's Z)
    // or end lies below the top. With a top of 0, a move from Z 5 to Z -2 counts, but one from Z 5
    // to Z 1 does not.
    for (std::int32_t i = 0; i < job.m_count; ++i) {
        const void* bytes = nullptr;
        // Reading stops at the first record the host cannot give; the cast only reaches the host
        // call, which is not const.
        if (const_cast<CoreHostLink&>(host).ToolPathGetExecution(i, &bytes) != 0 || !bytes)
            break;
        const ExecRecord r = ExecRecord::FromBytes(bytes);
        const double z = r.z;
        if (!r.straight() || z < top || lastZ < top) {
            const int t = r.toolNumber();
            if (i < unnamed) {
                if (cutsUnnamed)
                    *cutsUnnamed = true;
            } else if (std::find(tools.begin(), tools.end(), t) == tools.end()) {
                tools.push_back(t);
            }
        }
        lastZ = z;
    }
    return tools;
}

bool HeadlessSim::CheckTools(int whatIf, std::string& error) const {
    std::vector<int> missing;
    // With a what-if tool only that number is checked, since it cuts every move.
    if (whatIf >= 0) {
        if (findToolByNumber(g_toolCrib, whatIf) < 0)
            missing.push_back(whatIf);
    } else {
        for (int t : CuttingTools())
            if (findToolByNumber(g_toolCrib, t) < 0)
                missing.push_back(t);
    }
    if (missing.empty())
        return true;
    // Sorting lists the numbers in rising order: missing 5 and 2 print as "T2, T5".
    std::sort(missing.begin(), missing.end());
    std::string numbers;
    for (size_t i = 0; i < missing.size(); ++i)
        numbers += (i == 0 ? "T" : ", T") + std::to_string(missing[i]);
    std::string crib;
    // The crib's numbers are listed in crib order, to show what the user can pick from.
    for (const CToolClass& t : g_toolCrib)
        crib += (crib.empty() ? "T" : ", T") + std::to_string(t.tNumber);
    if (whatIf >= 0)
        error = "the tool crib has no tool number " + numbers + " for --what-if; it holds " + crib;
    else
        error = std::string("the job calls tool number") + (missing.size() > 1 ? "s " : " ") +
                numbers + ", which the tool crib lacks; add " +
                (missing.size() > 1 ? "them" : "it") +
                " to the crib (kerfo-tools import), or cut the whole job with a crib tool "
                "with --what-if N (the crib holds " +
                crib + ")";
    return false;
}

int HeadlessSim::StandInForUnnamedTool(int whatIf) {
    bool cutsUnnamed = false;
    CuttingTools(&cutsUnnamed);
    // Nothing is added when a what-if tool cuts everything, when no unnamed move cuts, or when the
    // crib has no tool to copy.
    if (whatIf >= 0 || !cutsUnnamed || g_toolCrib.empty())
        return -1;
    // The moves before the first T word carry the reader's number 0.
    const int own = findToolByNumber(g_toolCrib, 0);
    if (own >= 0)
        return own;
    // A copy of the crib's first tool, renumbered 0 to match the moves before the first T word, is
    // appended at the end of the crib.
    CToolClass standIn = g_toolCrib.front();
    standIn.tNumber = 0;
    g_toolCrib.push_back(standIn);
    // The fitted stock holds the stand-in too.
    if (job.m_bJobValid)
        job.ResetSimulation();
    return 0;
}

bool HeadlessSim::Run(int whatIf, const Progress& progress, std::string& error) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    // The figures are cleared before the checks, so a failed run leaves zeros rather than the
    // previous run's numbers.
    steps = ticks = 0;
    toolsUsed.clear();
    wallSeconds = renderSeconds = readBackSeconds = refreshSeconds = 0.0;
    rotary.cutSeconds = 0.0;
    if (!job.m_bJobValid) {
        error = "no job is loaded";
        return false;
    }
    // A box run needs the stock block's height map, while a rotary run cuts the cylinder and skips
    // this check. Status lines naming a "Failure" explain why setup failed.
    if (!Rotary() && !block.HasHeightMap()) {
        error = "the depth grid could not be set up";
        for (const HeadlessView::Status& s : view.status)
            if (s.text.find("Failure") != std::string::npos)
                error += ": " + s.text;
        return false;
    }

    job.OnSpeed(100);
    // A what-if tool is selected through the tool box's close handler, as choosing it in the Tool
    // Crib would do.
    if (whatIf >= 0) {
        job.m_bWhatIf = 1;
        job.OnToolBoxClosed(findToolByNumber(g_toolCrib, whatIf));
        // The fitted stock holds the tool that cuts.
        job.ResetSimulation();
    }
    // The job model sets m_bPause itself at the job's end, which is the only way the loop below
    // ends without an error.
    job.m_bPause = 0;

    // Counts consecutive ticks that queued no point while the chooser was not building cells. Any
    // tick with points resets the count, so only 1001 idle ticks in a row fail the run.
    int still = 0;
    for (;;) {
        Tick();
        steps += static_cast<std::int64_t>(job.m_points.size());
        if (job.m_bPause)
            break;
        if (job.m_points.empty() && !chooser.IsBuilding()) {
            if (++still > kStuckTicks) {
                error = FormatText("playback stopped moving at record %d of %d", job.m_index,
                                   job.m_count);
                return false;
            }
        } else {
            still = 0;
        }
        // Progress is reported every 64 ticks: with 500 of 2000 records done it reports 0.25. A
        // job with no records hears only the final 1.0.
        if (progress && ticks % kProgressTicks == 0 && job.m_count > 0)
            progress(static_cast<double>(job.m_index) / job.m_count);
    }
    // The points stepped in the last tick are cut by the next one.
    Tick();
    // One read-back after the last cut brings the copy that Grid, Heights and the volumes read up
    // to date.
    if (block.zmap)
        block.zmap->ReadBack();
    if (progress)
        progress(1.0);
    wallSeconds = std::chrono::duration<double>(clock::now() - start).count();
    // On a rotary run the time comes from the rotary link's total, since Tick sums no stock block
    // times for it.
    if (Rotary())
        renderSeconds = rotary.cutSeconds;
    return true;
}

void HeadlessSim::Tick() {
    // This is taken before OnTimer: the points queued before this tick are what it cuts.
    const bool cutting = !job.m_points.empty();
    // Only a tick that cuts writes these.
    block.lastTick = CSimBlock3d::TickTimes();
    job.OnTimer();
    ++ticks;
    if (!cutting)
        return;
    // A rotary tick only records its tool, skipping negative numbers; its time is summed by the
    // rotary link.
    if (Rotary()) {
        const int t = rotary.ToolNumber();
        if (t >= 0 && std::find(toolsUsed.begin(), toolsUsed.end(), t) == toolsUsed.end())
            toolsUsed.push_back(t);
        return;
    }
    if (block.toolInUse >= 0 &&
        std::find(toolsUsed.begin(), toolsUsed.end(), block.toolInUse) == toolsUsed.end())
        toolsUsed.push_back(block.toolInUse);
    // The stock block's times are in milliseconds, divided by 1000 here for seconds.
    renderSeconds += block.lastTick.render / 1000.0;
    readBackSeconds += block.lastTick.readBack / 1000.0;
    refreshSeconds += block.lastTick.refresh / 1000.0;
}

std::vector<std::string> HeadlessSim::JobLines() const {
    // The overlay's own information lines for this job; its left-hand block
    // starts with them.
    OverlayInfo info;
    info.jobValid = job.m_bJobValid;
    info.pathLength = job.m_pathLength;
    info.cutTimeMinutes = job.m_cutTime;
    info.extents = job.m_extents;
    info.totalLines = static_cast<int>(job.m_path.size());
    std::vector<std::string> lines;
    // Only left-aligned overlay lines are taken, up to and including "Total Lines:", so later
    // left-hand lines are left out.
    for (const OverlayLine& line : SimOverlay().InfoLines(info)) {
        if (line.align != 0)
            continue;
        lines.push_back(line.text);
        if (line.text.rfind("Total Lines:", 0) == 0)
            break;
    }
    return lines;
}

DepthGrid HeadlessSim::Grid() const {
    DepthGrid g;
    const ZMap* grid = block.zmap.get();
    if (!grid)
        return g;
    // The pointer refers to the grid's own read-back copy, so it is usable only while block.zmap
    // and its copy stay unchanged.
    g.depth = grid->depthCopy.data();
    g.count = grid->depthCopy.size();
    g.pixelsX = grid->pixelsX;
    g.pixelsY = grid->pixelsY;
    g.halfRange = grid->depthNear;
    g.xMin = grid->boxMin.x();
    g.xMax = grid->boxMax.x();
    g.yMin = grid->boxMin.y();
    g.yMax = grid->boxMax.y();
    return g;
}

StockHeights HeadlessSim::Heights(std::vector<float>& store) const {
    StockHeights h;
    const ZMap* grid = block.zmap.get();
    // An empty copy, or one whose size is not pixelsX times pixelsY, gives an empty result.
    if (!grid || grid->depthCopy.empty() ||
        grid->depthCopy.size() != static_cast<size_t>(grid->pixelsX) * grid->pixelsY)
        return h;
    store.resize(grid->depthCopy.size());
    // Each depth becomes a Z height; store owns the floats and h.z points into it, so store must
    // outlive the result.
    for (size_t k = 0; k < store.size(); ++k)
        store[k] = static_cast<float>(grid->HeightOf(grid->depthCopy[k]));
    h.z = store.data();
    h.pixelsX = grid->pixelsX;
    h.pixelsY = grid->pixelsY;
    h.xMin = grid->boxMin.x();
    h.xMax = grid->boxMax.x();
    h.yMin = grid->boxMin.y();
    h.yMax = grid->boxMax.y();
    h.bottom = block.stockObject.bottomZ;
    return h;
}

double HeadlessSim::StockVolume() const {
    const ZMap* grid = block.zmap.get();
    if (!grid)
        return 0.0;
    // The grid's rectangle times the stock depth below Z = 0: 100 by 50 with a bottom Z of -10
    // gives 50000, and a bottom at or above 0 gives 0.
    return (grid->boxMax.x() - grid->boxMin.x()) * (grid->boxMax.y() - grid->boxMin.y()) *
           std::max(0.0, -block.stockObject.bottomZ);
}

double HeadlessSim::RemovedVolume() const {
    if (Rotary())
        return rotary.Stock().RemovedVolume();
    const ZMap* grid = block.zmap.get();
    if (!grid || grid->depthCopy.empty() || grid->pixelsX <= 0 || grid->pixelsY <= 0)
        return 0.0;
    const double bottom = block.stockObject.bottomZ;
    // Each pixel stands for its share of the projected stock rectangle.
    const double pixelW = (grid->boxMax.x() - grid->boxMin.x()) / grid->pixelsX;
    const double pixelH = (grid->boxMax.y() - grid->boxMin.y()) / grid->pixelsY;
    long double depthSum = 0.0L;
    for (float d : grid->depthCopy) {
        // Heights are clamped to the bottom, so a cut through the stock adds its full depth and no
        // more, and heights at or above 0 add nothing. With 0.5 by 0.5 pixels, a height of -3 adds
        // 3 × 0.25 = 0.75.
        const double z = std::max(grid->HeightOf(d), bottom);
        if (z < 0.0)
            depthSum -= z;
    }
    return static_cast<double>(depthSum) * pixelW * pixelH;
}

std::string HeadlessSim::StepText() const {
    const ZMap* grid = block.zmap.get();
    // Without a grid the step reads 0 in the current unit.
    if (!grid || grid->pixelsX <= 0 || grid->pixelsY <= 0)
        return FormatText("step 0 %s", UnitName());
    // The true size of a pixel; both sides when they differ in print.
    const std::string x = FormatText("%.5g", grid->StepX());
    const std::string y = FormatText("%.5g", grid->StepY());
    // Both sides are printed with %.5g and compared as text, so 0.97678 on each side gives "step
    // 0.97678 mm".
    std::string text = x == y ? "step " + x : "step X " + x + " Y " + y;
    text += std::string(" ") + UnitName();
    // The note gives the pixel bound in units of 2^20 pixels, and adds the framebuffer limit for
    // the OpenGL backend.
    if (grid->PixelEnlarged())
        text += FormatText(
            " (pixel enlarged: the grid is held to %lld M pixels%s)",
            static_cast<long long>(kGridPixelBound >> 20),
            grid->Backend() == DepthGridBackend::OpenGL ? " and the largest framebuffer" : "");
    return text;
}
