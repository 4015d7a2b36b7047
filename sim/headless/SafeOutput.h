// An output file that never destroys one: a regular file appears whole or not
// at all (written to a temporary file in its folder and renamed over it only
// when everything was written and flushed); a symbolic link is followed and
// its target replaced so; a stream (a FIFO, a device, a socket, or standard
// output as "-" or under any other name such as /dev/stdout) is written
// straight into; a read-only file is refused. Opening early (before long
// work) tells at once whether the target takes the file.
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

// What a name stands for, to tell whether two names are one file: the file's
// device and inode when it exists, else the resolved path it would have.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path; // symbolic links followed
};
// "-" is standard output.
FileIdentity IdentityOf(const std::string& path);
bool SameFile(const FileIdentity& a, const FileIdentity& b);

class SafeOutput {
public:
    SafeOutput() = default;
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // Creates the temporary file beside the target (or opens the stream).
    // False with the reason when the folder cannot take it, the target is a
    // folder or read-only, or the stream cannot be opened. Temporary files
    // of this target left by a run that was killed are removed first.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    // True when the target is a stream written straight into.
    bool Direct() const { return direct_; }
    // The stream to write the contents to.
    std::FILE* File() const { return file_; }
    // Flushes the temporary file to disk and renames it over the target (or
    // flushes and closes the stream). The reason names the system's error.
    bool Commit(std::string& error);
    // Removes the temporary file; the target stays as it was.
    void Abort();

    const std::string& Path() const { return path_; }
    // The file the temporary one replaces: the path with links followed.
    const std::string& Target() const { return target_; }
    const std::string& TempPath() const { return temp_; }

    // The start of the names of this program's temporary files for the
    // target's base name: "." + base + ".kerfo-tmp-"; the running program's
    // id and a unique part follow.
    static std::string TempPrefix(const std::string& base);

private:
    std::string path_;
    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    bool direct_ = false;
    mode_t mode_ = 0;
};
