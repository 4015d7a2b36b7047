// An output file that appears whole or not at all: it is written to a
// temporary file in the target's folder and renamed over the target only when
// everything was written and flushed. Opening early (before long work) also
// tells at once whether the folder takes the file.
#pragma once

#include <cstdio>
#include <string>

class SafeOutput {
public:
    SafeOutput() = default;
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // Creates the temporary file beside path. False with the reason when the
    // folder cannot take it or path names a folder.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    // The stream to write the contents to.
    std::FILE* File() const { return file_; }
    // Flushes the temporary file to disk and renames it over the target.
    bool Commit(std::string& error);
    // Removes the temporary file; the target stays as it was.
    void Abort();

    const std::string& Path() const { return path_; }
    const std::string& TempPath() const { return temp_; }

private:
    std::string path_;
    std::string temp_;
    std::FILE* file_ = nullptr;
};
