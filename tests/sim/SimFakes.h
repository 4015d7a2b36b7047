// In-memory stand-ins for the host, the dialog with its display and the
// stock block, recording what the job model asks of them.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/SimJob.h"

// Records built in memory.
inline ExecRecord Line(double x, double y, double z, int tool = 1, float feed = 100.0f,
                       double a = 0.0, std::uint32_t extraFlags = 0) {
    // Value-initialised, so the centre, normal and any field not set here stay zero. The
    // coordinates are narrowed to the record's floats.
    ExecRecord r{};
    r.flags = ExecRecord::kStraight | extraFlags;
    r.x = static_cast<float>(x);
    r.y = static_cast<float>(y);
    r.z = static_cast<float>(z);
    r.a = static_cast<float>(a);
    r.feed = feed;
    r.tool = static_cast<std::uint32_t>(tool);
    return r;
}

inline ExecRecord Arc(const GLPoint& end, const GLPoint& centre, const GLPoint& normal, bool ccw,
                      int tool = 1, float feed = 100.0f) {
    ExecRecord r{};
    // Only the direction bit is set: clockwise unless ccw, with no kStraight.
    r.flags = ccw ? std::uint32_t{ExecRecord::kCounterClockwise} : 0u;
    r.x = static_cast<float>(end.x());
    r.y = static_cast<float>(end.y());
    r.z = static_cast<float>(end.z());
    r.a = static_cast<float>(end.a());
    r.cx = static_cast<float>(centre.x());
    r.cy = static_cast<float>(centre.y());
    r.cz = static_cast<float>(centre.z());
    r.nx = static_cast<float>(normal.x());
    r.ny = static_cast<float>(normal.y());
    r.nz = static_cast<float>(normal.z());
    r.feed = feed;
    r.tool = static_cast<std::uint32_t>(tool);
    return r;
}

class FakeHost : public HostLink {
public:
    std::vector<ExecRecord> records;
    bool answersUnits = true;
    double units = 210.0;
    std::vector<std::string> log;
    int fetches = 0;

    // Every call is counted, failures included. An index outside 0..size-1 gives -1 and leaves
    // *record as it was. The pointer handed out stays valid only while records is not resized.
    int ToolPathGetExecution(int index, const void** record) override {
        ++fetches;
        if (index < 0 || index >= static_cast<int>(records.size()))
            return -1;
        *record = &records[static_cast<std::size_t>(index)];
        return 0;
    }
    // Only kUnitsVariable is answered, with units (210.0 unless a test changes it). answersUnits
    // false or any other variable gives -13, leaving *value untouched.
    int CntlGetPoundVar(int variable, double* value) override {
        if (!answersUnits || variable != kUnitsVariable)
            return -13;
        *value = units;
        return 0;
    }
    void LogToHost(const std::string& text) override { log.push_back(text); }

    // Counts whole-line exact matches only.
    int Logged(const std::string& text) const {
        return static_cast<int>(std::count(log.begin(), log.end(), text));
    }
};

class FakeView : public SimViewLink {
public:
    std::vector<std::pair<std::string, std::uint32_t>> status;
    int refreshes = 0; // UpdateData(false)
    int resolution = 1;
    int requestedTool = 1;
    bool rebuildPath = false;
    GLBox extents;
    GLPoint toolPosition;
    int fades = 0;
    int invalidates = 0;

    void ShowStatus(const std::string& text, std::uint32_t colour) override {
        status.emplace_back(text, colour);
    }
    // A replaced message goes, the new one is the newest (as on the panel).
    void ReplaceStatus(const std::string& earlier, const std::string& text,
                       std::uint32_t colour) override {
        // Only the first entry equal to earlier goes. If none matches, the new message is simply
        // appended.
        for (auto it = status.begin(); it != status.end(); ++it)
            if (it->first == earlier) {
                status.erase(it);
                break;
            }
        status.emplace_back(text, colour);
    }
    // Only refreshes count; UpdateData(true) is ignored.
    void UpdateData(bool saveAndValidate) override {
        if (!saveAndValidate)
            ++refreshes;
    }
    int GetResolution() const override { return resolution; }
    int GetRequestedTool() const override { return requestedTool; }
    void SetRequestedTool(int tool) override { requestedTool = tool; }
    void SetRebuildPath(bool rebuild) override { rebuildPath = rebuild; }
    void SetExtents(const GLBox& box) override { extents = box; }
    void SetToolPosition(const GLPoint& p) override { toolPosition = p; }
    void FadeStep() override { ++fades; }
    void Invalidate() override { ++invalidates; }

    // Text and colour must both match one entry.
    bool Shown(const std::string& text, std::uint32_t colour) const {
        return std::find(status.begin(), status.end(), std::make_pair(text, colour)) !=
               status.end();
    }
};

class FakeStock : public StockLink {
public:
    std::vector<std::vector<GLPoint>> cut; // the points of every Tick
    bool building = false;
    double cellSize = 1.0;
    double bottom = 0.0;
    // Stays -1 until SetResolution is called, which shows whether it ever was.
    int resolution = -1;
    GLBox box;
    int setups = 0;
    bool hasTool = true; // false: the crib lacks the tool asked for
    int drops = 0;

    // Keeps a copy of the batch, then empties the caller's vector as if every point had been cut.
    void Tick(std::vector<GLPoint>& points) override {
        cut.push_back(points);
        points.clear();
    }
    bool HasTool() const override { return hasTool; }
    void DropTool() override { ++drops; }
    bool IsBuilding() const override { return building; }
    double GetCellSize() const override { return cellSize; }
    void SetBottom(double z) override { bottom = z; }
    void SetResolution(int index) override { resolution = index; }
    void Setup(const GLBox& extents) override {
        box = extents;
        ++setups;
    }
};

// A job model wired to the fakes.
struct SimRig {
    FakeHost host;
    FakeView view;
    FakeStock stock;
    CSimJob job{host, view, stock};

    bool Load(std::vector<ExecRecord> records) {
        host.records = std::move(records);
        // The job must be marked valid before LoadJob runs. A failed load clears the flag again,
        // so a test never sees a job left claimed valid.
        job.m_bJobValid = true;
        const bool ok = job.LoadJob();
        if (!ok)
            job.m_bJobValid = false;
        return ok;
    }
    // Unpaused at the given speed; the view already shows the job's first tool.
    void Play(int speed) {
        job.m_speed = speed;
        job.m_bPause = 0;
    }
    // Runs the timer like the dialog does until playback pauses itself; the
    // number of ticks, or -1 when it never paused.
    int RunToPause(int maxTicks = 100000) {
        // Ticks count from 1, so a job that pauses on its first OnTimer returns 1.
        for (int t = 1; t <= maxTicks; ++t) {
            job.OnTimer();
            if (job.m_bPause)
                return t;
        }
        return -1;
    }
};
