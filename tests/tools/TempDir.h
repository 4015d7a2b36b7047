// A scratch folder per test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <ftw.h>
#include <unistd.h>

// Owns one folder made by mkdtemp and deletes the whole tree in its destructor.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        // TMPDIR is used only when it is set and not empty, otherwise /tmp. mkdtemp replaces the
        // X's in place, so it needs a writable, NUL-terminated copy rather than the string's own
        // buffer.
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kerfo-tools-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    // FTW_DEPTH visits each folder's contents before the folder, so every folder is empty by the
    // time remove reaches it. FTW_PHYS removes a symbolic link itself instead of following it.
    ~TempDir() {
        ::nftw(
            path_.c_str(),
            [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    // A copy would delete the same folder a second time.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Joins a name onto the folder without checking that it exists.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A file that cannot be opened reads as an empty string.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
