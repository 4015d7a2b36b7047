/*
 * Reads and writes the binary tool database, a 32-bit tool count followed by one record per tool
 * whose fields go through the archive reader and writer in one fixed order, with a reserved block
 * after each record. Loading opens the file, refuses folders and refills the crib one whole record
 * at a time, stopping at the first record that cannot be read. Saving builds the complete file
 * image in memory first, then replaceFileContents writes it to a fresh temporary file beside the
 * target, flushes it and renames it over the target, and the crib is then reloaded from that file.
 */
#include "ToolDatabase.h"

#include "ToolArchive.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The reserved block is 8 * 4 + 8 * 8 = 96 bytes per record: writeRecord emits it as zeros and
// readRecord skips exactly that many, so changing either constant shifts every later record unless
// both sides change.
constexpr int kReservedInts = 8;
constexpr int kReservedDoubles = 8;

bool readInt(CArchiveReader& ar, int& v) {
    int32_t raw;
    if (!ar.readI32(raw))
        return false;
    v = raw;
    return true;
}

// The field order must match writeRecord exactly; the && chain stops at the first failed read,
// leaving t partly filled, and the caller then drops it.
bool readRecord(CArchiveReader& ar, CToolClass& t) {
    return ar.readDouble(t.bottomFlat) && ar.readDouble(t.bottomRad) && ar.readDouble(t.diameter) &&
           ar.readDouble(t.feedRate) && ar.readDouble(t.fluteLength) && ar.readBool(t.metric) &&
           ar.readString(t.name) && ar.readDouble(t.perPass) && ar.readDouble(t.plungeRate) &&
           ar.readDouble(t.spindleRpm) && ar.readDouble(t.stepover) && ar.readDouble(t.taper) &&
           readInt(ar, t.tNumber) && readInt(ar, t.toolType) && readInt(ar, t.feedType) &&
           ar.readBool(t.favorite) && ar.skip(kReservedInts * 4 + kReservedDoubles * 8);
}

void writeRecord(CArchiveWriter& ar, const CToolClass& t) {
    ar.writeDouble(t.bottomFlat);
    ar.writeDouble(t.bottomRad);
    ar.writeDouble(t.diameter);
    ar.writeDouble(t.feedRate);
    ar.writeDouble(t.fluteLength);
    ar.writeBool(t.metric);
    ar.writeString(t.name);
    ar.writeDouble(t.perPass);
    ar.writeDouble(t.plungeRate);
    ar.writeDouble(t.spindleRpm);
    ar.writeDouble(t.stepover);
    ar.writeDouble(t.taper);
    ar.writeI32(t.tNumber);
    ar.writeI32(t.toolType);
    ar.writeI32(t.feedType);
    ar.writeBool(t.favorite);
    for (int i = 0; i < kReservedInts; ++i)
        ar.writeI32(0);
    for (int i = 0; i < kReservedDoubles; ++i)
        ar.writeDouble(0.0);
}

// For example, ("cannot write", "/a/Tools.dat", err) gives "cannot write /a/Tools.dat: " followed
// by the system's text for err.
std::string describe(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// "Tools.dat" gives ".", "/Tools.dat" gives "/", and "/a/b/Tools.dat" gives "/a/b".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A single write may take fewer bytes than asked, so the loop resumes at the offset reached; a
// write that makes no progress is reported as ENOSPC so the caller's errno still explains the
// failure.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

// "/opt/host" and "/opt/host/" yield the same folder; an empty hostDir yields a path relative to
// the working directory.
std::string kerfoSupportDir(const std::string& hostDir) {
    std::string dir = hostDir;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + "Plugins/KerfoSupport/";
}

std::string toolDatabasePath(const std::string& hostDir) {
    return kerfoSupportDir(hostDir) + "Tools.dat";
}

// The crib is emptied before anything is read, so even a bad count leaves it empty rather than
// holding the old tools.
ToolFileResult readToolDatabase(std::istream& in, std::vector<CToolClass>& crib) {
    crib.clear();
    crib.shrink_to_fit();
    CArchiveReader ar(in);
    int32_t count = 0;
    if (!ar.readI32(count) || count < 0)
        return ToolFileResult::Incomplete;
    // No storage is set aside by the count: a count the file cannot hold
    // simply ends at the first record that is not there.
    for (int32_t i = 0; i < count; ++i) {
        CToolClass t;
        if (!readRecord(ar, t))
            return ToolFileResult::Incomplete;
        // A stored plunge rate of exactly 0 is taken to mean the feed rate, so a tool with feed
        // 500 and plunge 0 loads with plunge 500.
        if (t.plungeRate == 0.0)
            t.plungeRate = t.feedRate;
        crib.push_back(std::move(t));
    }
    return ToolFileResult::Loaded;
}

void writeToolDatabase(std::ostream& out, const std::vector<CToolClass>& crib) {
    CArchiveWriter ar(out);
    ar.writeI32(static_cast<int32_t>(crib.size()));
    for (const CToolClass& t : crib)
        writeRecord(ar, t);
}

ToolFileResult loadToolDatabase(const std::string& path, std::vector<CToolClass>& crib) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ToolFileResult::NotOpened;
    // A folder opens as a stream on some systems but reads nothing; treat it
    // as a file that cannot be opened.
    struct stat st;
    // The stream check comes first, so a path that does not exist also returns NotOpened and the
    // crib is left untouched.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return ToolFileResult::NotOpened;
    return readToolDatabase(in, crib);
}

bool replaceFileContents(const std::string& path, const std::string& bytes, std::string* error) {
    std::string target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file the link names, not the link.
        char* real = ::realpath(path.c_str(), nullptr);
        if (real) {
            target = real;
            std::free(real);
        }
    }
    // From here st describes the real target, and its mode is what fchmod copies onto the
    // temporary file below.
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        if (error)
            *error = describe("cannot replace", target, EISDIR);
        return false;
    }
    // A write-protected database is refused here, because the rename alone would replace it
    // whenever the folder is writable.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        if (error)
            *error = describe("cannot write", target, errno);
        return false;
    }

    const std::string folder = folderOf(target);
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp;
    int fd = -1;
    // Names such as "/a/.Tools.dat.tmp1234-0" are tried up to 100 times; O_EXCL never reuses an
    // existing file, and any error other than EEXIST ends the search at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/." + base + ".tmp" + std::to_string(::getpid()) + "-" +
               std::to_string(attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if (error)
            *error = describe("cannot create a temporary file in", folder, errno);
        return false;
    }
    // errno is saved before close and unlink can overwrite it, and the half-written temporary file
    // is removed.
    auto fail = [&](const char* what) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        if (error)
            *error = describe(what, temp, err);
        return false;
    };
    // Copies permission bits plus setuid, setgid and sticky; a new file keeps 0666 reduced by the
    // umask.
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0)
        return fail("cannot set the mode of");
    if (!writeAll(fd, bytes))
        return fail("cannot write");
    // The data must be on disk before the rename makes it the database, or a crash could leave a
    // renamed but empty file.
    if (::fsync(fd) != 0)
        return fail("cannot flush");
    // close can report a write error that was delayed, so its result is checked too.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        if (error)
            *error = describe("cannot close", temp, err);
        return false;
    }
    // Both names are in the same folder, so the rename replaces the old file in one step and
    // readers see either the old file or the new one.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        if (error)
            *error = describe("cannot rename the new file over", target, err);
        return false;
    }
    // Make the rename itself durable; the data is safe either way.
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// After a successful replace the crib is rebuilt from the written file, so it holds exactly what a
// later load would give, for example plunge rates of 0 turned into feed rates.
bool saveToolDatabase(const std::string& path, std::vector<CToolClass>& crib, std::string* error) {
    std::ostringstream out;
    writeToolDatabase(out, crib);
    if (!replaceFileContents(path, out.str(), error))
        return false;
    loadToolDatabase(path, crib);
    return true;
}
