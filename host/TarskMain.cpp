// tarsk: the stand-in host program.
//
//   tarsk [JOB]            loads the core and the plug-in Plugins/Kerfo.so and opens
//                          the simulator on JOB; exits when the operator closes it.
//                          While it runs, standard input takes commands, one a
//                          line (see the usage text and README): jobs, the
//                          simulator's controls, the plug-in's own load and
//                          unload, and "quit" (clean up and exit once no
//                          simulator is open). A bad command gets an error line
//                          in the log and changes nothing.
//   tarsk --records JOB    prints the job's execution records, one line each:
//                          index flags x y z a cx cy cz nx ny nz fileLine
//                          interpLine feed tool.
//
// The core is Tarsk4Core.so beside this program, loaded with RTLD_GLOBAL so
// that the plug-in's own dlopen of the same file finds this very instance and
// its job. The host log goes to standard error and to tarsk.log in the host
// directory.
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "host/HeapInUse.h"
#include "host/TarskCommand.h"
#include "host/core/SimulatorControl.h"
#include "host/core/TarskCore.h"
#include "host/core/TarskRecord.h"

namespace {

constexpr int kPluginId = 1;

// The core's operations, resolved by name from Tarsk4Core.so.
struct Core {
    decltype(&core_start) start = nullptr;
    decltype(&zrToolPathGetExecution) getExecution = nullptr;
    decltype(&tarskLoadJob) loadJob = nullptr;
    decltype(&tarskUnloadJob) unloadJob = nullptr;
    decltype(&tarskSetHostDir) setHostDir = nullptr;
    decltype(&tarskSetLogFile) setLogFile = nullptr;
    decltype(&tarskAddLogListener) addLogListener = nullptr;
    decltype(&zrCntlSetLastError) log = nullptr;
};

// The plug-in's entry points.
struct Plugin {
    int (*load)(int) = nullptr;
    int (*init)(int, int) = nullptr;
    int (*diag)(int) = nullptr;
    int (*asyncMsg)(int, int, int, int) = nullptr;
    int (*cleanup)(int) = nullptr;
    int (*unload)(int) = nullptr;
};

template <typename F>
bool Resolve(void* library, const char* name, F& function, const std::string& file) {
    function = reinterpret_cast<F>(dlsym(library, name));
    if (!function)
        std::fprintf(stderr, "tarsk: %s has no entry point %s\n", file.c_str(), name);
    return function != nullptr;
}

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    std::string p(path);
    const std::size_t slash = p.find_last_of('/');
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string Absolute(const std::string& path, const std::string& base) {
    return !path.empty() && path[0] == '/' ? path : base + "/" + path;
}

bool LoadCore(const std::string& hostDir, Core& core) {
    const std::string file = hostDir + "/Tarsk4Core.so";
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
        std::fprintf(stderr, "tarsk: cannot load the core: %s\n", dlerror());
        return false;
    }
    return Resolve(library, "core_start", core.start, file) &&
           Resolve(library, "zrToolPathGetExecution", core.getExecution, file) &&
           Resolve(library, "tarskLoadJob", core.loadJob, file) &&
           Resolve(library, "tarskUnloadJob", core.unloadJob, file) &&
           Resolve(library, "tarskSetHostDir", core.setHostDir, file) &&
           Resolve(library, "tarskSetLogFile", core.setLogFile, file) &&
           Resolve(library, "tarskAddLogListener", core.addLogListener, file) &&
           Resolve(library, "zrCntlSetLastError", core.log, file);
}

int PrintRecords(const Core& core, const std::string& job) {
    if (core.loadJob(job.c_str()) != 0)
        return 1; // the reason is in the host log, on standard error
    const void* p = nullptr;
    for (int i = 0; core.getExecution(0, i, &p, nullptr) == 0; ++i) {
        const TarskExecRecord& r = *static_cast<const TarskExecRecord*>(p);
        std::printf("%d %u %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %d %d %.6f %u\n", i,
                    r.flags, r.x, r.y, r.z, r.a, r.cx, r.cy, r.cz, r.nx, r.ny, r.nz, r.fileLine,
                    r.interpLine, r.feed, r.tool);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// What the host knows of the plug-in, from its log lines and the commands.
std::mutex g_closedLock;
std::condition_variable g_closedSignal;
bool g_closed = false;        // the operator closed the simulator, or "quit": time to go
bool g_simulatorOpen = false; // between the plug-in's opening and closing lines
int g_closesRequested = 0;    // "close" commands whose closing line is still to come

void WatchLog(const char* line, void*) {
    std::lock_guard<std::mutex> guard(g_closedLock);
    if (std::strcmp(line, TARSK_SIMULATOR_OPENED_LINE) == 0) {
        g_simulatorOpen = true;
    } else if (std::strcmp(line, TARSK_SIMULATOR_CLOSED_LINE) == 0) {
        g_simulatorOpen = false;
        // A simulator closed by the "close" command leaves the host running.
        if (g_closesRequested > 0) {
            --g_closesRequested;
        } else {
            g_closed = true;
            g_closedSignal.notify_all();
        }
    }
}

bool SimulatorOpen() {
    std::lock_guard<std::mutex> guard(g_closedLock);
    return g_simulatorOpen;
}

// The plug-in's library and whether its GUI thread and instance are up.
struct PluginState {
    Plugin entry;
    bool loaded = false;
};

bool StartPlugin(PluginState& plugin) {
    const int loaded = plugin.entry.load(kPluginId);
    if (loaded != 0) {
        std::fprintf(stderr, "tarsk: the plug-in did not start (zrPluginLoad: %d)\n", loaded);
        return false;
    }
    plugin.entry.init(0, kPluginId);
    plugin.loaded = true;
    return true;
}

void StopPlugin(PluginState& plugin) {
    if (!plugin.loaded)
        return;
    plugin.entry.cleanup(0);
    plugin.entry.unload(0);
    plugin.loaded = false;
}

void Refuse(const Core& core, const std::string& command, const std::string& why) {
    core.log(0, ("Tarsk: \"" + command + "\" refused: " + why + ".").c_str());
}

// The message that works the simulator's control for a command, or 0.
int ControlMessage(const TarskCommand& c) {
    switch (c.kind) {
    case TarskCommand::kPlay:
        return kSimControlPlay;
    case TarskCommand::kPause:
        return kSimControlPause;
    case TarskCommand::kSpeed:
        return kSimControlSpeed;
    case TarskCommand::kReset:
        return kSimControlReset;
    case TarskCommand::kReload:
        return kSimControlReload;
    case TarskCommand::kResolution:
        return kSimControlResolution;
    case TarskCommand::kClose:
        return kSimControlClose;
    default:
        return 0;
    }
}

// Runs one command; false when the host is to stop reading.
bool RunCommand(const Core& core, PluginState& plugin, const std::string& startDir,
                const std::string& line) {
    const TarskCommand c = ParseTarskCommand(line);
    switch (c.kind) {
    case TarskCommand::kNone:
        return true;
    case TarskCommand::kBad:
        core.log(0, ("Tarsk: bad command \"" + line + "\": " + c.error +
                     " (commands: " + kTarskCommandList + ")")
                        .c_str());
        return true;
    case TarskCommand::kLoad:
        core.loadJob(Absolute(c.argument, startDir).c_str());
        return true;
    case TarskCommand::kUnload:
        core.unloadJob();
        core.log(0, "Tarsk: job unloaded.");
        return true;
    case TarskCommand::kOpen:
        if (!plugin.loaded)
            Refuse(core, line, "the plug-in is not loaded");
        else
            plugin.entry.diag(0);
        return true;
    case TarskCommand::kQuit: {
        // As if the simulator had closed: clean-up then waits for the
        // operator if a dialog is still open.
        core.log(0, "Tarsk: quit requested.");
        std::lock_guard<std::mutex> guard(g_closedLock);
        g_closed = true;
        g_closedSignal.notify_all();
        return false;
    }
    case TarskCommand::kPluginUnload:
        if (!plugin.loaded) {
            Refuse(core, line, "the plug-in is not loaded");
        } else if (SimulatorOpen()) {
            // Clean-up would wait for the operator to close it.
            Refuse(core, line, "the simulator is open; close it first");
        } else {
            StopPlugin(plugin);
            core.log(0, "Tarsk: plug-in unloaded.");
        }
        return true;
    case TarskCommand::kMemory:
        core.log(0,
                 ("Tarsk: heap in use: " + std::to_string(HeapBytesInUse()) + " bytes.").c_str());
        return true;
    case TarskCommand::kPluginLoad:
        if (plugin.loaded)
            Refuse(core, line, "the plug-in is already loaded");
        else if (StartPlugin(plugin))
            core.log(0, "Tarsk: plug-in loaded.");
        return true;
    default:
        break;
    }
    // The simulator's controls.
    if (!plugin.loaded || !SimulatorOpen()) {
        Refuse(core, line, "no simulator is open");
        return true;
    }
    if (c.kind == TarskCommand::kClose) {
        std::lock_guard<std::mutex> guard(g_closedLock);
        ++g_closesRequested;
    }
    plugin.entry.asyncMsg(0, ControlMessage(c), c.value, 0);
    return true;
}

// Reads operator commands from standard input until `stop` is set or the input ends.
void Commands(const Core& core, PluginState& plugin, const std::string& startDir,
              const std::atomic<bool>& stop) {
    constexpr std::size_t kMaxCommandLine = 4096;
    std::string pending;
    bool skippingLongLine = false;
    char buffer[4096];
    while (!stop) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&fd, 1, 100);
        if (ready < 0)
            return;
        if (ready == 0)
            continue;
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            return;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (skippingLongLine) {
                skippingLongLine = false;
                continue;
            }
            if (!RunCommand(core, plugin, startDir, line))
                return;
        }
        // No command is this long: the input is not commands. It is dropped up
        // to the next line's start instead of being kept without bound.
        if (pending.size() > kMaxCommandLine) {
            if (!skippingLongLine)
                core.log(0, ("Tarsk: bad command: a line longer than " +
                             std::to_string(kMaxCommandLine) + " characters; ignored")
                                .c_str());
            skippingLongLine = true;
            pending.clear();
        }
    }
}

int RunSimulator(const Core& core, const std::string& hostDir, const std::string& startDir,
                 const char* job) {
    core.setLogFile((hostDir + "/tarsk.log").c_str());
    core.addLogListener(WatchLog, nullptr);
    if (job && core.loadJob(Absolute(job, startDir).c_str()) != 0)
        return 1;
    // The plug-in binds the core from the current directory.
    if (chdir(hostDir.c_str()) != 0) {
        std::perror(("tarsk: " + hostDir).c_str());
        return 1;
    }
    const std::string file = hostDir + "/Plugins/Kerfo.so";
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "tarsk: cannot load the plug-in: %s\n", dlerror());
        return 1;
    }
    PluginState plugin;
    Plugin& entry = plugin.entry;
    if (!Resolve(library, "zrPluginLoad", entry.load, file) ||
        !Resolve(library, "zrPluginInit", entry.init, file) ||
        !Resolve(library, "zrPluginDiag", entry.diag, file) ||
        !Resolve(library, "zrPluginAsyncMsg", entry.asyncMsg, file) ||
        !Resolve(library, "zrPluginCleanup", entry.cleanup, file) ||
        !Resolve(library, "zrPluginUnload", entry.unload, file))
        return 1;
    if (!StartPlugin(plugin))
        return 1;
    entry.diag(0);

    std::atomic<bool> stop{false};
    std::thread commands(Commands, std::cref(core), std::ref(plugin), std::cref(startDir),
                         std::cref(stop));
    {
        std::unique_lock<std::mutex> guard(g_closedLock);
        g_closedSignal.wait(guard, [] { return g_closed; });
    }
    stop = true;
    commands.join();
    StopPlugin(plugin);
    return 0;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: tarsk [JOB]          open the simulator on JOB; standard input takes\n"
                 "                            one command a line: %s\n"
                 "       tarsk --records JOB  print the job's execution records:\n"
                 "                            index flags x y z a cx cy cz nx ny nz fileLine\n"
                 "                            interpLine feed tool\n",
                 kTarskCommandList);
}

} // namespace

int main(int argc, char** argv) {
    const std::string hostDir = ProgramDirectory();
    char cwd[PATH_MAX];
    const std::string startDir = getcwd(cwd, sizeof cwd) ? cwd : ".";

    const bool records = argc >= 2 && std::strcmp(argv[1], "--records") == 0;
    if ((records && argc != 3) || (!records && argc > 2) ||
        (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
        Usage();
        return 2;
    }
    Core core;
    if (!LoadCore(hostDir, core))
        return 1;
    core.setHostDir(hostDir.c_str());
    core.start();
    if (records)
        return PrintRecords(core, argv[2]);
    return RunSimulator(core, hostDir, startDir, argc == 2 ? argv[1] : nullptr);
}
