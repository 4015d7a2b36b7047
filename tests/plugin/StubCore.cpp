// A host core that stands in for Tarsk4Core.so in the plug-in's tests: it
// records every call, so the tests can see what the plug-in told the host.
// KERFO_STUB_PARTIAL builds a core without a start function and with only
// the log and the plug-in registration, for the "operation missing" answers.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "StubCore.h"

namespace {
// Guards every record below; the readers take it too, so the test thread gets a consistent copy
// while plug-in threads write.
std::mutex g_lock;
int g_startCalls = 0;
std::vector<std::string> g_log;
StubRegistration g_plugin;
StubRegistration g_device;
// The buffer size offered on the last zrCntlGetTarskDir call. The answer is silently cut to fit,
// so only this size shows whether the plug-in asked with room for the whole of kStubTarskDir.
int g_lastTarskDirSize = 0;
// Backs the pointer stub_log returns, which stays valid only until the next stub_log call rebuilds
// it.
std::string g_snapshot;

// Copies at most size - 1 bytes and always terminates. With size 4 and "abcdef", out becomes
// "abc". A null buffer or a size of zero or less writes nothing.
void Fill(char* out, int size, const std::string& text) {
    if (out == nullptr || size <= 0)
        return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}
} // namespace

extern "C" {

#ifndef KERFO_STUB_PARTIAL
__attribute__((visibility("default"))) int core_start() {
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_startCalls;
    return 0;
}

// Each call overwrites the record with its own arguments, while count totals the calls. The answer
// 43 differs from both 0 and the plug-in registration's 42.
__attribute__((visibility("default"))) int zrDeviceRegister(int hostInstance, int pluginId,
                                                            const char* deviceName,
                                                            const char* description, int deviceType,
                                                            void* instance) {
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_device.count;
    g_device.id = pluginId;
    g_device.hostInstance = hostInstance;
    Fill(g_device.name, sizeof g_device.name, deviceName);
    Fill(g_device.description, sizeof g_device.description, description);
    g_device.type = deviceType;
    g_device.instance = instance;
    return kStubDeviceResult;
}

__attribute__((visibility("default"))) int zrCntlGetTarskDir(int, char* buffer, int bufferSize) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_lastTarskDirSize = bufferSize;
    Fill(buffer, bufferSize, kStubTarskDir);
    return 0;
}

// Only variable 4006 is answered, with 210.0. Any other gets 1, and *value is left as it was.
__attribute__((visibility("default"))) int zrCntlGetPoundVar(int, int variable, double* value) {
    if (variable != 4006)
        return 1;
    *value = 210.0;
    return 0;
}

// No record ever exists: every index gets kStubNoRecord (5), and the out-parameters are left
// untouched.
__attribute__((visibility("default"))) int zrToolPathGetExecution(int, int, const void**, int*) {
    return kStubNoRecord;
}
#endif

// As with the device, the last call wins. The author goes into name and the flags into type.
__attribute__((visibility("default"))) int zrPluginRegister(int pluginId, const char* author,
                                                            const char* description,
                                                            const char* version, int flags) {
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_plugin.count;
    g_plugin.id = pluginId;
    Fill(g_plugin.name, sizeof g_plugin.name, author);
    Fill(g_plugin.description, sizeof g_plugin.description, description);
    Fill(g_plugin.version, sizeof g_plugin.version, version);
    g_plugin.type = flags;
    return kStubRegisterResult;
}

__attribute__((visibility("default"))) int zrCntlSetLastError(int, const char* text) {
    std::lock_guard<std::mutex> lock(g_lock);
    // A null text is logged as an empty line, so the log keeps one line per call.
    g_log.emplace_back(text != nullptr ? text : "");
    return 0;
}

__attribute__((visibility("default"))) int stub_start_calls() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_startCalls;
}

__attribute__((visibility("default"))) const char* stub_log() {
    std::lock_guard<std::mutex> lock(g_lock);
    // Rebuilt on every call from the whole log, each entry ending in a newline; an empty log gives
    // "".
    g_snapshot.clear();
    for (const std::string& line : g_log)
        g_snapshot += line + "\n";
    return g_snapshot.c_str();
}

__attribute__((visibility("default"))) StubRegistration stub_plugin_registration() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_plugin;
}

__attribute__((visibility("default"))) StubRegistration stub_device_registration() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_device;
}

__attribute__((visibility("default"))) int stub_last_tarsk_dir_size() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_lastTarskDirSize;
}

} // extern "C"
