/*
 * Reads and writes the tool database's binary archive, with values stored little-endian whatever
 * the host. The reader measures how many bytes are left when it is built, and every read goes
 * through readRaw or skip, which check against that count and set the failure flag that makes all
 * later reads fail. A string's length is written as a byte, then a 16-, 32- or 64-bit value, each
 * step reached through an all-ones marker. A leading FF FE FF marks a UTF-16 string. The writer
 * mirrors the value layouts but always writes strings in the tagged UTF-16 form.
 */
#include "ToolArchive.h"

#include "WideText.h"

#include <cstring>

namespace {
// The file is little-endian whatever the machine; swap on a big-endian host.
template <typename T> T fromLittle(T v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // Reverses the value's bytes through a buffer, so stored bytes 34 12 become the host value
    // 0x1234.
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i)
        std::swap(b[i], b[sizeof(T) - 1 - i]);
    std::memcpy(&v, b, sizeof(T));
#endif
    // On a little-endian host the value passes through unchanged; the swap is its own inverse, so
    // writing uses it too.
    return v;
}
} // namespace

CArchiveReader::CArchiveReader(std::istream& in) : in_(in) {
    // The size is measured from the current position, not the stream start, and the position is
    // restored afterwards, so reading can begin mid-stream.
    const std::istream::pos_type start = in_.tellg();
    in_.seekg(0, std::ios::end);
    const std::istream::pos_type end = in_.tellg();
    in_.seekg(start);
    // A stream that cannot report positions gives -1 from tellg, so such a reader starts failed
    // and every read returns false.
    if (!in_ || start < 0 || end < start)
        ok_ = false;
    else
        remaining_ = static_cast<uint64_t>(end - start);
}

bool CArchiveReader::readRaw(void* dst, size_t n) {
    // Comparing n with remaining_ before reading means a length taken from the file can never read
    // past the measured end; any failure is latched in ok_.
    if (!ok_ || n > remaining_) {
        ok_ = false;
        return false;
    }
    in_.read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
    // This catches a stream that turns out shorter than measured.
    if (static_cast<size_t>(in_.gcount()) != n) {
        ok_ = false;
        return false;
    }
    remaining_ -= n;
    return true;
}

bool CArchiveReader::skip(uint64_t bytes) {
    if (!ok_ || bytes > remaining_) {
        ok_ = false;
        return false;
    }
    // Seeks rather than reading, under the same bound as readRaw.
    in_.seekg(static_cast<std::streamoff>(bytes), std::ios::cur);
    if (!in_) {
        ok_ = false;
        return false;
    }
    remaining_ -= bytes;
    return true;
}

bool CArchiveReader::readByte(uint8_t& v) {
    return readRaw(&v, 1);
}

bool CArchiveReader::readBool(bool& v) {
    uint8_t b;
    if (!readByte(b))
        return false;
    v = b != 0;
    return true;
}

template <typename T> bool CArchiveReader::readLittle(T& v) {
    T raw;
    if (!readRaw(&raw, sizeof raw))
        return false;
    v = fromLittle(raw);
    return true;
}

bool CArchiveReader::readU16(uint16_t& v) {
    return readLittle(v);
}
bool CArchiveReader::readI32(int32_t& v) {
    return readLittle(v);
}
bool CArchiveReader::readU32(uint32_t& v) {
    return readLittle(v);
}
bool CArchiveReader::readU64(uint64_t& v) {
    return readLittle(v);
}

bool CArchiveReader::readDouble(double& v) {
    uint64_t bits;
    if (!readU64(bits))
        return false;
    // Copies the 64 bits into the double unchanged, so NaN payloads survive a round trip.
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

// Worked cases: 05 gives 5 narrow units; FF FE FF 05 gives 5 UTF-16 units; FF FE FF FF 2C 01 gives
// 300 UTF-16 units; FF FF FF then a 32-bit value takes the wider steps.
bool CArchiveReader::readStringLength(uint64_t& count, bool& wide) {
    // A byte count below FF; else a 16-bit value, where FFFE tags a string of
    // UTF-16 units whose count then follows, again starting with one byte.
    wide = false;
    uint16_t w = 0;
    for (;;) {
        uint8_t b;
        if (!readByte(b))
            return false;
        if (b < 0xFF) {
            count = b;
            return true;
        }
        if (!readU16(w))
            return false;
        // The FFFE tag is accepted once; a second FFFE after it is taken as the count itself.
        if (w != 0xFFFE || wide)
            break;
        wide = true;
    }
    // FFFF leads on to a 32-bit count, and FFFFFFFF to a 64-bit one.
    if (w < 0xFFFF) {
        count = w;
        return true;
    }
    uint32_t d;
    if (!readU32(d))
        return false;
    if (d < 0xFFFFFFFFu) {
        count = d;
        return true;
    }
    return readU64(count);
}

bool CArchiveReader::readString(std::wstring& v) {
    uint64_t count;
    bool wide;
    if (!readStringLength(count, wide))
        return false;
    // A length the rest of the file cannot hold ends the reading like a
    // truncated file, before any storage is set aside for it.
    const uint64_t unit = wide ? 2 : 1;
    // Dividing remaining_ rather than multiplying count cannot overflow for a 64-bit count. With
    // 10 bytes left, a UTF-16 count of 6 fails because 6 > 5.
    if (count > remaining_ / unit) {
        ok_ = false;
        return false;
    }
    if (wide) {
        // Each unit goes through readU16 so its byte order is converted on big-endian hosts.
        std::u16string units(static_cast<size_t>(count), u'\0');
        for (auto& u : units) {
            uint16_t w;
            if (!readU16(w))
                return false;
            u = static_cast<char16_t>(w);
        }
        v = utf16ToWide(units);
    } else {
        std::string bytes(static_cast<size_t>(count), '\0');
        // The count check keeps &bytes[0] from being taken on an empty string.
        if (count > 0 && !readRaw(&bytes[0], bytes.size()))
            return false;
        v = narrowToWide(bytes);
    }
    return true;
}

void CArchiveWriter::writeRaw(const void* src, size_t n) {
    out_.write(static_cast<const char*>(src), static_cast<std::streamsize>(n));
}

void CArchiveWriter::writeByte(uint8_t v) {
    writeRaw(&v, 1);
}

template <typename T> void CArchiveWriter::writeLittle(T v) {
    // Converts from host order to file order.
    v = fromLittle(v);
    writeRaw(&v, sizeof v);
}

void CArchiveWriter::writeU16(uint16_t v) {
    writeLittle(v);
}
void CArchiveWriter::writeI32(int32_t v) {
    writeLittle(v);
}
void CArchiveWriter::writeU32(uint32_t v) {
    writeLittle(v);
}
void CArchiveWriter::writeU64(uint64_t v) {
    writeLittle(v);
}

void CArchiveWriter::writeDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    writeU64(bits);
}

// Example: 3 units give FF FE FF 03; 255 units give FF FE FF FF FF 00, because a count byte of FF
// would read as the marker.
void CArchiveWriter::writeString(const std::wstring& v) {
    const std::u16string units = wideToUtf16(v);
    const uint64_t count = units.size();
    writeByte(0xFF);
    writeU16(0xFFFE);
    if (count < 0xFF) {
        writeByte(static_cast<uint8_t>(count));
    } else {
        writeByte(0xFF);
        // FFFE and above move on to a 32-bit count.
        if (count < 0xFFFE) {
            writeU16(static_cast<uint16_t>(count));
        } else {
            writeU16(0xFFFF);
            if (count < 0xFFFFFFFFu) {
                writeU32(static_cast<uint32_t>(count));
            } else {
                writeU32(0xFFFFFFFFu);
                writeU64(count);
            }
        }
    }
    // Each unit is written little-endian, matching readString's unit loop.
    for (char16_t u : units)
        writeU16(static_cast<uint16_t>(u));
}
