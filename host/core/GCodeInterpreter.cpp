#include "host/core/GCodeInterpreter.h"

#include <cmath>

namespace gcode {

bool Interpreter::Execute(const Block& block) {
    // Units first: every length word of the block is read in them.
    if (block.HasG(200) || block.HasG(210)) {
        unitMetric_ = block.HasG(210);
        unitKnown_ = true;
        if (!job_.unitsDeclared) {
            job_.metric = unitMetric_;
            job_.unitsDeclared = true;
        }
    }
    const double f = LengthFactor();

    if (block.Has('F')) {
        if (block.Value('F') < 0)
            return Fail(Format("negative feed rate F%g", block.Value('F')));
        feed_ = block.Value('F') * f;
    }
    if (block.Has('T')) {
        const double t = block.Value('T');
        if (t < 0 || t > 255 || std::fabs(t - std::nearbyint(t)) > 1e-6)
            return Fail(Format("tool number T%g is not a whole number from 0 to 255", t));
        selectedTool_ = static_cast<int>(std::nearbyint(t));
        if (!toolChanged_)
            tool_ = selectedTool_;
    }
    if (block.HasM(6)) {
        tool_ = selectedTool_;
        toolChanged_ = true;
    }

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
            if (!compensationWarned_) {
                compensationWarned_ = true;
                job_.warnings.push_back(
                    site_.Where() + CodeName('G', g) +
                    ": cutter radius and tool length compensation are not applied; the "
                    "records follow the programmed path");
            }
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
        default:
            break; // dwell, offsets, path control, feed mode: nothing to record
        }
    }

    const bool axisWords = block.Has('X') || block.Has('Y') || block.Has('Z') || block.Has('A');
    double end[4];
    const char axes[4] = {'X', 'Y', 'Z', 'A'};
    for (int i = 0; i < 4; ++i) {
        const double scale = i < 3 ? f : 1.0; // A is in degrees
        if (!block.Has(axes[i]))
            end[i] = pos_xyz_a_[i];
        else if (absolute_)
            end[i] = block.Value(axes[i]) * scale;
        else
            end[i] = pos_xyz_a_[i] + block.Value(axes[i]) * scale;
    }

    bool ok = true;
    switch (motion_) {
    case kNone:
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
        if (axisWords || block.Has('I') || block.Has('J') || block.Has('K') || block.Has('R'))
            ok = Arc(block, end, f);
        break;
    default:
        if (axisWords)
            ok = Cycle(block, f);
        break;
    }
    if (!ok)
        return false;
    if (block.HasM(2) || block.HasM(30))
        ended_ = true;
    return true;
}

double Interpreter::LengthFactor() const {
    if (!unitKnown_ || unitMetric_ == job_.metric)
        return 1.0;
    return unitMetric_ ? 1.0 / kMmPerInch : kMmPerInch;
}

bool Interpreter::Emit(std::uint32_t flags, const double end[4], const double* centre,
                       int normalAxis, double feed) {
    if (job_.records.size() >= options_.maxRecords)
        return Fail(Format("the job gives more than %zu motions", options_.maxRecords));
    for (int i = 0; i < 4; ++i)
        if (!CheckRange(end[i], "position"))
            return false;
    TarskExecRecord r{};
    r.flags = flags;
    r.x = static_cast<float>(end[0]);
    r.y = static_cast<float>(end[1]);
    r.z = static_cast<float>(end[2]);
    r.a = static_cast<float>(end[3]);
    if (centre) {
        r.cx = static_cast<float>(centre[0]);
        r.cy = static_cast<float>(centre[1]);
        r.cz = static_cast<float>(centre[2]);
        float* normal[3] = {&r.nx, &r.ny, &r.nz};
        *normal[normalAxis] = 1.0f;
    }
    r.fileLine = site_.line;
    r.interpLine = job_.blocks;
    r.feed = static_cast<float>(feed);
    r.tool = static_cast<std::uint32_t>(tool_);
    job_.records.push_back(r);
    std::copy(end, end + 4, pos_xyz_a_);
    return true;
}

bool Interpreter::NeedFeed(const char* what) {
    if (feed_ > 0)
        return true;
    return Fail(Format("%s with no feed rate: no F word before it", what));
}

bool Interpreter::Straight(bool rapid, const double end[4]) {
    if (rapid)
        return Emit(TarskExecRecord::kStraight | TarskExecRecord::kRapid, end, nullptr, 0,
                    RapidRate());
    return Emit(TarskExecRecord::kStraight, end, nullptr, 0, feed_);
}

// The plane's first and second axes and its normal, right-handed:
// G17 (X, Y; Z), G18 (Z, X; Y), G19 (Y, Z; X).
void PlaneAxes(int plane, int& u, int& v, int& w) {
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
    const bool hasOffsets = block.Has(offsetLetter[u]) || block.Has(offsetLetter[v]);
    if (block.Has('P') && block.Value('P') != 1.0)
        return Fail(Format("%s with P%g: arcs of more than one turn are not supported", code,
                           block.Value('P')));
    const double* s = pos_xyz_a_;
    double centre[3] = {0, 0, 0};
    // Off the circle by more than this is a fault: 0.0005 inch (0.0127 mm), or a
    // thousandth of the radius on large arcs, but never more than ten times that.
    auto allowed = [&](double radius) {
        return std::min(std::max(Tolerance(), 0.001 * radius), 10 * Tolerance());
    };
    if (block.Has('R')) {
        if (hasOffsets)
            return Fail(Format("%s with both R and I/J/K", code));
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
        centre[u] = s[u] + du / 2 + side * h * (dv / chord);
        centre[v] = s[v] + dv / 2 + side * h * (-du / chord);
    } else if (hasOffsets) {
        const double iu = block.Has(offsetLetter[u]) ? block.Value(offsetLetter[u]) * f : 0.0;
        const double iv = block.Has(offsetLetter[v]) ? block.Value(offsetLetter[v]) * f : 0.0;
        centre[u] = arcAbsolute_ ? iu : s[u] + iu;
        centre[v] = arcAbsolute_ ? iv : s[v] + iv;
        const double r0 = std::hypot(s[u] - centre[u], s[v] - centre[v]);
        const double r1 = std::hypot(end[u] - centre[u], end[v] - centre[v]);
        if (r0 < 1e-9)
            return Fail(Format("%s with radius 0: its centre is its start point", code));
        if (std::fabs(r1 - r0) > allowed(r0))
            return Fail(Format("%s end point is not on the arc's circle: radius %.4f at the "
                               "start, %.4f at the end",
                               code, r0, r1));
    } else {
        return Fail(Format("%s without a centre: I, J, K or R needed", code));
    }
    if (!NeedFeed(code))
        return false;
    centre[w] = s[w];
    return Emit(ccw ? TarskExecRecord::kCounterClockwise : 0u, end, centre, w, feed_);
}

} // namespace gcode
