// The core's record of one executed motion, as zrToolPathGetExecution hands
// it out: 68 bytes, little-endian, every field 4 bytes wide.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the execution records are little-endian and handed out in place"
#endif

#pragma pack(push, 1)
struct TarskExecRecord {
    // Only the first byte is used: bit 0 straight move (clear: arc), bit 1
    // rapid move, bit 4 arc turning counter-clockwise seen from the tip of
    // its plane normal (G3).
    std::uint32_t flags;
    float x, y, z, a;          // end point; a is the rotary A axis in degrees
    std::uint32_t reserved[2]; // always 0
    float cx, cy, cz;          // arc centre, absolute; on the normal's axis the start's coordinate
    float nx, ny, nz;          // arc plane normal: G17 (0,0,1), G18 (0,1,0), G19 (1,0,0)
    std::int32_t fileLine;     // 1-based line of the G-code file
    std::int32_t interpLine;   // the interpreter's block count (blocks holding a word)
    float feed;                // job units per minute; rapids carry the rapid rate
    std::uint32_t tool;        // the current tool number (0 to 255)

    enum : std::uint32_t {
        kStraight = 0x01,
        kRapid = 0x02,
        kCounterClockwise = 0x10,
    };
};
#pragma pack(pop)

static_assert(sizeof(TarskExecRecord) == 68, "the execution record is 68 bytes");
static_assert(offsetof(TarskExecRecord, flags) == 0, "flags");
static_assert(offsetof(TarskExecRecord, x) == 4 && offsetof(TarskExecRecord, y) == 8 &&
                  offsetof(TarskExecRecord, z) == 12 && offsetof(TarskExecRecord, a) == 16,
              "end point");
static_assert(offsetof(TarskExecRecord, reserved) == 20, "reserved");
static_assert(offsetof(TarskExecRecord, cx) == 28 && offsetof(TarskExecRecord, cy) == 32 &&
                  offsetof(TarskExecRecord, cz) == 36,
              "arc centre");
static_assert(offsetof(TarskExecRecord, nx) == 40 && offsetof(TarskExecRecord, ny) == 44 &&
                  offsetof(TarskExecRecord, nz) == 48,
              "arc normal");
static_assert(offsetof(TarskExecRecord, fileLine) == 52 &&
                  offsetof(TarskExecRecord, interpLine) == 56,
              "line numbers");
static_assert(offsetof(TarskExecRecord, feed) == 60 && offsetof(TarskExecRecord, tool) == 64,
              "feed and tool");

// The feed rates that rapid moves carry, in job units per minute.
constexpr float kTarskRapidRateMetric = 5000.0f; // mm/min
constexpr float kTarskRapidRateInch = 200.0f;    // in/min
