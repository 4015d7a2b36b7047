// The cylinder a four-axis job is carved from, when nobody gives one: the
// job's own cutting moves size it.
//
// - X runs over the feed moves' ends (rapids do not count), widened on each
//   side by the radius of the widest tool those moves call.
// - The radius is the highest Z of a feed move that turns A (either end):
//   Z is the distance from the A axis, and the highest turning cut is taken
//   as the outside of the stock. A job with no turning feed move takes the
//   highest Z of any feed move.
// A job that leaves no cylinder by that rule (no feed move, or none above
// the axis) is refused with the reason.
#pragma once

#include <functional>
#include <string>

class HostLink;

struct RotaryCylinder {
    double xMin = 0.0;
    double xMax = 0.0;
    double radius = 0.0;
};

// toolRadius: the radius in job units of the tool with that G-code number
// (0 when the crib lacks it).
bool JobCylinder(HostLink& host, const std::function<double(int)>& toolRadius,
                 RotaryCylinder& cylinder, std::string& error);
