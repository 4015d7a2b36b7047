// A stand-in plug-in for testing tarsk's side of the lifecycle without a
// window: it binds the core the way the real plug-in does (from the current
// directory), writes each call it gets to "calls.txt" in that directory, and
// "opens its simulator" on the diagnostics request and "closes" it a moment
// later, or when the job has more than a given number of records (so a test
// can first send a "load" command), or when the host's close control or
// clean-up comes. The host's other controls are only written down.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/core/SimulatorControl.h"
#include "host/core/TarskCore.h"

namespace {

void* g_core = nullptr;
std::FILE* g_calls = nullptr;
std::thread g_dialog;
std::atomic<bool> g_cleanup{false};
std::atomic<bool> g_open{false};

template <typename F> F Op(const char* name) {
    if (!g_core)
        g_core = dlopen("./Tarsk4Core.so", RTLD_NOW);
    return g_core ? reinterpret_cast<F>(dlsym(g_core, name)) : nullptr;
}

void Note(const std::string& line) {
    if (!g_calls) {
        char cwd[4096];
        g_calls = std::fopen((std::string(getcwd(cwd, sizeof cwd)) + "/calls.txt").c_str(), "w");
    }
    std::fprintf(g_calls, "%s\n", line.c_str());
    std::fflush(g_calls);
}

void Log(const char* line) {
    if (auto log = Op<decltype(&zrCntlSetLastError)>("zrCntlSetLastError"))
        log(0, line);
}

// The closing line, once per opening.
void CloseSimulator() {
    if (g_open.exchange(false))
        Log(TARSK_SIMULATOR_CLOSED_LINE);
}

int RecordCount() {
    auto get = Op<decltype(&zrToolPathGetExecution)>("zrToolPathGetExecution");
    int n = 0;
    const void* record = nullptr;
    while (get && get(0, n, &record, nullptr) == 0)
        ++n;
    return n;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int zrPluginLoad(int id) {
    Note("load " + std::to_string(id));
    auto reg = Op<decltype(&zrPluginRegister)>("zrPluginRegister");
    return reg ? reg(id, "tests", "fake plug-in", "Ver: 0.0000", -1) : -17;
}

__attribute__((visibility("default"))) int zrPluginInit(int instance, int id) {
    Note("init " + std::to_string(instance) + " " + std::to_string(id));
    return 0;
}

__attribute__((visibility("default"))) int zrPluginDiag(int index) {
    Note("diag " + std::to_string(index) + " records " + std::to_string(RecordCount()));
    const char* wait = std::getenv("FAKE_PLUGIN_WAIT_FOR_RECORDS");
    const int wanted = wait ? std::atoi(wait) : -1;
    if (g_dialog.joinable())
        g_dialog.join();
    g_open = true;
    Log(TARSK_SIMULATOR_OPENED_LINE);
    g_dialog = std::thread([wanted] {
        for (int i = 0; i < 500 && RecordCount() <= wanted && !g_cleanup && g_open; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (g_open)
            Note("closing with records " + std::to_string(RecordCount()));
        CloseSimulator();
    });
    return 0;
}

__attribute__((visibility("default"))) int zrPluginAsyncMsg(int index, int message, int param1,
                                                            int) {
    Note("async " + std::to_string(index) + " " + std::to_string(message) + " " +
         std::to_string(param1));
    if (message == kSimControlClose)
        CloseSimulator();
    return 0;
}

__attribute__((visibility("default"))) int zrPluginCleanup(int index) {
    g_cleanup = true;
    if (g_dialog.joinable())
        g_dialog.join();
    g_cleanup = false;
    Note("cleanup " + std::to_string(index));
    return 0;
}

__attribute__((visibility("default"))) int zrPluginUnload(int) {
    Note("unload");
    return 0;
}

} // extern "C"
