// The job and playback state of the simulator: the job read from the host,
// the drawn tool path with its extents, length and cut time, stepping the
// tool along straight moves and arcs, and the playback rules of the timer and
// the dialog's controls. No widgets: the simulator dialog owns one and binds
// its controls to the members; the host, the dialog with its display and the
// stock block are reached through the links of SimLinks.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "geometry/GLPoint.h"
#include "sim/CrashCheck.h"
#include "sim/ExecRecord.h"
#include "sim/SimLinks.h"

// Host variable that tells the job's units: 210.0 when metric.
inline constexpr int kUnitsVariable = 4006;

// P turned by the rotation that carries the arc normal N onto +Z.
GLPoint ToArcPlane(const GLPoint& N, const GLPoint& P);
// P turned back by the inverse of that rotation.
GLPoint FromArcPlane(const GLPoint& P, const GLPoint& N);

// One arc from S to T about centre C in the plane of normal N, set up once for
// drawing or for one playback step.
struct ArcGeometry {
    // Which coordinate moves linearly with the angle (a helix): the axis the
    // normal lies on, or along the normal itself when it is none of +X, +Y, +Z.
    enum Axial { kAxisX = 0, kAxisY = 1, kAxisZ = 2, kAlongNormal = 3 };

    GLPoint start;  // S
    GLPoint centre; // C, brought into the plane through S
    GLPoint normal; // N as delivered (unit length when kAlongNormal)
    Axial axial = kAxisZ;
    double axialStart = 0.0;
    double axialDelta = 0.0;
    double a0 = 0.0;    // start angle in the arc plane, 0 .. 2 pi
    double sweep = 0.0; // swept angle, above 0 and at most 2 pi
    double radius = 0.0;
    double length = 0.0; // |sweep * radius|
    double aDelta = 0.0; // change of the fourth axis
    bool counterClockwise = false;

    ArcGeometry(const GLPoint& S, const GLPoint& T, const GLPoint& C, const GLPoint& N, bool ccw);
    // The point at parameter k of n (k = n is the end).
    GLPoint PointAt(double k, double n) const;
};

class CSimJob {
public:
    CSimJob(HostLink& host, SimViewLink& view, StockLink& stock);

    // ---- job loading ----
    // Reads the host's job afresh; true when the path list holds points.
    bool LoadJob();
    void ReadRecords();
    void GrowExtents(const GLPoint& p);
    void AppendRecord(const ExecRecord& record);
    // G-code numbers of the tools of the moves that can cut (any arc, any
    // straight move starting or ending below Z = 0), in order of first use.
    const std::vector<int>& CuttingTools() const { return cuttingTools_; }
    // The radius the fitted stock is widened by: the largest cutting tool's,
    // or the selected tool's with "what if" tools on (0 when the crib lacks it).
    double StockToolRadius() const;

    // ---- stepping ----
    bool FetchMove();
    bool LinearStep(double step);
    bool ArcStep(double step);

    // ---- playback ----
    // One tick of the 5 ms playback timer.
    void OnTimer();
    void AdvanceTool();
    // The tool positions handed to the stock since the job model was made.
    std::uint64_t StepsPlayed() const { return stepsPlayed_; }
    void ResetSimulation();
    // The next higher (direction 0) or lower (1) G-code tool number of the crib.
    int FindFavorite(int number, int direction);

    // Control handlers, run after the dialog has read its controls into the
    // members; the dialog gives the display the focus itself.
    void OnPause();
    void OnReverse();
    void OnSpeed(int position);
    void OnReset();
    void OnReload();
    void OnNextFavorite() { OnFavorite(0); }
    void OnPrevFavorite() { OnFavorite(1); }
    void OnWhatIf();
    // After the Tool Crib closed with selectedIndex as its selected tool.
    void OnToolBoxClosed(int selectedIndex);
    // What a run of the Tool Crib did that matters to the tool in use.
    struct CribOutcome {
        int selected = -1;         // the tool selected when it closed, or -1
        bool ok = false;           // closed with OK (Cancel changes no tool)
        int inUseIndex = -1;       // where the tool in use is now, or -1
        bool inUseDeleted = false; // the tool in use was deleted
    };
    void OnToolBoxClosed(const CribOutcome& outcome);
    // With "what if" tools on, the tool in use was deleted and no other has
    // been picked: nothing is cut.
    bool NoToolChosen() const { return m_bWhatIf && m_noToolChosen; }

    // ---- job state ----
    std::vector<pathpnt> m_path;
    GLPoint m_lastPoint;
    GLBox m_extents;
    double m_pathLength = 0.0;
    double m_cutTime = 0.0; // minutes
    double m_arcChord = 0.5;
    std::int32_t m_count = 0;
    bool m_bJobValid = true;

    // ---- motion state ----
    MoveState m_cur;
    MoveState m_prev;
    GLPoint m_toolPos;
    std::int32_t m_index = 0;
    std::int32_t m_lastFetched = -1;
    std::vector<GLPoint> m_points; // stepped in the current tick

    // ---- crash check ----
    // On by default; off, the stock block measures nothing for it.
    void SetCrashCheck(bool on) { m_check.enabled = on; }
    // The move of every point in m_points, in the same order.
    std::vector<StepOrigin> m_pointOrigins;
    CrashCheck m_check;
    // What each group of findings last said on the status panel, by its
    // first finding's index.
    std::map<std::size_t, std::string> m_groupShown;

    // ---- playback controls ----
    int m_bPause = 1;
    int m_bReverse = 0;
    int m_speed = 0;
    int m_bWhatIf = 0;
    std::int32_t m_cribIndex = 0;

    // The stock the last reset set up: the path's box widened by the tool.
    GLBox m_stockBox;

private:
    bool m_noToolChosen = false;
    // The tool number last said to be missing from the crib, or kNoneTold.
    static constexpr int kNoneTold = -1000000;
    int m_missingToolTold = kNoneTold;
    // Says once, when playback meets it, that the crib lacks the tool asked
    // for and how to cut anyway.
    void TellMissingTool(std::size_t played);
    void NoteCuttingTool(const ExecRecord& record, double lastZ);
    std::vector<int> cuttingTools_;
    std::uint64_t stepsPlayed_ = 0;
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // After an arrival: on to the next record, or pause at either end of the job.
    bool EndRule();
    bool Arrive(const GLPoint& target);
    // Appends m_toolPos, just stepped from `from`, to the points of this tick.
    void AddPoint(const GLPoint& from);
    // Tells the stock block which points of its next tick can give a finding
    // and so need measuring.
    void PrepareCheck();
    // Looks at what the stock block's tick did to the n points it was handed;
    // new findings go to the status panel and the host log.
    void CheckCut(std::size_t n);
    std::vector<char> m_measure;
    void OnFavorite(int direction);

    HostLink& m_host;
    SimViewLink& m_view;
    StockLink& m_stock;
};

// Process-wide playback counters: the timer's tick count and whether the
// load-error line has been logged (both never reset while the process runs).
extern std::uint32_t g_simTickCounter;
extern bool g_bLoadErrorLogged;

// The status line told when playback meets a tool number the crib lacks: the
// number, and how to cut anyway.
std::string MissingToolMessage(int tool);
