// The deviation's maxima as text: the summary of kerfo-sim and the overlay
// of the window say them alike.
#pragma once

#include <string>

#include "engine/compare/Deviation.h"

// "Gouge: max 0.412 mm at X.. Y.. Z..; 12.6 mm^2 beyond the tolerance", the
// position left out when there is no deviation of the kind; unit "mm" or "in".
std::string DeviationSideLine(const char* label, const DeviationSide& side,
                              const std::string& unit);
