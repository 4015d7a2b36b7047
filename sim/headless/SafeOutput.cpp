#include "sim/headless/SafeOutput.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Links followed before giving up, as the system does.
constexpr int kMaxLinks = 40;

std::string Because(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with every symbolic link of its last part followed (a dangling
// link gives the path it points to). False with errno on a loop or an
// unreadable link.
bool FollowLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t n = ::readlink(target.c_str(), buffer.data(), PATH_MAX);
        if (n < 0)
            return false;
        const std::string link(buffer.data(), static_cast<size_t>(n));
        target = !link.empty() && link[0] == '/' ? link : FolderOf(target) + link;
    }
    errno = ELOOP;
    return false;
}

// Removes the temporary files of this target whose program no longer runs
// (a run killed with SIGKILL cannot remove its own).
void RemoveStaleTemporaries(const std::string& folder, const std::string& base) {
    const std::string prefix = SafeOutput::TempPrefix(base);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || !end || *end != '-' || pid == static_cast<long>(::getpid()))
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlink((folder + name).c_str());
    }
    ::closedir(dir);
}

int ConnectSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

} // namespace

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity id;
    struct stat st;
    if (path == "-") {
        id.path = "standard output";
        if (::fstat(STDOUT_FILENO, &st) == 0) {
            id.exists = true;
            id.device = st.st_dev;
            id.inode = st.st_ino;
        }
        return id;
    }
    if (::stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    std::string target;
    if (!FollowLinks(path, target))
        target = path;
    // The folder's real path with the base name: two spellings of a file not
    // yet there give the same path.
    const std::string folder = FolderOf(target);
    std::vector<char> real(PATH_MAX + 1);
    if (::realpath(folder.empty() ? "." : folder.c_str(), real.data()))
        id.path = std::string(real.data()) + "/" + BaseOf(target);
    else
        id.path = target;
    return id;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.exists && b.exists)
        return a.device == b.device && a.inode == b.inode;
    return !a.exists && !b.exists && a.path == b.path;
}

std::string SafeOutput::TempPrefix(const std::string& base) {
    return "." + base + ".kerfo-tmp-";
}

SafeOutput::~SafeOutput() {
    Abort();
}

bool SafeOutput::Open(const std::string& path, std::string& error) {
    Abort();
    path_ = path;
    direct_ = false;
    if (path.empty()) {
        error = "cannot write an output with no name";
        return false;
    }
    // Standard output under any name (-, /dev/stdout, a file the shell
    // redirected it to) is written through it, never replaced.
    if (path == "-" || SameFile(IdentityOf(path), IdentityOf("-"))) {
        const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
        if (!file_) {
            error = Because("cannot write", "standard output", errno);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        direct_ = true;
        target_ = path;
        return true;
    }
    if (!FollowLinks(path, target_)) {
        error = Because("cannot follow the link", path, errno);
        return false;
    }
    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (path.back() == '/' || (exists && S_ISDIR(st.st_mode))) {
        error = "cannot write " + path + ": it is a folder";
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A FIFO, a device or a socket: it takes the bytes as they come and
        // cannot be replaced.
        const int fd = S_ISSOCK(st.st_mode)
                           ? ConnectSocket(target_)
                           : ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
        if (!file_) {
            error = Because("cannot write", path, errno);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        direct_ = true;
        return true;
    }
    if (exists) {
        // Renaming over a file needs only the folder's permission: a file
        // its owner made read-only is refused here, even to root.
        if ((st.st_mode & 0222) == 0) {
            error = "cannot write " + path +
                    ": it is read-only; make it writable or choose "
                    "another file";
            return false;
        }
        if (::access(target_.c_str(), W_OK) != 0) {
            error = Because("cannot write", path, errno);
            return false;
        }
        mode_ = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_ = 0666 & ~mask;
    }
    const std::string folder = FolderOf(target_);
    const std::string base = BaseOf(target_);
    RemoveStaleTemporaries(folder, base);
    std::string pattern =
        folder + TempPrefix(base) + std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Because("cannot write into", folder.empty() ? "./" : folder, errno);
        return false;
    }
    temp_ = name.data();
    // mkostemp makes the file private; give it the mode of the file it
    // replaces, or the one a new file gets.
    ::fchmod(fd, mode_);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
        error = Because("cannot write", path, err);
        return false;
    }
    return true;
}

bool SafeOutput::Commit(std::string& error) {
    if (!file_) {
        error = "cannot write " + path_ + ": not open";
        return false;
    }
    errno = 0;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    int err = errno;
    if (ok && !direct_ && ::fsync(::fileno(file_)) != 0) {
        ok = false;
        err = errno;
    }
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        err = errno;
    }
    file_ = nullptr;
    if (ok && !direct_ && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        if (!temp_.empty())
            ::unlink(temp_.c_str());
        temp_.clear();
        error = Because("cannot write", path_ == "-" ? "standard output" : path_, err ? err : EIO);
        return false;
    }
    temp_.clear();
    return true;
}

void SafeOutput::Abort() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}
