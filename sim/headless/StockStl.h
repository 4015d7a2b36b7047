// The cut stock as a binary STL, as the cells draw it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class CSimBlock3d;

// Writes the stock as the cells draw it: top surface, the walls on the
// stock's border and the bottom face, with through-cuts left open, in the
// job's coordinates. A binary STL: 80-byte header, triangle count, 50 bytes
// per triangle. count gets the number of triangles.
bool WriteStockStl(std::FILE* out, const CSimBlock3d& block, const std::string& header,
                   std::uint32_t& count, std::string& error);
