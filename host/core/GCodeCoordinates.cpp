/*
 * Converts between program and machine coordinates for the work systems, and updates their origins
 * and the G92 offset. ToMachine adds the G92 offset, rotates X and Y only by the system's
 * rotation, then adds the origin. FromMachine undoes these steps in reverse order, and the setters
 * solve that same formula for the unknown offset.
 */
#include "host/core/GCodeCoordinates.h"

#include <algorithm>
#include <cmath>

#include "host/core/GCodeBlock.h"

namespace gcode {

namespace {

// Turns (x, y) counterclockwise by the given degrees: 90 makes (1, 0) into (0, 1).
void Rotate(double degrees, double& x, double& y) {
    if (degrees == 0)
        return;
    const double r = degrees * kPi / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    const double rx = c * x - s * y;
    y = s * x + c * y;
    x = rx;
}

} // namespace

// Starting from a default object sets the active system back to index 0 and clears both G92
// offsets. Only indices 0 to 2 are scaled, so index 3 keeps the machine's value.
void CoordinateSystems::Reset(const GCodeMachine& machine, double scale) {
    *this = CoordinateSystems();
    for (int s = 0; s < kSystems; ++s) {
        for (int i = 0; i < 4; ++i)
            origin_[s][i] = machine.workOffset[s][i] * (i < 3 ? scale : 1.0);
        rotation_[s] = machine.workRotation[s];
    }
    for (int i = 0; i < 4; ++i) {
        g28_[i] = machine.g28[i] * (i < 3 ? scale : 1.0);
        g30_[i] = machine.g30[i] * (i < 3 ? scale : 1.0);
    }
}

void CoordinateSystems::Scale(double k) {
    for (int i = 0; i < 3; ++i) {
        for (auto& origin : origin_)
            origin[i] *= k;
        g92_[i] *= k;
        g92Stored_[i] *= k;
        g28_[i] *= k;
        g30_[i] *= k;
    }
}

void CoordinateSystems::ToMachine(int system, const double program[4], double machine[4]) const {
    // Example: with rotation 90, origin (10, 0) and no G92, program (1, 0) rotates to (0, 1) and
    // lands at machine (10, 1).
    double x = program[0] + g92_[0], y = program[1] + g92_[1];
    Rotate(rotation_[system], x, y);
    machine[0] = x + origin_[system][0];
    machine[1] = y + origin_[system][1];
    machine[2] = program[2] + g92_[2] + origin_[system][2];
    machine[3] = program[3] + g92_[3] + origin_[system][3];
}

void CoordinateSystems::FromMachine(int system, const double machine[4], double program[4]) const {
    double x = machine[0] - origin_[system][0], y = machine[1] - origin_[system][1];
    Rotate(-rotation_[system], x, y);
    program[0] = x - g92_[0];
    program[1] = y - g92_[1];
    program[2] = machine[2] - origin_[system][2] - g92_[2];
    program[3] = machine[3] - origin_[system][3] - g92_[3];
}

void CoordinateSystems::SetOrigin(int system, const bool given[4], const double origin[4]) {
    for (int i = 0; i < 4; ++i)
        if (given[i])
            origin_[system][i] = origin[i];
}

void CoordinateSystems::SetOriginAt(int system, const double machine[4], const bool given[4],
                                    const double values[4]) {
    // Axes not named keep the coordinate they have now in that system.
    double program[4];
    FromMachine(system, machine, program);
    for (int i = 0; i < 4; ++i)
        if (given[i])
            program[i] = values[i];
    // Solves machine = rotation(program + G92) + origin for the origin, so the position now reads
    // as the given values and the other axes read as before.
    double x = program[0] + g92_[0], y = program[1] + g92_[1];
    Rotate(rotation_[system], x, y);
    origin_[system][0] = machine[0] - x;
    origin_[system][1] = machine[1] - y;
    origin_[system][2] = machine[2] - program[2] - g92_[2];
    origin_[system][3] = machine[3] - program[3] - g92_[3];
}

void CoordinateSystems::SetG92(const double machine[4], const bool given[4],
                               const double values[4]) {
    double program[4];
    FromMachine(machine, program);
    // Example: at machine X 10 with zero origin and offset, X4 makes the offset 6, and FromMachine
    // then gives 10 - 6 = 4. The result is also stored for RestoreG92.
    for (int i = 0; i < 4; ++i)
        if (given[i])
            g92_[i] += program[i] - values[i];
    std::copy(g92_, g92_ + 4, g92Stored_);
}

void CoordinateSystems::ClearG92(bool keepStored) {
    std::fill(g92_, g92_ + 4, 0.0);
    if (!keepStored)
        std::fill(g92Stored_, g92Stored_ + 4, 0.0);
}

void CoordinateSystems::RestoreG92() {
    std::copy(g92Stored_, g92Stored_ + 4, g92_);
}

bool CoordinateSystems::SamePlacement(const CoordinateSystems& other) const {
    // Uses exact floating-point equality, and compares neither the G28 and G30 positions nor the
    // inactive systems.
    return std::equal(origin_[active_], origin_[active_] + 4, other.origin_[other.active_]) &&
           rotation_[active_] == other.rotation_[other.active_] &&
           std::equal(g92_, g92_ + 4, other.g92_);
}

} // namespace gcode
