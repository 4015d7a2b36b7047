// The little-endian binary archive of the tool database: fixed-size values and
// the length-prefixed strings (8-bit untagged, UTF-16 tagged).
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

// Reads values from a stream whose remaining length is known, so that a
// length read from the file is checked against what the file still holds
// before anything is allocated for it. Every read returns false on a short
// read or an impossible length; after the first failure all reads fail.
class CArchiveReader {
public:
    explicit CArchiveReader(std::istream& in);

    bool readByte(uint8_t& v);
    bool readBool(bool& v); // any non-zero byte is true
    bool readU16(uint16_t& v);
    bool readI32(int32_t& v);
    bool readU32(uint32_t& v);
    bool readU64(uint64_t& v);
    bool readDouble(double& v);
    // An archive string: an untagged string of 8-bit characters (converted to
    // wide) or a string tagged FF FE FF of UTF-16 code units.
    bool readString(std::wstring& v);
    bool skip(uint64_t bytes);

    bool ok() const { return ok_; }
    uint64_t remaining() const { return remaining_; }

private:
    bool readRaw(void* dst, size_t n);
    template <typename T> bool readLittle(T& v);
    bool readStringLength(uint64_t& count, bool& wide);

    std::istream& in_;
    uint64_t remaining_ = 0;
    bool ok_ = true;
};

// Writes values little-endian; strings always in the tagged UTF-16 form.
class CArchiveWriter {
public:
    explicit CArchiveWriter(std::ostream& out) : out_(out) {}

    void writeByte(uint8_t v);
    void writeBool(bool v) { writeByte(v ? 1 : 0); }
    void writeU16(uint16_t v);
    void writeI32(int32_t v);
    void writeU32(uint32_t v);
    void writeU64(uint64_t v);
    void writeDouble(double v);
    void writeString(const std::wstring& v);

    bool ok() const { return static_cast<bool>(out_); }

private:
    void writeRaw(const void* src, size_t n);
    template <typename T> void writeLittle(T v);

    std::ostream& out_;
};
