// The bytes the program's heap holds for live allocations, for the soak's
// record of memory over a long session (resident size alone mixes in what the
// allocator keeps after a free).
#pragma once

#include <cstddef>

std::size_t HeapBytesInUse();
