// The codes that set or use the coordinate systems: G54 to G59.3, and the
// non-modal G10 L2 / L20, G28 / G30 with their stored positions, G53 and G92.
#include <cmath>

#include "host/core/GCodeInterpreter.h"

namespace gcode {

namespace {

const char kAxes[4] = {'X', 'Y', 'Z', 'A'};

// The block's axis words as values in job units, and which were given.
void AxisValues(const Block& block, double f, bool given[4], double values[4]) {
    for (int i = 0; i < 4; ++i) {
        given[i] = block.Has(kAxes[i]);
        values[i] = given[i] ? block.Value(kAxes[i]) * (i < 3 ? f : 1.0) : 0.0;
    }
}

bool Any(const bool given[4]) {
    return given[0] || given[1] || given[2] || given[3];
}

} // namespace

// Wraps a change of the coordinate systems: the tool stays where it is on the
// machine, so its program coordinates follow the change.
template <typename Change> void Interpreter::Replace(Change change) {
    double machine[4];
    systems_.ToMachine(pos_xyz_a_, machine);
    change();
    systems_.FromMachine(machine, pos_xyz_a_);
    sameFrame_ = !frameSet_ || frame_.SamePlacement(systems_);
}

void Interpreter::SelectSystem(int system) {
    if (system != systems_.Active())
        Replace([&] { systems_.Select(system); });
}

bool Interpreter::NonModal(int code10, const Block& block, double f, const double end[4]) {
    bool given[4];
    double values[4];
    AxisValues(block, f, given, values);
    double machine[4];
    systems_.ToMachine(pos_xyz_a_, machine);
    switch (code10) {
    case 100:
        return SetOffsets(block, given, values);
    case 920:
        if (!Any(given))
            return Fail("G92 without an axis word");
        Replace([&] { systems_.SetG92(machine, given, values); });
        return true;
    case 921:
    case 922:
        Replace([&] { systems_.ClearG92(code10 == 922); });
        return true;
    case 923:
        Replace([&] { systems_.RestoreG92(); });
        return true;
    case 281:
    case 301:
        std::copy(machine, machine + 4, systems_.Stored(code10 == 301));
        return true;
    case 280:
    case 300: {
        // Through the point the axis words name (in the distance mode in force),
        // then to the stored position: only the named axes, or all of them.
        const double* stored = systems_.Stored(code10 == 300);
        if (Any(given) && !Straight(true, end))
            return false;
        systems_.ToMachine(pos_xyz_a_, machine);
        for (int i = 0; i < 4; ++i)
            if (given[i] || !Any(given))
                machine[i] = stored[i];
        double target[4];
        systems_.FromMachine(machine, target);
        return Straight(true, target);
    }
    case 530: {
        if (motion_ != kRapid && motion_ != kFeed)
            return Fail("G53 needs G0 or G1 (a straight move in machine coordinates)");
        if (!Any(given))
            return true;
        for (int i = 0; i < 4; ++i)
            if (given[i])
                machine[i] = values[i];
        double target[4];
        systems_.FromMachine(machine, target);
        if (motion_ == kFeed)
            return NeedFeed("G53 G1") && Straight(false, target);
        return Straight(true, target);
    }
    default:
        return Fail("unsupported G code " + CodeName('G', code10));
    }
}

// G10 L2 sets a work system's origin in machine coordinates, G10 L20 such that
// the tool's position gets the given coordinates there; P0 is the active
// system, P1 to P9 are G54 to G59.3, R turns the system about Z (degrees).
// The distance mode does not apply.
bool Interpreter::SetOffsets(const Block& block, const bool given[4], const double values[4]) {
    if (!block.Has('L'))
        return Fail("G10 without L");
    const double l = block.Value('L');
    if (l == 1 || l == 10 || l == 11) {
        if (!toolTableWarned_) {
            toolTableWarned_ = true;
            job_.warnings.push_back(site_.Where() +
                                    Format("G10 L%g (a tool table entry) is not kept: the "
                                           "reader applies no tool offsets",
                                           l));
        }
        return true;
    }
    if (l != 2 && l != 20)
        return Fail(Format("G10 L%g is not supported (only L2 and L20 set work offsets)", l));
    if (!block.Has('P'))
        return Fail(Format("G10 L%g without P (the coordinate system, 0 to 9)", l));
    const double p = block.Value('P');
    if (p < 0 || p > GCodeMachine::kWorkSystems || p != std::floor(p))
        return Fail(Format("G10 L%g P%g: P must be a whole number from 0 (the active system) "
                           "to 9 (G59.3)",
                           l, p));
    const int system = p == 0 ? systems_.Active() : static_cast<int>(p) - 1;
    Replace([&] {
        if (block.Has('R'))
            systems_.SetRotation(system, block.Value('R'));
        if (l == 2) {
            systems_.SetOrigin(system, given, values);
        } else {
            double machine[4];
            systems_.ToMachine(pos_xyz_a_, machine);
            systems_.SetOriginAt(system, machine, given, values);
        }
    });
    return true;
}

} // namespace gcode
