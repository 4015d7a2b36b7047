#include "sim/SimJob.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <limits>

#include "geometry/3dmath.h"
#include "geometry/TextFormat.h"
#include "sim/FittedStock.h"
#include "tools/ToolClass.h"

std::uint32_t g_simTickCounter = 0;
bool g_bLoadErrorLogged = false;

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Extents start inverted so that the first point sets both ends, wherever
// the job lies.
constexpr double kExtentStart = std::numeric_limits<double>::infinity();
// At most this many chords per drawn arc.
constexpr double kMaxArcChords = 60.0;
// A playback step that would leave less than this angle (radians) of an arc
// arrives instead: a remainder of rounding noise could otherwise put the tool
// just past the end, where the next step would read a whole extra circle.
constexpr double kArcArrivalAngle = 1e-9;

double dot3(const GLPoint& p, const GLPoint& q) {
    return p.x() * q.x() + p.y() * q.y() + p.z() * q.z();
}

// The plane rotation as a matrix: the unit quaternion's matrix turns by the
// inverse of its rotation, so the rotation carrying N onto +Z is its
// transpose. False when the rotation is the identity.
bool PlaneRotation(const GLPoint& N, matrix44& m) {
    if (N == GLPoint(0.0, 0.0, 1.0, 0.0))
        return false;
    const vec3 n = N.toVec3();
    const vec3 axis = cross(n, zAxis);
    if (axis.length() < geomEpsilon)
        return false;
    float cosine = dot(n, zAxis);
    clampValue(cosine, -1.0f, 1.0f);
    const unitquaternion q(acosF(cosine), axis);
    q.rotationMatrix(m);
    return true;
}

// P turned by the plane rotation of N (inverse: by its inverse); a is kept.
GLPoint TurnForArcPlane(const GLPoint& N, const GLPoint& P, bool inverse) {
    matrix44 m;
    if (!PlaneRotation(N, m))
        return P;
    const double in[3] = {P.x(), P.y(), P.z()};
    double out[3];
    for (int row = 0; row < 3; ++row) {
        out[row] = 0.0;
        for (int c = 0; c < 3; ++c)
            out[row] += static_cast<double>(inverse ? m.at(row, c) : m.at(c, row)) * in[c];
    }
    return GLPoint(out[0], out[1], out[2], P.a());
}

} // namespace

GLPoint ToArcPlane(const GLPoint& N, const GLPoint& P) {
    return TurnForArcPlane(N, P, false);
}

GLPoint FromArcPlane(const GLPoint& P, const GLPoint& N) {
    return TurnForArcPlane(N, P, true);
}

ArcGeometry::ArcGeometry(const GLPoint& S, const GLPoint& T, const GLPoint& C, const GLPoint& N,
                         bool ccw)
    : start(S), centre(C), normal(N), counterClockwise(ccw) {
    if (N.z() == 1.0) {
        axial = kAxisZ;
        axialStart = S.z();
        axialDelta = T.z() - S.z();
        centre.z() = S.z();
    } else if (N.x() == 1.0) {
        axial = kAxisX;
        axialStart = S.x();
        axialDelta = T.x() - S.x();
        centre.x() = S.x();
    } else if (N.y() == 1.0) {
        axial = kAxisY;
        axialStart = S.y();
        axialDelta = T.y() - S.y();
        centre.y() = S.y();
    } else {
        // Any other normal: the arc lies in the plane through S normal to N,
        // and a helix moves along N. A null normal counts as +Z.
        axial = kAlongNormal;
        const double len = N.length();
        normal = len > geomEpsilon ? GLPoint(N.x() / len, N.y() / len, N.z() / len, 0.0)
                                   : GLPoint(0.0, 0.0, 1.0, 0.0);
        const double offset = dot3(S - C, normal);
        centre = GLPoint(C.x() + normal.x() * offset, C.y() + normal.y() * offset,
                         C.z() + normal.z() * offset, C.a());
        axialStart = 0.0;
        axialDelta = dot3(T - S, normal);
    }

    const GLPoint s = ToArcPlane(normal, S - centre);
    const GLPoint t = ToArcPlane(normal, T - centre);
    a0 = std::atan2(s.y(), s.x());
    if (a0 < 0.0)
        a0 += kTwoPi;
    double a1 = std::atan2(t.y(), t.x());
    if (a1 < 0.0)
        a1 += kTwoPi;
    radius = s.length();
    sweep = ccw ? a1 - a0 : a0 - a1;
    // Start and end on one spot make a full circle.
    if (sweep <= 0.0)
        sweep += kTwoPi;
    length = std::fabs(sweep * radius);
    aDelta = T.a() - S.a();
}

GLPoint ArcGeometry::PointAt(double k, double n) const {
    const double angle = counterClockwise ? a0 + k * (sweep / n) : a0 - k * (sweep / n);
    GLPoint p(std::cos(angle) * radius, std::sin(angle) * radius, 0.0, 0.0);
    p = FromArcPlane(p, normal) + centre;
    p.a() = start.a() + k * aDelta / n;
    const double along = axialStart + k * axialDelta / n;
    switch (axial) {
    case kAxisX:
        p.x() = along;
        break;
    case kAxisY:
        p.y() = along;
        break;
    case kAxisZ:
        p.z() = along;
        break;
    case kAlongNormal:
        p.x() += normal.x() * along;
        p.y() += normal.y() * along;
        p.z() += normal.z() * along;
        break;
    }
    return p;
}

void MoveState::Decode(const ExecRecord& r, std::int32_t recordIndex) {
    end = r.end();
    tool = r.toolNumber();
    fileLine = r.fileLine;
    interpLine = r.interpLine;
    index = recordIndex;
    feed = r.feed;
    rapid = r.marked();
    if (r.straight()) {
        flags |= kStraight;
        return;
    }
    const std::uint8_t f = r.flagByte();
    std::uint8_t arcFlags =
        flags & static_cast<std::uint8_t>(~(kStraight | kBit2 | kCounterClockwise));
    if (f & ExecRecord::kBit2)
        arcFlags |= kBit2;
    if (f & ExecRecord::kCounterClockwise)
        arcFlags |= kCounterClockwise;
    flags = arcFlags;
    centre = r.centre();
    normal = r.normal();
}

CSimJob::CSimJob(HostLink& host, SimViewLink& view, StockLink& stock)
    : m_host(host), m_view(view), m_stock(stock) {
    // Every new simulator starts out metric until its job says otherwise.
    g_bMetric = true;
}

void CSimJob::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    m_host.LogToHost(text);
}

// ---- job loading -----------------------------------------------------------

bool CSimJob::LoadJob() {
    m_lastFetched = -1;
    m_cur.tool = 0;
    m_cur.fileLine = 0;
    m_cur.interpLine = 0;
    m_count = 0;
    m_toolPos = GLPoint();
    m_path.clear();
    ReadRecords();
    return !m_path.empty();
}

void CSimJob::ReadRecords() {
    m_extents.min = GLPoint(kExtentStart, kExtentStart, kExtentStart, kExtentStart);
    m_extents.max = GLPoint(-kExtentStart, -kExtentStart, -kExtentStart, -kExtentStart);

    // A host that cannot answer leaves the job metric, as it is until a job says otherwise.
    double units = 0.0;
    const bool answered = m_host.CntlGetPoundVar(kUnitsVariable, &units) == 0;
    g_bMetric = !answered || units == 210.0;
    m_arcChord = g_bMetric ? 0.5 : 0.02;
    m_host.LogToHost(g_bMetric ? "Kerfo Sensing Metric System." : "Kerfo Sensing Inch System.");

    m_cutTime = 0.0;
    m_pathLength = 0.0;
    cuttingTools_.clear();
    // Playback starts at (0, 0, 0, 0).
    double lastZ = 0.0;

    int i = 0;
    for (; i < std::numeric_limits<int>::max(); ++i) {
        const void* bytes = nullptr;
        if (m_host.ToolPathGetExecution(i, &bytes) != 0 || bytes == nullptr)
            break;
        const ExecRecord record = ExecRecord::FromBytes(bytes);
        NoteCuttingTool(record, lastZ);
        lastZ = record.z;
        if ((i + 1) % 100 == 0)
            Log("%d structures processed so far..", i + 1);
        if (i == 0) {
            m_lastPoint = record.end();
            pathpnt first;
            first.point = m_lastPoint;
            first.tool = record.toolNumber();
            first.marked = record.marked();
            first.arc = !record.straight();
            m_path.push_back(first);
            GrowExtents(m_lastPoint);
        } else {
            AppendRecord(record);
        }
    }
    m_count = i;
    Log("%d motions processed", static_cast<int>(m_path.size()));

    // Any move is played: the stock is fitted around the tool, so a job of
    // one move, or one cut along a line, has a stock to cut.
    if (m_path.empty()) {
        m_host.LogToHost("File Rejected ..no motion found..");
        m_bJobValid = false;
        return;
    }
    // On a cylinder Z is the distance from the axis: never below zero.
    if (m_extents.min.z() > 0.0 && !m_stock.Turned(m_extents))
        m_view.ShowStatus("WARNING, This file doesnt go below zero.", kStatusBlue);
    m_view.ShowStatus("File Load Successful.", kStatusBlack);
    ResetSimulation();
}

void CSimJob::NoteCuttingTool(const ExecRecord& record, double lastZ) {
    // A move that can cut: any arc, or a straight move starting or ending
    // below the stock top.
    if (record.straight() && !(record.z < 0.0) && !(lastZ < 0.0))
        return;
    const int tool = record.toolNumber();
    if (std::find(cuttingTools_.begin(), cuttingTools_.end(), tool) == cuttingTools_.end())
        cuttingTools_.push_back(tool);
}

double CSimJob::StockToolRadius() const {
    // With "what if" tools on, the selected tool cuts every move.
    if (m_bWhatIf)
        return LargestToolRadius({m_view.GetRequestedTool()}, g_toolCrib, g_bMetric,
                                 m_extents.min.z());
    return LargestToolRadius(cuttingTools_, g_toolCrib, g_bMetric, m_extents.min.z());
}

void CSimJob::GrowExtents(const GLPoint& p) {
    GLPoint& lo = m_extents.min;
    GLPoint& hi = m_extents.max;
    if (hi.x() < p.x())
        hi.x() = p.x();
    if (lo.x() > p.x())
        lo.x() = p.x();
    if (hi.y() < p.y())
        hi.y() = p.y();
    if (lo.y() > p.y())
        lo.y() = p.y();
    if (hi.z() < p.z())
        hi.z() = p.z();
    if (lo.z() > p.z())
        lo.z() = p.z();
    if (hi.a() < p.a())
        hi.a() = p.a();
    if (lo.a() > p.a())
        lo.a() = p.a();
}

void CSimJob::AppendRecord(const ExecRecord& record) {
    const GLPoint E = record.end();
    GrowExtents(E);
    pathpnt pp;
    pp.tool = 0;
    pp.marked = record.marked();
    pp.arc = !record.straight();
    // A feed of 0 (or none that makes sense) adds no time rather than an infinite one.
    const double feed = record.feed;
    const bool timed = feed > 0.0;

    if (record.straight()) {
        const double length = (E - m_lastPoint).length();
        if (timed)
            m_cutTime += length / feed;
        m_pathLength += length;
        pp.point = E;
        m_path.push_back(pp);
        m_lastPoint = E;
        return;
    }

    const bool ccw = (record.flagByte() & ExecRecord::kCounterClockwise) != 0;
    const ArcGeometry arc(m_lastPoint, E, record.centre(), record.normal(), ccw);
    double chord = m_arcChord;
    if (arc.length / chord > kMaxArcChords)
        chord = arc.length / kMaxArcChords;
    // n is at most 60, so the loop below stops after about 60 points; a
    // degenerate arc (no radius, or not a number) adds none.
    const double n = arc.length / chord;
    m_pathLength += arc.length;
    if (timed)
        m_cutTime += arc.length / feed;
    pp.point = m_lastPoint;
    m_path.push_back(pp);
    for (int k = 1; arc.sweep > k * (arc.sweep / n); ++k) {
        pp.point = arc.PointAt(k, n);
        GrowExtents(pp.point);
        m_path.push_back(pp);
    }
    GrowExtents(E);
    pp.point = E;
    m_path.push_back(pp);
    m_lastPoint = E;
}

// ---- stepping --------------------------------------------------------------

bool CSimJob::FetchMove() {
    if (m_index == m_lastFetched)
        return true;
    const void* bytes = nullptr;
    if (m_host.ToolPathGetExecution(m_index, &bytes) != 0 || bytes == nullptr)
        return false;
    m_lastFetched = m_index;
    m_cur.Decode(ExecRecord::FromBytes(bytes), m_index);
    const std::int32_t previous = m_index == 0 ? m_count - 1 : m_index - 1;
    bytes = nullptr;
    if (m_host.ToolPathGetExecution(previous, &bytes) != 0 || bytes == nullptr)
        return false;
    m_prev.Decode(ExecRecord::FromBytes(bytes), previous);
    return true;
}

bool CSimJob::EndRule() {
    m_index += m_bReverse ? -1 : 1;
    if (m_index >= m_count || m_index <= 0) {
        m_index = 0;
        m_bPause = 1;
        m_view.UpdateData(false);
        // Tells the host (and whoever drives it) that playback stopped by itself.
        m_host.LogToHost(m_bReverse ? "Kerfo playback reached the start of the job."
                                    : "Kerfo playback reached the end of the job.");
        return true;
    }
    return false;
}

bool CSimJob::Arrive(const GLPoint& target) {
    const GLPoint from = m_toolPos;
    m_toolPos = target;
    AddPoint(from);
    return EndRule();
}

void CSimJob::AddPoint(const GLPoint& from) {
    m_points.push_back(m_toolPos);
    StepOrigin o;
    o.at = m_toolPos;
    o.from = from;
    o.moveIndex = m_cur.index;
    o.fileLine = m_cur.fileLine;
    o.interpLine = m_cur.interpLine;
    o.rapid = m_cur.rapid;
    o.feed = m_cur.feed;
    o.tool = m_cur.tool;
    m_pointOrigins.push_back(o);
}

bool CSimJob::LinearStep(double step) {
    const GLPoint target = m_bReverse ? m_prev.end : m_cur.end;
    GLPoint D = target - m_toolPos;
    const double d = D.length();
    if (step < d) {
        const GLPoint from = m_toolPos;
        D.normalize();
        D *= step;
        // A turns along with the step, in proportion.
        D.a() = (target.a() - m_toolPos.a()) * (step / d);
        m_toolPos = m_toolPos + D;
        AddPoint(from);
        return false;
    }
    return Arrive(target);
}

bool CSimJob::ArcStep(double step) {
    bool ccw = m_cur.counterClockwise();
    GLPoint T = m_cur.end;
    if (m_bReverse) {
        // The same arc run back to its start.
        ccw = !ccw;
        T = m_prev.end;
    }
    const ArcGeometry arc(m_toolPos, T, m_cur.centre, m_cur.normal, ccw);
    // Also arrives when the arc's length is not a number.
    if (!(step < arc.length) || (arc.length - step) / arc.radius < kArcArrivalAngle)
        return Arrive(T);
    const GLPoint from = m_toolPos;
    m_toolPos = arc.PointAt(1.0, arc.length / step);
    AddPoint(from);
    return false;
}

// ---- playback --------------------------------------------------------------

void CSimJob::OnTimer() {
    const std::uint32_t tick = g_simTickCounter++;
    if (tick & 4u)
        m_view.FadeStep();
    m_view.SetToolPosition(m_toolPos);
    if (!m_bJobValid) {
        if (!g_bLoadErrorLogged) {
            m_host.LogToHost("Kerfo Timers disabled. Load Error..");
            g_bLoadErrorLogged = true;
        }
        return;
    }
    const std::size_t n = m_points.size();
    stepsPlayed_ += n;
    if (NoToolChosen() && !m_stock.IsBuilding()) {
        // No tool until the operator picks one: the tool moves, nothing is cut.
        m_points.clear();
        m_pointOrigins.clear();
    } else {
        PrepareCheck();
        m_stock.Tick(m_points);
        CheckCut(n);
        TellMissingTool(n);
    }
    if (!m_bWhatIf && m_cur.tool != m_view.GetRequestedTool())
        m_view.SetRequestedTool(m_cur.tool);
    AdvanceTool();
    if (n > 0 && !m_stock.IsBuilding())
        m_view.Invalidate();
}

void CSimJob::TellMissingTool(std::size_t played) {
    if (m_stock.IsBuilding())
        return;
    if (m_stock.HasTool()) {
        m_missingToolTold = kNoneTold;
        return;
    }
    const int asked = m_view.GetRequestedTool();
    if (played == 0 || asked == m_missingToolTold)
        return;
    m_missingToolTold = asked;
    m_view.ShowStatus(MissingToolMessage(asked), kFindingColour);
}

void CSimJob::AdvanceTool() {
    m_points.clear();
    m_pointOrigins.clear();
    if (m_path.empty() || m_bPause || m_stock.IsBuilding())
        return;
    const double step = m_stock.GetCellSize();
    // Without a depth grid there is no step length: the tool would stand
    // still while every tick piled up points on the spot.
    if (!(step > 0.0))
        return;
    const int limit = m_speed / 2;
    // Every pass adds one point, so a tick takes at most limit + 1 steps.
    while (static_cast<long long>(m_points.size()) <= limit) {
        if (!FetchMove())
            return;
        if (!m_bWhatIf && m_cur.tool != m_view.GetRequestedTool()) {
            m_view.ShowStatus(FormatText("Tool Switch to Tool #%d", m_cur.tool), kStatusBlack);
            return;
        }
        const bool stopped = m_cur.straight() ? LinearStep(step) : ArcStep(step);
        if (stopped)
            return;
    }
}

void CSimJob::ResetSimulation() {
    // The stock always reaches below the top and includes the top.
    if (m_extents.min.z() >= 0.0)
        m_extents.min.z() = -1.0;
    if (m_extents.max.z() < 0.0)
        m_extents.max.z() = 0.0;
    m_host.LogToHost(FormatText("Kerfo Z Extents X:%.4f, Y:%.4f.",
                                m_extents.max.x() - m_extents.min.x(),
                                m_extents.max.y() - m_extents.min.y()));
    m_toolPos = GLPoint();
    m_view.SetRebuildPath(true);
    m_view.SetExtents(m_extents);
    m_stock.SetBottom(0.9999 * m_extents.min.z());
    m_stock.SetResolution(m_view.GetResolution());
    if (m_stock.Turned(m_extents)) {
        // A cylinder is sized from the job by its own rule; the origin lies
        // inside it, so there the tool starts where the job does.
        m_stockBox = m_extents;
        m_stock.Setup(m_stockBox);
        if (!m_path.empty())
            m_toolPos = m_path.front().point;
    } else {
        m_stockBox = FittedStock(m_extents, StockToolRadius(), FallbackStockWidth(g_bMetric));
        m_stock.Setup(m_stockBox);
    }
    m_points.clear();
    m_pointOrigins.clear();
    m_check.Clear();
    m_groupShown.clear();
    m_missingToolTold = kNoneTold;
    m_index = 0;
    m_lastFetched = -1;
    m_bPause = 1;
    m_view.UpdateData(false);
}

int CSimJob::FindFavorite(int number, int direction) {
    int result;
    bool shown = false;
    if (direction == 0) {
        result = 100;
        for (const CToolClass& tool : g_toolCrib) {
            const int d = tool.tNumber;
            if (d > number && d <= result)
                result = d;
        }
        if (result == 100) {
            m_view.ShowStatus("No Higher favorite tool found.", kStatusBlack);
            result = number;
            shown = true;
        }
    } else {
        result = 0;
        for (const CToolClass& tool : g_toolCrib) {
            const int d = tool.tNumber;
            if (d < number && d >= result)
                result = d;
        }
        if (result == 0) {
            m_view.ShowStatus("No Lower favorite tool found.", kStatusBlack);
            result = number;
            shown = true;
        }
    }
    if (shown)
        m_view.Invalidate();
    return result;
}

// ---- control handlers ------------------------------------------------------

void CSimJob::OnPause() {
    m_view.ShowStatus(m_bPause ? "Pausing Simulation. " : "Simulation RUN. ", kStatusBlack);
}

void CSimJob::OnReverse() {
    m_view.ShowStatus(m_bReverse ? "Simulation Reversed." : "Direction Forward.", kStatusBlack);
}

void CSimJob::OnSpeed(int position) {
    m_speed = position;
}

void CSimJob::OnReset() {
    // Without a loaded job the extents are those of a rejected or empty load
    // (no width, or the inverted start values); the stock is left as it was.
    if (!m_bJobValid)
        return;
    ResetSimulation();
    m_view.ShowStatus("Simulation Reset!!", kStatusBlack);
}

void CSimJob::OnReload() {
    m_bJobValid = true;
    if (!LoadJob()) {
        m_bJobValid = false;
        m_host.LogToHost("Tarsk ToolPath load Failed.");
    }
}

void CSimJob::OnFavorite(int direction) {
    if (m_cribIndex < 0 || m_cribIndex >= static_cast<std::int32_t>(g_toolCrib.size()))
        m_cribIndex = 0;
    m_view.SetRequestedTool(FindFavorite(m_view.GetRequestedTool(), direction));
    // A favourite found is a tool picked.
    if (m_noToolChosen && m_view.GetRequestedTool() >= 0)
        m_noToolChosen = false;
}

void CSimJob::OnWhatIf() {
    // Without "what if" tools the job's own tools are used again.
    if (!m_bWhatIf)
        m_noToolChosen = false;
    m_view.ShowStatus("Using Selected Tools. ", kStatusBlack);
}

void CSimJob::OnToolBoxClosed(const CribOutcome& c) {
    const bool picked =
        c.ok && m_bWhatIf && c.selected >= 0 && c.selected < static_cast<int>(g_toolCrib.size());
    if (c.inUseDeleted) {
        // The stock lets go of it: without "what if" tools the job's tool
        // number is looked up again; with them no tool is taken until the
        // operator picks one.
        m_stock.DropTool();
        m_cribIndex = -1;
        if (m_bWhatIf && !picked) {
            m_noToolChosen = true;
            m_view.SetRequestedTool(-1);
            m_view.ShowStatus("The tool in use was deleted: nothing is cut until a tool is picked "
                              "in the Tool Crib.",
                              kStatusBlue);
            m_view.Invalidate();
            return;
        }
    } else if (c.inUseIndex >= 0) {
        // Deletions before it moved it.
        m_cribIndex = c.inUseIndex;
    }
    if (picked) {
        m_noToolChosen = false;
        m_cribIndex = c.selected;
        m_view.SetRequestedTool(g_toolCrib[static_cast<std::size_t>(c.selected)].tNumber);
        return;
    }
    if (!c.inUseDeleted && c.inUseIndex < 0 && !m_noToolChosen)
        OnToolBoxClosed(-1);
}

void CSimJob::OnToolBoxClosed(int selectedIndex) {
    if (m_bWhatIf && selectedIndex >= 0 && selectedIndex < static_cast<int>(g_toolCrib.size())) {
        m_noToolChosen = false;
        m_cribIndex = selectedIndex;
        m_view.SetRequestedTool(g_toolCrib[static_cast<std::size_t>(selectedIndex)].tNumber);
        return;
    }
    // Tools deleted in the crib move the ones after them: the index follows
    // the tool in use, so that the crib opens on it next time.
    const int index = findToolByNumber(m_view.GetRequestedTool());
    if (index >= 0)
        m_cribIndex = index;
    else if (m_cribIndex >= static_cast<std::int32_t>(g_toolCrib.size()))
        m_cribIndex = 0;
}
