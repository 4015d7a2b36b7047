/*
 * Builds one summary line for a side. Any unit but "in" gets three decimals for the maximum and
 * one for the area, inches four and three. The position is added only for a nonzero maximum.
 */
#include "engine/compare/DeviationText.h"

#include "geometry/TextFormat.h"

std::string DeviationSideLine(const char* label, const DeviationSide& side,
                              const std::string& unit) {
    const bool metric = unit != "in";
    const char* u = unit.c_str();
    std::string line = FormatText("%s: max %.*f %s", label, metric ? 3 : 4, side.max, u);
    if (side.found && side.max > 0.0)
        line += FormatText(" at X%.3f Y%.3f Z%.3f", side.x, side.y, side.z);
    line += FormatText("; %.*f %s^2 beyond the tolerance", metric ? 1 : 3, side.areaBeyond, u);
    return line;
}
