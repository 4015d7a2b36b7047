// The second stage of the G-code reader: runs parsed blocks against the
// interpreter's modal state (units, plane, distance modes, feed, tool, motion
// mode, coordinate systems) and turns each motion into execution records.
#pragma once

#include <cstdint>

#include <vector>

#include "host/core/GCodeBlock.h"
#include "host/core/GCodeCoordinates.h"
#include "host/core/GCodeReader.h"

namespace gcode {

class Interpreter {
public:
    Interpreter(Site& site, GCodeJob& job, const GCodeReadOptions& options);

    // Runs one block; false on a fault.
    bool Execute(const Block& block);
    // M2 or M30 has run.
    bool Ended() const { return ended_; }
    // Adds the warnings that sum up the whole job.
    void Finish();

private:
    bool Fail(const std::string& what) { return site_.Fail(what); }
    bool CheckRange(double v, const char* what) {
        return InRange(v) || Fail(Format("%s out of range", what));
    }
    double LengthFactor() const;
    void SetUnits(bool metric);
    void ProgramEnd(const Block& block, double f, double end[4]) const;
    static bool MKnown(int code);
    void WarnUnknownM(int code);
    void WarnCompensation(const Block& block);
    void CheckLimits(const double end[4]);
    template <typename Change> void Replace(Change change);
    void SelectSystem(int system);
    bool NonModal(int code10, const Block& block, double f, const double end[4]);
    bool SetOffsets(const Block& block, const bool given[4], const double values[4]);
    double Tolerance() const { return job_.metric ? 0.0127 : 0.0005; }
    double RapidRate() const { return job_.metric ? kTarskRapidRateMetric : kTarskRapidRateInch; }
    bool Emit(std::uint32_t flags, const double end[4], const double* centre, int normalAxis,
              double feed);
    bool Straight(bool rapid, const double end[4]);
    bool Arc(const Block& block, const double end[4], double f);
    bool Cycle(const Block& block, double f);
    bool NeedFeed(const char* what);

    Site& site_;
    GCodeJob& job_;
    const GCodeReadOptions& options_;
    bool ended_ = false;

    // The tool's position in program coordinates, in job units.
    double pos_xyz_a_[4] = {0, 0, 0, 0};
    int plane_ = 170;
    bool unitKnown_ = false;
    bool unitMetric_ = true;
    bool absolute_ = true;
    bool arcAbsolute_ = false;
    bool retractToR_ = false;
    int motion_ = kNone;
    double feed_ = 0.0;
    int selectedTool_ = 0;
    int tool_ = 0;
    bool toolChanged_ = false;
    bool toolNamed_ = false; // a T word was read
    bool radiusWarned_ = false;
    bool lengthWarned_ = false;
    bool toolTableWarned_ = false;
    std::vector<int> warnedM_;

    // The coordinate systems, and those in force at the job's first motion:
    // records are given in the work coordinates of that first system.
    CoordinateSystems systems_;
    CoordinateSystems frame_;
    bool frameSet_ = false;
    bool sameFrame_ = true;
    bool hasLimits_ = false;
    double limitMin_[4] = {}, limitMax_[4] = {};
    bool limitWarned_[4][2] = {};
    std::size_t movesPastLimits_ = 0;
    bool haveCycleR_ = false, haveCycleDepth_ = false, haveCycleQ_ = false;
    double cycleR_ = 0, cycleDepth_ = 0, cycleQ_ = 0;
};

// The plane's first and second axes and its normal, right-handed:
// G17 (X, Y; Z), G18 (Z, X; Y), G19 (Y, Z; X).
void PlaneAxes(int plane, int& u, int& v, int& w);

} // namespace gcode
