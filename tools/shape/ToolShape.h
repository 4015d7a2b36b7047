// Tool solids: a stack of rings, each a copy of a cross-section outline scaled
// to the tool's width at its height, joined by triangles, on a triangulated tip
// face at z = 0; the body runs along +Z and the top stays open.
#pragma once

#include "DXFReader.h"
#include "OutlineTessellator.h"
#include "ToolClass.h"
#include "ToolProfile.h"
#include "ToolRings.h"
#include "geometry/3dObject.h"

// Builds the display tool from contour 0 of obj (the loaded profile), each ring
// twisted about the axis by one turn per inch of height so the flutes wind
// round the tool. D diameter, t taper in degrees, L flute length, f bottom
// flat, r bottom radius, all in the job's unit. False (and an empty mesh) when
// there is no usable profile or the tip cannot be triangulated.
bool BuildSpinToolSolid(C3dObject& obj, double D, double t, double L, double f, double r);

// Builds the cutter of the subtraction pass: the same solid with a plain circle
// of diameter 1 as cross-section and no twist, pointing down. The tool's
// dimensions are used as they are (convert it to job units first). On failure
// the mesh is left empty.
void BuildRoundToolSolid(C3dObject& obj, CToolClass tool);
