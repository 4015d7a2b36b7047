/*
 * Sizes a four-axis job's cylinder in one pass over the host's execution records, carrying each
 * move's end as the next move's start. Unmarked moves with finite X and Z widen the X span, the
 * tool reach and the highest Z, with the highest Z of moves that turn A kept apart. The result is
 * refused with a reason when no such move, no positive radius or no X length remains.
 */
#include "sim/RotaryCylinder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/ExecRecord.h"
#include "sim/SimLinks.h"

bool JobCylinder(HostLink& host, const std::function<double(int)>& toolRadius,
                 RotaryCylinder& cylinder, std::string& error) {
    const double inf = std::numeric_limits<double>::infinity();
    // Lows start at +infinity and highs at -infinity so the first counted move sets them; turningZ
    // stays -infinity when no move turns A.
    double xLo = inf, xHi = -inf, turningZ = -inf, anyZ = -inf, reach = 0.0;
    // Playback starts at the origin.
    GLPoint from(0.0, 0.0, 0.0, 0.0);
    bool any = false;
    for (int i = 0; i < std::numeric_limits<int>::max(); ++i) {
        const void* bytes = nullptr;
        if (host.ToolPathGetExecution(i, &bytes) != 0 || !bytes)
            break;
        const ExecRecord r = ExecRecord::FromBytes(bytes);
        const GLPoint to = r.end();
        if (!r.marked() && std::isfinite(to.x()) && std::isfinite(to.z())) {
            any = true;
            xLo = std::min({xLo, from.x(), to.x()});
            xHi = std::max({xHi, from.x(), to.x()});
            const double z = std::max(from.z(), to.z());
            anyZ = std::max(anyZ, z);
            if (from.a() != to.a())
                turningZ = std::max(turningZ, z);
            reach = std::max(reach, toolRadius(r.toolNumber()));
        }
        // from advances on every record, marked or not, so each move starts where the previous one
        // ended.
        from = to;
    }
    if (!any) {
        error = "the job has no feed move to size a cylinder from";
        return false;
    }
    // Example: turning moves up to Z 25 and a straight feed at Z 30 give radius 25.
    const double radius = std::isfinite(turningZ) ? turningZ : anyZ;
    if (!(radius > 0.0)) {
        error = "the job's feed moves stay at or below the A axis (Z <= 0): no cylinder to cut";
        return false;
    }
    cylinder.xMin = xLo - reach;
    cylinder.xMax = xHi + reach;
    cylinder.radius = radius;
    // Example: every counted move at X 10 with reach 0 gives xMin = xMax and is refused.
    if (!(cylinder.xMin < cylinder.xMax)) {
        error = "the job's feed moves and tools span no length along X";
        return false;
    }
    return true;
}
