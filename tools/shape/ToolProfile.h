// The tool profile: the DXF cross-section that the spin tool solid is built from.
#pragma once

#include <string>

#include "geometry/3dObject.h"

// "<hostDir>/Plugins/KerfoSupport/tspin.dxf".
std::string ToolProfilePath(const std::string& hostDir);

// Replaces obj's contours with the polylines of the DXF file at path. A missing,
// unreadable or implausible file (larger than maxToolProfileBytes, or claiming
// counts no profile needs) leaves obj without contours; the spin builder then
// refuses to build.
void LoadToolProfile(C3dObject& obj, const std::string& path);
// The same from the file's text.
void LoadToolProfileText(C3dObject& obj, const std::string& text);

inline constexpr long maxToolProfileBytes = 4L * 1024 * 1024;
// A profile of more points than this (arcs included) is refused: its solid
// would be a few tens of rings of it.
inline constexpr int maxToolProfilePoints = 20000;
