// libFuzzer target for the tool profile reader (built by hand, see below):
//
//   clang++-14 -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I. -Itools/shape \
//     tests/toolshape/fuzz_tool_profile.cpp tools/shape/DXFReader.cpp \
//     tools/shape/ToolProfile.cpp geometry/GLPoint.cpp geometry/3dmath.cpp \
//     geometry/3dObject.cpp -ldxflib -o fuzz_tool_profile
//   ./fuzz_tool_profile -max_total_time=120 tests/toolshape/data
#include <cstddef>
#include <cstdint>
#include <string>

#include "ToolProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    C3dObject obj;
    LoadToolProfileText(obj, std::string(reinterpret_cast<const char*>(data), size));
    size_t points = 0;
    for (const auto& c : obj.contours)
        points += c->size();
    if (points > static_cast<size_t>(maxToolProfilePoints))
        __builtin_trap();
    return 0;
}
