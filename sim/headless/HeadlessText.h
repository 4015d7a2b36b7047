// The texts kerfo-sim shares with the simulator's controls and overlay: the
// names of the Resolution choices and the cut time line.
#pragma once

#include <string>

// Resolution names of the simulator's combo box, index 0 to 3.
const char* ResolutionName(int index);
// The index of a name ("Low", "Med", "High", "Extreme", any case); -1 if none.
int ResolutionIndex(const std::string& name);

// The cut time as the simulator's overlay writes it: the minutes turned into
// whole seconds, then "Cut Time: Days:%D, hours: %H, mins: %M, secs: %S".
std::string CutTimeLine(double minutes);
