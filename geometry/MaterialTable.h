// The fixed materials of the solids: 26 rows of ten doubles. Columns 0-2 are
// colour A, 3-5 colour B, 6-8 colour C (red, green, blue), 9 the shininess
// fraction. Rows 0-24 are the stock materials offered by name, row 25 the tool.
#pragma once

inline constexpr int materialCount = 26;
inline constexpr int namedMaterialCount = 25;
inline constexpr int toolMaterialIndex = 25;

extern const double materialTable[materialCount][10];

// The names the material list shows for rows 0-24, in row order.
extern const char* const materialNames[namedMaterialCount];
