// Small helpers of the plug-in tests: throw-away directories, copying the
// stub core into place, and waiting for something to happen on another thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>

// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Creates the subdirectory `name` and returns its path.
    std::string MakeSubdir(const std::string& name) const;

private:
    std::string m_path;
};

bool CopyFile(const std::string& from, const std::string& to);
bool WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
std::string CurrentDir();
// The same directory with symbolic links resolved.
std::string RealPath(const std::string& path);

// How often `what` occurs in `text`.
int Occurrences(const std::string& text, const std::string& what);

// Polls `done` every 10 ms until it answers true or `timeout` passes.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
