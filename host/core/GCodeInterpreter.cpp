/*
 * Runs each parsed block against the modal state held in the Interpreter's fields and turns its
 * motions into execution records appended to the job. Execute handles a block in a fixed order:
 * unit codes, F and T words, M codes, then the G codes that set modes or pick a non-modal action,
 * and finally at most one motion. Straight moves and arcs end in Emit, which checks the record
 * count and ranges, converts the end point into the work coordinates in force at the job's first
 * motion, and moves the tool position. Warnings about unknown M codes, compensation and travel
 * limits gather on the job, and Finish adds a closing count after the last block.
 */
#include "host/core/GCodeInterpreter.h"

#include <cmath>

namespace gcode {

Interpreter::Interpreter(Site& site, GCodeJob& job, const GCodeReadOptions& options)
    : site_(site), job_(job), options_(options) {
    // Until the job says otherwise it is metric.
    const GCodeMachine& machine = options.machine;
    // A machine file in inches has its lengths brought to millimetres here, to match the job's
    // assumed metric units; SetUnits divides them back if the job turns out to be in inches.
    const double scale = machine.metric ? 1.0 : kMmPerInch;
    systems_.Reset(machine, scale);
    for (int i = 0; i < 4; ++i) {
        // Only X, Y and Z are lengths; the fourth entry, A, is in degrees and keeps its value.
        const double k = i < 3 ? scale : 1.0;
        limitMin_[i] = machine.limitMin[i] * k;
        limitMax_[i] = machine.limitMax[i] * k;
        // hasLimits_ is true if any one axis has a limit, which lets Emit skip CheckLimits
        // entirely when none do.
        hasLimits_ = hasLimits_ || machine.hasLimit[i];
    }
}

// Records the units that LengthFactor reads words in; only the first G20 or G21 of the job also
// fixes the job's own units.
void Interpreter::SetUnits(bool metric) {
    unitMetric_ = metric;
    unitKnown_ = true;
    // Later unit codes change only how words are read, through LengthFactor; the job's units, and
    // so every record, stay as first declared.
    if (job_.unitsDeclared)
        return;
    job_.metric = metric;
    job_.unitsDeclared = true;
    // A metric declaration needs nothing more, since the constructor already holds the settings in
    // millimetres.
    if (!metric) {
        // The machine's settings were taken in millimetres so far.
        systems_.Scale(1.0 / kMmPerInch);
        // frame_ is scaled too, in case a motion before the first unit code already fixed it.
        frame_.Scale(1.0 / kMmPerInch);
        for (int i = 0; i < 3; ++i) {
            limitMin_[i] /= kMmPerInch;
            limitMax_[i] /= kMmPerInch;
        }
    }
}

bool Interpreter::Execute(const Block& block) {
    // Units first: every length word of the block is read in them.
    if (block.HasG(200) || block.HasG(210))
        SetUnits(block.HasG(210));
    const double f = LengthFactor();

    if (block.Has('F')) {
        if (block.Value('F') < 0)
            return Fail(Format("negative feed rate F%g", block.Value('F')));
        // F is scaled like a length, so the feed rate is kept in job length units.
        feed_ = block.Value('F') * f;
    }
    if (block.Has('T')) {
        const double t = block.Value('T');
        // The 1e-6 slack accepts a value such as T3.0000001 as tool 3; T3.5, T-1 and T256 fail.
        if (t < 0 || t > 255 || std::fabs(t - std::nearbyint(t)) > 1e-6)
            return Fail(Format("tool number T%g is not a whole number from 0 to 255", t));
        selectedTool_ = static_cast<int>(std::nearbyint(t));
        toolNamed_ = true;
        // Until the first M6 a T word also sets the tool the records carry; after that only M6
        // changes tool_.
        if (!toolChanged_)
            tool_ = selectedTool_;
    }
    if (block.HasM(6)) {
        tool_ = selectedTool_;
        toolChanged_ = true;
    }
    // M70 to M73 stop the job; any other code outside MKnown gets one warning and is otherwise
    // ignored.
    for (int m : block.m) {
        if (m >= 70 && m <= 73)
            return Fail(Format("M%d (saving or restoring the modal state) is not supported", m));
        if (!MKnown(m))
            WarnUnknownM(m);
    }

    // Only the last non-modal code of the block is acted on, since each one overwrites nonModal.
    int nonModal = -1;
    for (int g : block.g) {
        switch (g) {
        case 170:
        case 180:
        case 190:
            plane_ = g;
            break;
        case 410:
        case 420:
        case 430:
            WarnCompensation(block);
            break;
        case 900:
            absolute_ = true;
            break;
        case 910:
            absolute_ = false;
            break;
        case 901:
            arcAbsolute_ = true;
            break;
        case 911:
            arcAbsolute_ = false;
            break;
        case 980:
            retractToR_ = false;
            break;
        case 990:
            retractToR_ = true;
            break;
        case 800:
            // G80 cancels the motion mode unless the same block also names another group 1 code,
            // whose own case sets motion_ whatever the order of the codes.
            if (std::none_of(block.g.begin(), block.g.end(),
                             [](int other) { return other != 800 && GGroup(other) == 1; }))
                motion_ = kNone;
            break;
        case 0:
        case 10:
        case 20:
        case 30:
        case 730:
        case 810:
        case 820:
        case 830:
            motion_ = g;
            break;
        case 540:
        case 550:
        case 560:
        case 570:
        case 580:
        case 590:
            // Codes are held as ten times their G number, so (g - 540) / 10 gives 0 for G54
            // through 5 for G59, and G59.1 to G59.3 follow as 6 to 8.
            SelectSystem((g - 540) / 10);
            break;
        case 591:
        case 592:
        case 593:
            SelectSystem(6 + g - 591);
            break;
        default:
            // Any other group 0 code except 40 is run by NonModal after the loop.
            if (GGroup(g) == 0 && g != 40)
                nonModal = g;
            break; // dwell, path control, feed mode: nothing to record
        }
    }

    // Only the four axis words count here; an arc may still run without them when it has I, J, K
    // or R.
    const bool axisWords = block.Has('X') || block.Has('Y') || block.Has('Z') || block.Has('A');
    double end[4];
    // end is worked out for every block, even one without motion, because NonModal and the motion
    // cases take it as given.
    ProgramEnd(block, f, end);

    bool ok = true;
    if (nonModal >= 0) {
        // G10, G28, G30, G53 and G92 take the block's axis words.
        ok = NonModal(nonModal, block, f, end);
    } else {
        switch (motion_) {
        case kNone:
            // With no motion mode, axis words are a fault rather than being dropped.
            if (axisWords)
                return Fail("axis words without a motion mode (G0, G1, G2, G3 or a canned cycle)");
            break;
        case kRapid:
            if (axisWords)
                ok = Straight(true, end);
            break;
        case kFeed:
            if (axisWords)
                ok = NeedFeed("G1") && Straight(false, end);
            break;
        case kClockwise:
        case kCounterCw:
            // An arc with only I, J, K or R and no axis words ends where it starts, which the R
            // form rejects and the offset form passes to Emit with start and end the same.
            if (axisWords || block.Has('I') || block.Has('J') || block.Has('K') || block.Has('R'))
                ok = Arc(block, end, f);
            break;
        default:
            // Any other motion mode comes from the canned-cycle codes and runs only when the block
            // names an axis.
            if (axisWords)
                ok = Cycle(block, f);
            break;
        }
    }
    if (!ok)
        return false;
    // M2 and M30 are noted only after the block's motion, so a motion in the ending block is still
    // recorded.
    if (block.HasM(2) || block.HasM(30))
        ended_ = true;
    return true;
}

// The end point the block's axis words name in program coordinates, in the
// distance mode in force; axes not named stay where they are.
inline void Interpreter::ProgramEnd(const Block& block, double f, double end[4]) const {
    const char axes[4] = {'X', 'Y', 'Z', 'A'};
    for (int i = 0; i < 4; ++i) {
        const double scale = i < 3 ? f : 1.0; // A is in degrees
        // In relative mode each named axis adds to the current position: X5 from X10 ends at 15.
        if (!block.Has(axes[i]))
            end[i] = pos_xyz_a_[i];
        else if (absolute_)
            end[i] = block.Value(axes[i]) * scale;
        else
            end[i] = pos_xyz_a_[i] + block.Value(axes[i]) * scale;
    }
}

bool Interpreter::MKnown(int code) {
    // Program stops and ends, spindle, tool change, coolant, the override
    // switches, and the subprogram calls the program runner handles.
    return (code >= 0 && code <= 9) || code == 30 || (code >= 48 && code <= 53) || code == 98 ||
           code == 99;
}

void Interpreter::WarnUnknownM(int code) {
    // Each code is warned about only once; warnedM_ holds those already told.
    if (std::find(warnedM_.begin(), warnedM_.end(), code) != warnedM_.end())
        return;
    warnedM_.push_back(code);
    job_.warnings.push_back(site_.Where() +
                            Format("M%d is not known to the reader and is skipped (here and "
                                   "wherever it appears again); it makes no motion",
                                   code));
}

// Compensation is warned about once per kind (cutter radius: G41, G42; tool
// length: G43), naming every such code of the block that first brings it in.
void Interpreter::WarnCompensation(const Block& block) {
    std::string codes;
    std::string kinds;
    bool radius = false, length = false;
    // Execute calls this once per compensation code of a block; the first call marks every kind
    // found, so later calls for the same block find nothing new and return at the empty check.
    for (int g : block.g) {
        const bool isRadius = g == 410 || g == 420;
        const bool isLength = g == 430;
        // Codes that are not compensation, or whose kind was already warned about, are left out.
        if ((isRadius && radiusWarned_) || (isLength && lengthWarned_) || (!isRadius && !isLength))
            continue;
        codes += (codes.empty() ? "" : " and ") + CodeName('G', g);
        radius = radius || isRadius;
        length = length || isLength;
    }
    if (codes.empty())
        return;
    radiusWarned_ = radiusWarned_ || radius;
    lengthWarned_ = lengthWarned_ || length;
    kinds = radius && length ? "cutter radius and tool length compensation are"
            : radius         ? "cutter radius compensation is"
                             : "tool length compensation is";
    job_.warnings.push_back(site_.Where() + codes + ": " + kinds +
                            " not applied; the records follow the programmed path");
}

double Interpreter::LengthFactor() const {
    // Before any unit code, and while the reading units match the job's, words are taken as they
    // stand; a metric job reading a G20 block gets kMmPerInch, so X1 becomes that many
    // millimetres, and an inch job reading millimetres divides by it.
    if (!unitKnown_ || unitMetric_ == job_.metric)
        return 1.0;
    return unitMetric_ ? 1.0 / kMmPerInch : kMmPerInch;
}

bool Interpreter::Emit(std::uint32_t flags, const double end[4], const double* centre,
                       int normalAxis, double feed) {
    // The record limit is checked first, so a job past maxRecords fails even on a move that is
    // otherwise in range.
    if (job_.records.size() >= options_.maxRecords)
        return Fail(Format("the job gives more than %zu motions", options_.maxRecords));
    for (int i = 0; i < 4; ++i)
        if (!CheckRange(end[i], "position"))
            return false;
    if (!frameSet_) {
        // Records are in the work coordinates of the system the job first moves
        // in; later moves in other systems land where the machine takes them.
        frame_ = systems_;
        frameSet_ = true;
        sameFrame_ = true;
    }
    double recordEnd[4];
    double recordCentre[3];
    // While the systems still place everything as at the first motion, program coordinates already
    // are record coordinates and are copied as they are.
    if (sameFrame_) {
        std::copy(end, end + 4, recordEnd);
        if (centre)
            std::copy(centre, centre + 3, recordCentre);
    } else {
        // Otherwise the point goes to machine coordinates through the systems in force and back
        // out through frame_, the systems of the first motion.
        double machine[4];
        systems_.ToMachine(end, machine);
        frame_.FromMachine(machine, recordEnd);
        if (centre) {
            // A turn about Z keeps an XY arc's normal along Z, but would tilt the X or Y normal of
            // a G18 or G19 arc away from the single axis a record can name.
            if (normalAxis != 2 && frame_.Rotation() != systems_.Rotation())
                return Fail("an arc outside the XY plane in a work system turned against the "
                            "job's first one is not supported");
            // The centre borrows the end point's A so the conversion sees a full four-axis point;
            // only its X, Y and Z are kept.
            const double c4[4] = {centre[0], centre[1], centre[2], end[3]};
            double c[4];
            systems_.ToMachine(c4, machine);
            frame_.FromMachine(machine, c);
            std::copy(c, c + 3, recordCentre);
        }
        // Converted values are range-checked again, since a change of frame can carry a point that
        // was in range out of it.
        for (int i = 0; i < 4; ++i)
            if (!CheckRange(recordEnd[i], "position"))
                return false;
    }
    // Limits are checked on the end point in the systems in force, which CheckLimits takes to
    // machine coordinates, not on the converted record point.
    if (hasLimits_)
        CheckLimits(end);
    TarskExecRecord r{};
    r.flags = flags;
    r.x = static_cast<float>(recordEnd[0]);
    r.y = static_cast<float>(recordEnd[1]);
    r.z = static_cast<float>(recordEnd[2]);
    r.a = static_cast<float>(recordEnd[3]);
    if (centre) {
        r.cx = static_cast<float>(recordCentre[0]);
        r.cy = static_cast<float>(recordCentre[1]);
        r.cz = static_cast<float>(recordCentre[2]);
        // Only the normal's axis gets 1; the record was zero-initialised, so the other two stay 0.
        float* normal[3] = {&r.nx, &r.ny, &r.nz};
        *normal[normalAxis] = 1.0f;
    }
    r.fileLine = site_.line;
    r.interpLine = job_.blocks;
    r.feed = static_cast<float>(feed);
    r.tool = static_cast<std::uint32_t>(tool_);
    job_.records.push_back(r);
    // recordsBeforeToolWord keeps rising with each record until a T word is read, and so ends as
    // the count of records made before it.
    if (!toolNamed_)
        job_.recordsBeforeToolWord = job_.records.size();
    // The tool position stays in current program coordinates, not the record's, so the next
    // block's relative words build on what it wrote.
    std::copy(end, end + 4, pos_xyz_a_);
    return true;
}

// A move ending past a travel limit of the machine is warned about, not
// refused: the job may be meant for a larger machine. One warning per axis
// and side; the count of all such moves comes at the end.
void Interpreter::CheckLimits(const double end[4]) {
    const GCodeMachine& machine = options_.machine;
    double m[4];
    systems_.ToMachine(end, m);
    bool past = false;
    for (int i = 0; i < 4; ++i) {
        if (!machine.hasLimit[i])
            continue;
        // The 1e-9 margin keeps a move ending on a limit, give or take rounding, from being
        // counted.
        const bool low = m[i] < limitMin_[i] - 1e-9;
        const bool high = m[i] > limitMax_[i] + 1e-9;
        if (!low && !high)
            continue;
        past = true;
        // Index 0 is the low side and 1 the high side of the axis.
        bool& warned = limitWarned_[i][high ? 1 : 0];
        if (warned)
            continue;
        warned = true;
        const char axes[4] = {'X', 'Y', 'Z', 'A'};
        job_.warnings.push_back(site_.Where() +
                                Format("the move ends at %c%.4f in machine coordinates, past "
                                       "the travel limit %c%.4f",
                                       axes[i], m[i], axes[i], high ? limitMax_[i] : limitMin_[i]));
    }
    // A move past several limits at once counts once.
    if (past)
        ++movesPastLimits_;
}

void Interpreter::Finish() {
    // A single move past the limits is already told by its own warnings, so the total is added
    // only from two on.
    if (movesPastLimits_ > 1)
        job_.warnings.push_back(
            site_.name + Format(": %zu moves in all end past the travel limits", movesPastLimits_));
}

bool Interpreter::NeedFeed(const char* what) {
    // F0 passes the negative check in Execute but fails here, as does a job with no F word yet.
    if (feed_ > 0)
        return true;
    return Fail(Format("%s with no feed rate: no F word before it", what));
}

bool Interpreter::Straight(bool rapid, const double end[4]) {
    // Rapids carry the rapid rate for the job's units rather than the programmed feed.
    if (rapid)
        return Emit(TarskExecRecord::kStraight | TarskExecRecord::kRapid, end, nullptr, 0,
                    RapidRate());
    return Emit(TarskExecRecord::kStraight, end, nullptr, 0, feed_);
}

// The plane's first and second axes and its normal, right-handed:
// G17 (X, Y; Z), G18 (Z, X; Y), G19 (Y, Z; X).
void PlaneAxes(int plane, int& u, int& v, int& w) {
    // Any plane value other than 180 or 190 is taken as G17.
    if (plane == 180) {
        u = 2, v = 0, w = 1;
    } else if (plane == 190) {
        u = 1, v = 2, w = 0;
    } else {
        u = 0, v = 1, w = 2;
    }
}

bool Interpreter::Arc(const Block& block, const double end[4], double f) {
    const bool ccw = motion_ == kCounterCw;
    const char* const code = ccw ? "G3" : "G2";
    int u, v, w;
    PlaneAxes(plane_, u, v, w);
    const char offsetLetter[3] = {'I', 'J', 'K'};
    // Only the two in-plane offset letters count; in G17, for instance, a K word alone does not
    // make the arc an offset arc.
    const bool hasOffsets = block.Has(offsetLetter[u]) || block.Has(offsetLetter[v]);
    double turns = 1;
    if (block.Has('P')) {
        turns = block.Value('P');
        // P2.5 and P0 are refused; without P the arc makes one pass.
        if (turns < 1 || turns != std::floor(turns))
            return Fail(Format("%s P%g: P counts the turns, a whole number from 1", code, turns));
    }
    const double* s = pos_xyz_a_;
    double centre[3] = {0, 0, 0};
    // Off the circle by more than this is a fault: 0.0005 inch (0.0127 mm), or a
    // thousandth of the radius on large arcs, but never more than ten times that.
    auto allowed = [&](double radius) {
        // Metric example: radius 50 allows 0.05, radius 5 gets the floor 0.0127, and radius 200 is
        // capped at 0.127.
        return std::min(std::max(Tolerance(), 0.001 * radius), 10 * Tolerance());
    };
    if (block.Has('R')) {
        if (hasOffsets)
            return Fail(Format("%s with both R and I/J/K", code));
        // The sign of R is kept in r to pick the centre's side; radius is its size.
        const double r = block.Value('R') * f;
        const double radius = std::fabs(r);
        if (radius < 1e-12)
            return Fail(Format("%s with radius R0", code));
        const double du = end[u] - s[u], dv = end[v] - s[v];
        const double chord = std::hypot(du, dv);
        if (chord < 1e-9)
            return Fail(Format("%s in R format ends where it starts; a full circle needs I, J "
                               "or K",
                               code));
        const double half = chord / 2;
        double h = 0;
        // A chord just longer than the diameter, within the tolerance, is taken as a half circle
        // with the centre at the chord's midpoint, h staying 0.
        if (half > radius) {
            if (half - radius > allowed(radius))
                return Fail(Format("%s end point lies %.4f from the start, beyond the arc's "
                                   "diameter %.4f",
                                   code, chord, 2 * radius));
        } else {
            h = std::sqrt(radius * radius - half * half);
        }
        // Clockwise with a positive R: the centre lies right of the chord.
        const double side = (ccw ? -1.0 : 1.0) * (r > 0 ? 1.0 : -1.0);
        // Example, G17 G2 from (0, 0) to (10, 0) with R10: half is 5, h = sqrt(100 - 25) ≈ 8.66,
        // side is 1, so the centre is (5, -8.66).
        centre[u] = s[u] + du / 2 + side * h * (dv / chord);
        centre[v] = s[v] + dv / 2 + side * h * (-du / chord);
    } else if (hasOffsets) {
        const double iu = block.Has(offsetLetter[u]) ? block.Value(offsetLetter[u]) * f : 0.0;
        const double iv = block.Has(offsetLetter[v]) ? block.Value(offsetLetter[v]) * f : 0.0;
        // With arcAbsolute_ the offsets are the centre itself; otherwise they are measured from
        // the start point.
        centre[u] = arcAbsolute_ ? iu : s[u] + iu;
        centre[v] = arcAbsolute_ ? iv : s[v] + iv;
        const double r0 = std::hypot(s[u] - centre[u], s[v] - centre[v]);
        const double r1 = std::hypot(end[u] - centre[u], end[v] - centre[v]);
        if (r0 < 1e-9)
            return Fail(Format("%s with radius 0: its centre is its start point", code));
        // The tolerance follows the start radius: a 0.02 mismatch on a metric arc of radius 10
        // exceeds the 0.0127 floor and fails.
        if (std::fabs(r1 - r0) > allowed(r0))
            return Fail(Format("%s end point is not on the arc's circle: radius %.4f at the "
                               "start, %.4f at the end",
                               code, r0, r1));
    } else {
        return Fail(Format("%s without a centre: I, J, K or R needed", code));
    }
    // The feed check follows the geometry checks, so a bad arc is reported as such even without F.
    if (!NeedFeed(code))
        return false;
    const std::uint32_t flags = ccw ? TarskExecRecord::kCounterClockwise : 0u;
    if (turns > 1) {
        // P turns: whole circles first, then the arc to the end point; the
        // axis across the plane and A move in step with the angle throughout.
        double sweep = ccw ? std::atan2(end[v] - centre[v], end[u] - centre[u]) -
                                 std::atan2(s[v] - centre[v], s[u] - centre[u])
                           : std::atan2(s[v] - centre[v], s[u] - centre[u]) -
                                 std::atan2(end[v] - centre[v], end[u] - centre[u]);
        // Start and end at the same angle give a sweep of one full turn rather than zero.
        if (sweep <= 0)
            sweep += 2 * kPi;
        // Example: P2 with a quarter-circle sweep gives a total of 2.5π, so the first whole circle
        // ends with the normal axis and A 0.8 of the way to the end.
        const double total = sweep + 2 * kPi * (turns - 1);
        double start[4];
        std::copy(s, s + 4, start);
        double circle[4];
        std::copy(s, s + 4, circle);
        // Each whole circle ends back at the start point in the plane; only the normal axis and A
        // have moved.
        for (double k = 1; k < turns; ++k) {
            const double share = 2 * kPi * k / total;
            circle[w] = start[w] + (end[w] - start[w]) * share;
            circle[3] = start[3] + (end[3] - start[3]) * share;
            // The centre's normal-axis coordinate is taken from the current position, which Emit
            // moves after each circle, so every circle's centre sits at its own start height.
            centre[w] = pos_xyz_a_[w];
            if (!Emit(flags, circle, centre, w, feed_))
                return false;
        }
    }
    centre[w] = pos_xyz_a_[w];
    return Emit(flags, end, centre, w, feed_);
}

} // namespace gcode
