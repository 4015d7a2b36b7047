/*
 * Loads a design model from an STL file, binary or ASCII, as a list of triangles with their
 * bounding box. ReadDesignStl checks the path, reads the whole file and hands the bytes to
 * ParseDesignStl. ParseDesignStl resets the model and empties it again if ParseBytes fails.
 * ParseBytes decides the form from the byte count first and the leading "solid" second. Both
 * readers reject corners that are not finite numbers, and the bounds are computed only once at
 * least one triangle was read.
 */
#include "engine/compare/DesignModel.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "geometry/TextFormat.h"

namespace {

// The binary form is an 80-byte header followed by a 4-byte triangle count, then 50-byte records:
// 12 bytes of normal, 36 of corners and 2 more bytes.
constexpr std::size_t kBinaryHeader = 84;
constexpr std::size_t kBinaryTriangle = 50;

// All nine coordinates must be finite or the model is left unchanged and false is returned.
bool AddTriangle(DesignModel& model, const float (&v)[3][3]) {
    for (const auto& corner : v)
        for (float c : corner)
            if (!std::isfinite(c))
                return false;
    DesignTriangle t;
    std::memcpy(t.v, v, sizeof t.v);
    model.triangles.push_back(t);
    return true;
}

// Starting at +/-HUGE_VAL lets the first corner set both bounds; with no triangles the box would
// stay inverted, which ParseBytes avoids by checking for triangles first.
void ComputeBounds(DesignModel& model) {
    for (int k = 0; k < 3; ++k) {
        model.min[k] = HUGE_VAL;
        model.max[k] = -HUGE_VAL;
    }
    for (const DesignTriangle& t : model.triangles)
        for (const auto& corner : t.v)
            for (int k = 0; k < 3; ++k) {
                model.min[k] = std::min(model.min[k], static_cast<double>(corner[k]));
                model.max[k] = std::max(model.max[k], static_cast<double>(corner[k]));
            }
}

// The caller has checked that the size is exactly 84 + 50 * count (2 triangles: 184 bytes), so
// every record read here lies inside bytes.
bool ParseBinary(const std::string& bytes, std::uint32_t count, const std::string& name,
                 DesignModel& model, std::string& error) {
    model.binary = true;
    model.triangles.reserve(count);
    const char* p = bytes.data() + kBinaryHeader;
    for (std::uint32_t i = 0; i < count; ++i, p += kBinaryTriangle) {
        float v[3][3];
        // The record starts with the facet normal, which the envelope does not need.
        std::memcpy(v, p + 12, sizeof v);
        // The first bad triangle ends the whole parse; triangles are numbered from 1 in the
        // message.
        if (!AddTriangle(model, v)) {
            error = name + ": triangle " + std::to_string(i + 1) + " has a corner that is not a " +
                    "finite number";
            return false;
        }
    }
    return true;
}

// Reads the ASCII form word by word, keeping track of the line for messages.
class AsciiReader {
public:
    AsciiReader(const std::string& bytes, const std::string& name) : s_(bytes), name_(name) {}

    bool Parse(DesignModel& model, std::string& error) {
        std::string word = Next();
        if (word != "solid")
            return Fail("an ASCII STL begins with \"solid\"", error);
        // The rest of the first line is the solid's name.
        while (pos_ < s_.size() && s_[pos_] != '\n')
            ++pos_;
        for (;;) {
            word = Next();
            if (word.empty())
                return Fail("the file ends before \"endsolid\" (truncated?)", error);
            if (word == "endsolid")
                break;
            if (word != "facet")
                return Fail("expected \"facet\" or \"endsolid\", found \"" + Shown(word) + "\"",
                            error);
            if (Next() != "normal")
                return Fail("expected \"normal\" after \"facet\"", error);
            float ignored[3];
            for (float& n : ignored)
                if (!Number(n, error))
                    return false;
            // Short-circuiting means a missing "outer" leaves "loop" unread; the message is the
            // same either way.
            if (Next() != "outer" || Next() != "loop")
                return Fail("expected \"outer loop\"", error);
            float v[3][3];
            for (auto& corner : v) {
                if (Next() != "vertex")
                    return Fail("expected \"vertex\" (a facet has three)", error);
                for (float& c : corner)
                    if (!Number(c, error))
                        return false;
            }
            if (Next() != "endloop")
                return Fail("expected \"endloop\" after three vertices", error);
            if (Next() != "endfacet")
                return Fail("expected \"endfacet\"", error);
            // Checked before adding, so at most kMaxDesignTriangles are kept, the same limit the
            // binary form gets.
            if (model.triangles.size() >= kMaxDesignTriangles)
                return Fail("more than " + std::to_string(kMaxDesignTriangles) + " triangles",
                            error);
            // The result can be ignored: Number already refused anything non-finite or beyond
            // 3.0e38, so every corner is finite as a float.
            AddTriangle(model, v);
        }
        return true;
    }

private:
    // Skips whitespace, counting newlines into line_, then takes the word up to the next
    // whitespace. It is empty only at the end of the input. The word is cut to 256 characters,
    // while pos_ still moves past all of it.
    std::string Next() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) {
            if (s_[pos_] == '\n')
                ++line_;
            ++pos_;
        }
        const std::size_t start = pos_;
        while (pos_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
        return s_.substr(start, std::min<std::size_t>(pos_ - start, 256));
    }
    // strtod must use the whole word, so "1.5x" or an empty word fails. The 3.0e38 cap keeps the
    // later float cast finite.
    bool Number(float& out, std::string& error) {
        const std::string word = Next();
        if (word.empty())
            return Fail("the file ends inside a facet (truncated?)", error);
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(word.c_str(), &end);
        if (end == word.c_str() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 3.0e38)
            return Fail("\"" + Shown(word) + "\" is not a finite number", error);
        out = static_cast<float>(v);
        return true;
    }
    // line_ is the line of the most recent word, since Next counts newlines before a word begins.
    bool Fail(const std::string& what, std::string& error) const {
        error = name_ + ": line " + std::to_string(line_) + ": " + what;
        return false;
    }
    // A word as a message may quote it: printable characters, not too long.
    static std::string Shown(const std::string& word) {
        // Keeps the first 40 bytes, turns each non-printable one into '?' and marks longer words
        // with "...".
        std::string out;
        for (unsigned char c : word.substr(0, 40))
            out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
        return word.size() > 40 ? out + "..." : out;
    }

    const std::string& s_;
    const std::string& name_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

bool StartsWithSolid(const std::string& bytes) {
    std::size_t i = 0;
    // At most 1024 leading whitespace bytes are skipped; compare fails when fewer than five bytes
    // remain.
    while (i < bytes.size() && i < 1024 && std::isspace(static_cast<unsigned char>(bytes[i])))
        ++i;
    return bytes.compare(i, 5, "solid") == 0;
}

} // namespace

namespace {

bool ParseBytes(const std::string& bytes, const std::string& name, DesignModel& model,
                std::string& error) {
    if (bytes.empty()) {
        error = name + ": the file is empty";
        return false;
    }
    if (bytes.size() > kMaxDesignFileBytes) {
        error = name + ": the file is too large (" + std::to_string(bytes.size()) +
                " bytes, at most " + std::to_string(kMaxDesignFileBytes) + ")";
        return false;
    }
    std::uint32_t count = 0;
    // The four count bytes at offset 80 are copied in host byte order; shorter inputs keep a count
    // of 0.
    if (bytes.size() >= kBinaryHeader)
        std::memcpy(&count, bytes.data() + 80, 4);
    // The 64-bit product cannot overflow even for a count of 2^32 - 1. For 1000 triangles the size
    // is 50084.
    const std::uint64_t binarySize = kBinaryHeader + std::uint64_t(count) * kBinaryTriangle;
    // An exact size match wins even when the header begins with "solid"; the ASCII reader is tried
    // only otherwise.
    const bool binary = bytes.size() >= kBinaryHeader && binarySize == bytes.size();
    if (binary) {
        // The limit is checked before ParseBinary reserves room for count triangles.
        if (count > kMaxDesignTriangles) {
            error = name + ": " + std::to_string(count) + " triangles, at most " +
                    std::to_string(kMaxDesignTriangles);
            return false;
        }
        if (!ParseBinary(bytes, count, name, model, error))
            return false;
    } else if (StartsWithSolid(bytes)) {
        AsciiReader reader(bytes, name);
        if (!reader.Parse(model, error))
            return false;
    } else if (bytes.size() < kBinaryHeader) {
        error = name + ": not an STL file: " + std::to_string(bytes.size()) +
                " bytes are too short for a binary STL (84 at least) and it does not begin " +
                "with \"solid\"";
        return false;
    } else {
        error = name + ": not an STL file, or a truncated one: the binary header announces " +
                std::to_string(count) + " triangles (" + std::to_string(binarySize) +
                " bytes), the file has " + std::to_string(bytes.size()) +
                " bytes, and it does not begin with \"solid\"";
        return false;
    }
    // An ASCII "solid ... endsolid" with no facets, or an 84-byte binary with count 0, ends up
    // here.
    if (model.triangles.empty()) {
        error = name + ": the model has no triangles";
        return false;
    }
    ComputeBounds(model);
    return true;
}

} // namespace

bool ParseDesignStl(const std::string& bytes, const std::string& name, DesignModel& model,
                    std::string& error) {
    // The reset keeps triangles or flags from an earlier model from mixing with this one.
    model = DesignModel();
    // A file that fails leaves no half-read model behind.
    if (ParseBytes(bytes, name, model, error))
        return true;
    model = DesignModel();
    return false;
}

bool ReadDesignStl(const std::string& path, DesignModel& model, std::string& error) {
    model = DesignModel();
    // stat checks existence, file type and the size limit before anything is opened, so an
    // oversized file is never read.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxDesignFileBytes) {
        error = path + ": the file is too large (" + std::to_string(st.st_size) +
                " bytes, at most " + std::to_string(kMaxDesignFileBytes) + ")";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // The buffer is sized from stat. If the file shrank meanwhile, fread returns fewer bytes and
    // the resize below drops the rest. Bytes added after stat are not read.
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    // An empty file skips fread and reaches ParseBytes, which reports it as empty.
    const std::size_t got = bytes.empty() ? 0 : std::fread(&bytes[0], 1, bytes.size(), f);
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        error = path + ": cannot read the file";
        return false;
    }
    bytes.resize(got);
    // The path serves as the name in every parse message.
    return ParseDesignStl(bytes, path, model, error);
}
