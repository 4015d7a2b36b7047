/*
 * Implements the host operations and extensions declared in TarskCore.h around one process-wide
 * CoreState, guarded by a single mutex. A load reads machine.ini when present, then the G-code
 * file or text. Install then either swaps in a new immutable shared job or clears the job and
 * keeps the error. Queries take the lock and read the current job; zrToolPathGetExecution copies
 * the record out so the caller's pointer outlives the lock. Log calls listeners unlocked, then
 * writes to standard error and the log file under the lock.
 */
#include "host/core/TarskCore.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/core/GCodeReader.h"

namespace {

// Every field is read or written only with `lock` held. The job is const behind a shared_ptr, so a
// loaded job is never changed in place, only replaced or dropped.
struct CoreState {
    std::mutex lock;
    std::shared_ptr<const GCodeJob> job; // null: no job
    std::string loadError;
    std::string hostDir;
    bool hostDirSet = false;
    std::FILE* logFile = nullptr;
    bool logToStderr = true;
    std::vector<std::pair<TarskLogListener, void*>> listeners;
};

// A function-local static, built on first use; its initialization is thread-safe in C++11.
CoreState& State() {
    static CoreState state;
    return state;
}

// The directory of the binary that holds the core: Tarsk4Core.so in the host
// directory, or the program the core is linked into.
std::string OwnDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnDirectory), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        // dladdr on this function's own address names the binary holding this code. A path such as
        // "/core.so" gives "/"; a name without any slash, or a failed lookup, gives ".".
        const std::size_t slash = path.find_last_of('/');
        if (slash == 0)
            return "/";
        if (slash != std::string::npos)
            return path.substr(0, slash);
    }
    return ".";
}

void Log(const std::string& line) {
    CoreState& s = State();
    // The listeners are copied under the lock and called without it, so a listener may add or
    // remove listeners or call other core operations without deadlocking.
    std::vector<std::pair<TarskLogListener, void*>> listeners;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        listeners = s.listeners;
    }
    // The listeners first: whoever reads the log and answers a line (a script
    // driving the host) finds the host already knowing what the line says.
    for (const auto& l : listeners)
        l.first(line.c_str(), l.second);
    // The lock is held while writing so tarskSetLogFile cannot close logFile mid-write. The fflush
    // puts each line in the file at once.
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.logToStderr)
        std::fprintf(stderr, "%s\n", line.c_str());
    if (s.logFile) {
        std::fprintf(s.logFile, "%s\n", line.c_str());
        std::fflush(s.logFile);
    }
}

std::string Text(const char* text) {
    return text ? text : "";
}

// Warnings are logged whether or not the read succeeded. A failed load also drops the previous
// job, so afterwards no job is loaded.
int Install(bool ok, GCodeJob& job, const std::string& error, const std::string& name) {
    CoreState& s = State();
    for (const std::string& w : job.warnings)
        Log("Tarsk: warning: " + w);
    if (!ok) {
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.job.reset();
            s.loadError = error;
        }
        Log("Tarsk: job not loaded: " + error);
        return -1;
    }
    // The count is taken here because the move below empties `job`.
    const std::size_t count = job.records.size();
    // The unit text follows the same rule as variable 4006: an undeclared unit is treated as
    // metric.
    const char* const units = !job.unitsDeclared ? "metric (no G20 or G21: read as millimetres)"
                              : job.metric       ? "metric (G21)"
                                                 : "inch (G20)";
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.job = std::make_shared<const GCodeJob>(std::move(job));
        s.loadError.clear();
    }
    char line[128];
    std::snprintf(line, sizeof line, ": %zu motions, %s.", count, units);
    Log("Tarsk: loaded job " + name + line);
    return 0;
}

std::string HostDir() {
    CoreState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The first call fixes the directory from the binary's location unless tarskSetHostDir has
    // already set it; a later tarskSetHostDir still replaces it.
    if (!s.hostDirSet) {
        s.hostDir = OwnDirectory();
        s.hostDirSet = true;
    }
    return s.hostDir;
}

// The stand-in machine: machine.ini in the host directory, when there is one.
// A faulty file stops the load, naming its line: a job placed by half-read
// offsets would be shown in the wrong place.
bool MachineOptions(GCodeReadOptions& options, std::string& error) {
    const std::string path = HostDir() + "/machine.ini";
    struct stat info {};
    // A missing machine.ini is not an error; the options keep their defaults.
    if (stat(path.c_str(), &info) != 0)
        return true;
    if (!ReadMachineSettings(path, options.machine, error))
        return false;
    Log("Tarsk: machine settings from " + path);
    return true;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

extern "C" {

// Nothing needs starting, so every call succeeds.
int core_start(void) {
    return 0;
}

int zrPluginRegister(int pluginId, const char* author, const char* description, const char* version,
                     int flags) {
    // snprintf cuts to the fixed buffers rather than overflowing; the digits of any int fit in
    // both.
    char head[64];
    std::snprintf(head, sizeof head, "Tarsk: plug-in %d registered: ", pluginId);
    char tail[32];
    std::snprintf(tail, sizeof tail, ", flags %d", flags);
    Log(head + Text(description) + " by " + Text(author) + ", " + Text(version) + tail);
    return 0;
}

int zrDeviceRegister(int hostInstance, int pluginId, const char* deviceName,
                     const char* description, int deviceType, void* instance) {
    (void)instance;
    char tail[96];
    std::snprintf(tail, sizeof tail, ", type %d, plug-in %d, host instance %d", deviceType,
                  pluginId, hostInstance);
    Log("Tarsk: device registered: \"" + Text(deviceName) + "\" (" + Text(description) + ")" +
        tail);
    return 0;
}

int zrCntlSetLastError(int hostInstance, const char* text) {
    (void)hostInstance;
    Log(Text(text));
    return 0;
}

int zrCntlGetTarskDir(int hostInstance, char* buffer, int bufferSize) {
    if (hostInstance != 0 || !buffer || bufferSize <= 0)
        return -1;
    const std::string dir = HostDir();
    // The terminating zero needs a byte too. For example, "/opt/h" is 6 characters, so bufferSize
    // must be at least 7; 6 gives an empty string and -1.
    if (dir.size() + 1 > static_cast<std::size_t>(bufferSize)) {
        buffer[0] = '\0';
        char line[160];
        std::snprintf(line, sizeof line,
                      "Tarsk: zrCntlGetTarskDir: a buffer of %d bytes cannot hold the host "
                      "directory (%zu bytes needed)",
                      bufferSize, dir.size() + 1);
        Log(line);
        return -1;
    }
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return 0;
}

int zrCntlGetPoundVar(int hostInstance, int variable, double* value) {
    if (!value)
        return -1;
    if (hostInstance != 0 || variable != 4006) {
        *value = 0.0;
        return -1;
    }
    CoreState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    *value = (!s.job || s.job->metric) ? 210.0 : 200.0;
    return 0;
}

int zrToolPathGetExecution(int hostInstance, int index, const void** record, int* reserved) {
    (void)reserved;
    if (!record)
        return -1;
    *record = nullptr;
    if (hostInstance != 0 || index < 0)
        return -1;
    // Each thread gets its own copy, valid until its next call.
    thread_local TarskExecRecord copy;
    CoreState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.job || static_cast<std::size_t>(index) >= s.job->records.size())
        return -1;
    copy = s.job->records[static_cast<std::size_t>(index)];
    *record = &copy;
    return 0;
}

int tarskLoadJob(const char* path) {
    GCodeJob job;
    // With an empty path the && chain stops at once, and this message reaches Install as the load
    // error.
    std::string error = "no job file given";
    const std::string p = Text(path);
    GCodeReadOptions options;
    const bool ok =
        !p.empty() && MachineOptions(options, error) && ReadGCodeFile(p, job, error, options);
    return Install(ok, job, error, BaseName(p));
}

int tarskLoadJobText(const char* text, const char* name) {
    GCodeJob job;
    std::string error;
    // A null or empty name becomes "job" in the log lines.
    const std::string n = name && *name ? name : "job";
    GCodeReadOptions options;
    const bool ok =
        MachineOptions(options, error) && ReadGCodeText(Text(text), n, job, error, options);
    return Install(ok, job, error, n);
}

void tarskUnloadJob(void) {
    CoreState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.job.reset();
    s.loadError.clear();
}

int tarskRecordCount(void) {
    CoreState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.job ? static_cast<int>(s.job->records.size()) : 0;
}

int tarskRecordsBeforeToolWord(void) {
    CoreState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.job ? static_cast<int>(s.job->recordsBeforeToolWord) : 0;
}

int tarskGetLoadError(char* buffer, int bufferSize) {
    CoreState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (buffer && bufferSize > 0) {
        // The message is cut to bufferSize - 1 bytes plus the zero. For example, a 10-character
        // message with bufferSize 4 copies 3 characters and returns 10, so the caller can tell it
        // was cut.
        const std::size_t n =
            std::min(s.loadError.size(), static_cast<std::size_t>(bufferSize - 1));
        std::memcpy(buffer, s.loadError.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(s.loadError.size());
}

int tarskSetHostDir(const char* dir) {
    std::string d = Text(dir);
    // Trailing slashes are dropped but a lone "/" is kept: "/opt/h//" becomes "/opt/h" and "///"
    // becomes "/".
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    if (d.empty())
        return -1;
    CoreState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.hostDir = d;
    s.hostDirSet = true;
    return 0;
}

int tarskSetLogFile(const char* path) {
    CoreState& s = State();
    std::FILE* file = nullptr;
    // The file is opened before the lock is taken. A failed open returns before s.logFile is
    // touched.
    if (path && *path) {
        file = std::fopen(path, "a");
        if (!file)
            return -1;
    }
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.logFile)
        std::fclose(s.logFile);
    s.logFile = file;
    return 0;
}

void tarskSetLogToStderr(int on) {
    CoreState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.logToStderr = on != 0;
}

int tarskAddLogListener(TarskLogListener listener, void* context) {
    if (!listener)
        return -1;
    CoreState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Duplicates are kept: the same pair added twice is called twice per line, and each removal
    // erases only the first match.
    s.listeners.emplace_back(listener, context);
    return 0;
}

int tarskRemoveLogListener(TarskLogListener listener, void* context) {
    CoreState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it =
        std::find(s.listeners.begin(), s.listeners.end(), std::make_pair(listener, context));
    if (it == s.listeners.end())
        return -1;
    s.listeners.erase(it);
    return 0;
}

} // extern "C"
