// The interpreter's coordinate systems, as a control keeps them: machine
// coordinates, the nine work systems G54 to G59.3 (an origin in machine
// coordinates and a rotation about Z each), the G92 offset shared by all of
// them, and the stored G28 and G30 positions. Program coordinates are those of
// the active system: machine = rotation(program + G92 offset) + origin.
#pragma once

#include "host/core/GCodeReader.h"

namespace gcode {

class CoordinateSystems {
public:
    static constexpr int kSystems = GCodeMachine::kWorkSystems;

    // Takes the machine's offsets and stored positions, converted by `scale`
    // into job units.
    void Reset(const GCodeMachine& machine, double scale);
    // Multiplies every length by `k` (the job turned out to be in the other unit).
    void Scale(double k);

    int Active() const { return active_; }
    void Select(int system) { active_ = system; }
    double Rotation() const { return rotation_[active_]; }

    void ToMachine(const double program[4], double machine[4]) const {
        ToMachine(active_, program, machine);
    }
    void FromMachine(const double machine[4], double program[4]) const {
        FromMachine(active_, machine, program);
    }
    void ToMachine(int system, const double program[4], double machine[4]) const;
    void FromMachine(int system, const double machine[4], double program[4]) const;

    // G10 L2: the origin of `system` on the given axes, in machine coordinates.
    void SetOrigin(int system, const bool given[4], const double origin[4]);
    // G10 L20: the origin of `system` such that the machine position `machine`
    // has the given program coordinates there.
    void SetOriginAt(int system, const double machine[4], const bool given[4],
                     const double values[4]);
    void SetRotation(int system, double degrees) { rotation_[system] = degrees; }

    // G92: the offset such that the machine position `machine` has the given
    // program coordinates on the given axes.
    void SetG92(const double machine[4], const bool given[4], const double values[4]);
    void ClearG92(bool keepStored); // G92.1 (forgets the stored offset) and G92.2
    void RestoreG92();              // G92.3

    double* Stored(bool g30) { return g30 ? g30_ : g28_; }

    // Whether `other` places program coordinates of its active system exactly
    // where the active system of this one does.
    bool SamePlacement(const CoordinateSystems& other) const;

private:
    int active_ = 0;
    double origin_[kSystems][4] = {};
    double rotation_[kSystems] = {};
    double g92_[4] = {};
    double g92Stored_[4] = {};
    double g28_[4] = {};
    double g30_[4] = {};
};

} // namespace gcode
