// The names of the simulator's Resolution choices, as kerfo-sim takes them.
#pragma once

#include <string>

// Resolution names of the simulator's combo box, index 0 to 3.
const char* ResolutionName(int index);
// The index of a name ("Low", "Med", "High", "Extreme", any case); -1 if none.
int ResolutionIndex(const std::string& name);
