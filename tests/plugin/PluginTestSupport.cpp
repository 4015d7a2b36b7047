/*
 * Helpers shared by the plug-in tests: a temporary directory that deletes itself and everything in
 * it, small file and path utilities, a substring counter for reading the stub host's log, a
 * polling wait, and a view that binds the stub core's inspection functions by name. TempDir is
 * created under the system temp directory, and any subdirectories and copied files inside it go
 * when it is destroyed. Most helpers report failure as false or an empty string.
 * StubCoreView::Open must succeed before any of its function pointers is called.
 */
#include "PluginTestSupport.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "StubCore.h"

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kerfo-plugin-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern needs writable storage; on failure m_path
    // stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
}

TempDir::~TempDir() {
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string TempDir::MakeSubdir(const std::string& name) const {
    const std::string path = m_path + "/" + name;
    // Creates missing parents too, and unlike the helpers below it reports failure by throwing.
    std::filesystem::create_directories(path);
    return path;
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                      error);
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // False when opening or writing the file failed.
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string CurrentDir() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

std::string RealPath(const std::string& path) {
    std::error_code error;
    const auto real = std::filesystem::canonical(path, error);
    // A path that cannot be resolved, for example one that does not exist, comes back unchanged.
    return error ? path : real.string();
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    // The search restarts one character after each hit, so overlapping matches count: "aa" in
    // "aaa" gives 2.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // Past the deadline the condition is checked once more, so one that turned true during the
        // last 10 ms sleep still counts as done.
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool StubCoreView::Open(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    startCalls = reinterpret_cast<int (*)()>(dlsym(handle, "stub_start_calls"));
    log = reinterpret_cast<const char* (*)()>(dlsym(handle, "stub_log"));
    pluginRegistration =
        reinterpret_cast<StubRegistration (*)()>(dlsym(handle, "stub_plugin_registration"));
    deviceRegistration =
        reinterpret_cast<StubRegistration (*)()>(dlsym(handle, "stub_device_registration"));
    lastTarskDirSize = reinterpret_cast<int (*)()>(dlsym(handle, "stub_last_tarsk_dir_size"));
    // True only when all five names resolved; the handle is kept open here, which keeps the
    // pointers usable.
    return startCalls && log && pluginRegistration && deviceRegistration && lastTarskDirSize;
}
