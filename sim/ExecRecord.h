// The host's record of one executed motion, the drawn tool-path point and the
// decoded move the playback steps along.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "geometry/GLPoint.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the host's execution records are little-endian; this build reads them in place"
#endif

// One executed motion as the host core hands it out: 68 bytes, little-endian.
struct ExecRecord {
    // Only the first byte is meaningful: bit 0 straight move (clear: arc),
    // bit 1 marked, bit 2 carried along, bit 4 arc direction (set: the angle
    // increases about the normal).
    std::uint32_t flags;
    float x, y, z, a;        // end point, a is the fourth (rotary) axis
    std::uint8_t unused[8];  // not read
    float cx, cy, cz;        // arc centre
    float nx, ny, nz;        // arc plane normal
    std::int32_t fileLine;   // line of the G-code file
    std::int32_t interpLine; // line number of the interpreter
    float feed;              // job units per minute
    std::uint32_t tool;      // G-code tool number in the first byte

    enum : std::uint8_t {
        kStraight = 0x01,
        kMarked = 0x02,
        kBit2 = 0x04,
        kCounterClockwise = 0x10
    };

    std::uint8_t flagByte() const { return static_cast<std::uint8_t>(flags & 0xFFu); }
    bool straight() const { return (flagByte() & kStraight) != 0; }
    bool marked() const { return (flagByte() & kMarked) != 0; }
    std::uint8_t toolNumber() const { return static_cast<std::uint8_t>(tool & 0xFFu); }
    GLPoint end() const { return GLPoint(x, y, z, a); }
    GLPoint centre() const { return GLPoint(cx, cy, cz, 0.0); }
    GLPoint normal() const { return GLPoint(nx, ny, nz, 0.0); }

    // A copy of the 68 bytes the host pointed at.
    static ExecRecord FromBytes(const void* bytes) {
        ExecRecord r;
        std::memcpy(&r, bytes, sizeof r);
        return r;
    }
};

static_assert(sizeof(ExecRecord) == 68, "the host's record is 68 bytes");
static_assert(offsetof(ExecRecord, x) == 4 && offsetof(ExecRecord, a) == 16, "end point");
static_assert(offsetof(ExecRecord, cx) == 28 && offsetof(ExecRecord, nx) == 40,
              "arc centre, normal");
static_assert(offsetof(ExecRecord, fileLine) == 52 && offsetof(ExecRecord, interpLine) == 56,
              "line numbers");
static_assert(offsetof(ExecRecord, feed) == 60 && offsetof(ExecRecord, tool) == 64, "feed, tool");

// One point of the drawn tool path.
struct pathpnt {
    GLPoint point;
    std::int32_t tool = 0; // the record's tool for the job's first point, 0 after it
    bool marked = false;   // the segment ending here is drawn in red
    bool arc = false;      // an arc point, drawn in the arc colour
};

// A record decoded for stepping.
struct MoveState {
    enum : std::uint8_t { kStraight = 0x01, kBit2 = 0x04, kCounterClockwise = 0x08 };

    std::uint8_t flags = 0;
    GLPoint end;
    GLPoint centre;
    GLPoint normal;
    std::int32_t fileLine = 0;
    std::int32_t interpLine = 0;
    std::uint8_t tool = 0;
    std::int32_t index = 0;
    // For the crash check: the record's feed and its rapid flag (bit 1).
    double feed = 0.0;
    bool rapid = false;

    bool straight() const { return (flags & kStraight) != 0; }
    bool counterClockwise() const { return (flags & kCounterClockwise) != 0; }

    // End, tool, lines, feed, the rapid flag and the straight bit are
    // rewritten every time; bits 2 and 3, centre and normal only for an arc, so a straight move
    // keeps those of the last arc.
    void Decode(const ExecRecord& r, std::int32_t recordIndex);
};
