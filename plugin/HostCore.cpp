#include "plugin/HostCore.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>
#include <vector>

namespace {

// The current directory, or empty when it cannot be read.
std::string CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX + 1, '\0');
    if (getcwd(buffer.data(), buffer.size()) == nullptr)
        return std::string();
    return std::string(buffer.data());
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

template <class Fn> Fn Resolve(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

} // namespace

CHostCore::CHostCore(std::string coreFileName) : m_fileName(std::move(coreFileName)) {}

std::string CHostCore::DefaultCoreFileName() {
    return "Tarsk4Core.so";
}

std::string CHostCore::CorePath() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_path;
}

std::string CHostCore::LastError() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastError;
}

bool CHostCore::Bind() {
    if (IsBound())
        return true;
    std::lock_guard<std::mutex> lock(m_lock);
    if (IsBound())
        return true;
    return BindLocked();
}

void* CHostCore::LoadFrom(const std::string& directory) {
    // A full path, so the loader opens exactly this file and never searches
    // its own library path for a core of the same name.
    const std::string path = JoinPath(directory, m_fileName);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        m_lastError = why != nullptr ? why : path + ": cannot load";
    } else {
        m_path = path;
    }
    return handle;
}

bool CHostCore::BindLocked() {
    const std::string start = CurrentDirectory();
    if (start.empty() || chdir(start.c_str()) != 0) {
        m_lastError = "the current directory cannot be read";
        return false;
    }
    void* handle = LoadFrom(start);
    if (handle == nullptr) {
        // The host may run us from its plug-in folder: the core is one up.
        // On success the current directory stays there.
        if (chdir("..") != 0)
            return false;
        const std::string parent = CurrentDirectory();
        if (!parent.empty())
            handle = LoadFrom(parent);
        if (handle == nullptr) {
            // Going back keeps failed attempts from walking the process up
            // the directory tree one level per host operation.
            if (chdir(start.c_str()) != 0)
                m_lastError += " (and the previous directory cannot be restored)";
            return false;
        }
    }
    m_handle = handle;

    // A core without a start function needs no start.
    if (auto coreStart = Resolve<CoreStartFn>(handle, "core_start"))
        coreStart();

    m_pluginRegister = Resolve<PluginRegisterFn>(handle, "zrPluginRegister");
    m_deviceRegister = Resolve<DeviceRegisterFn>(handle, "zrDeviceRegister");
    m_setLastError = Resolve<SetLastErrorFn>(handle, "zrCntlSetLastError");
    m_getTarskDir = Resolve<GetTarskDirFn>(handle, "zrCntlGetTarskDir");
    m_getPoundVar = Resolve<GetPoundVarFn>(handle, "zrCntlGetPoundVar");
    m_getExecution = Resolve<GetExecutionFn>(handle, "zrToolPathGetExecution");
    m_lastError.clear();
    m_bound.store(true, std::memory_order_release);
    return true;
}

int CHostCore::zrPluginRegister(int pluginId, const char* author, const char* description,
                                const char* version, int flags) {
    return Call(m_pluginRegister, pluginId, author, description, version, flags);
}

int CHostCore::zrDeviceRegister(int hostInstance, int pluginId, const char* deviceName,
                                const char* description, int deviceType, void* instance) {
    return Call(m_deviceRegister, hostInstance, pluginId, deviceName, description, deviceType,
                instance);
}

int CHostCore::zrCntlSetLastError(int hostInstance, const char* text) {
    return Call(m_setLastError, hostInstance, text);
}

int CHostCore::zrCntlGetTarskDir(int hostInstance, char* buffer, int bufferSize) {
    return Call(m_getTarskDir, hostInstance, buffer, bufferSize);
}

int CHostCore::zrCntlGetPoundVar(int hostInstance, int variable, double* value) {
    return Call(m_getPoundVar, hostInstance, variable, value);
}

int CHostCore::zrToolPathGetExecution(int hostInstance, int index, const void** record,
                                      int* reserved) {
    return Call(m_getExecution, hostInstance, index, record, reserved);
}

std::string CHostCore::TarskDir(int hostInstance) {
    std::vector<char> buffer(PATH_MAX + 1, '\0');
    // The result is not needed: a host that cannot answer leaves the buffer empty.
    zrCntlGetTarskDir(hostInstance, buffer.data(), PATH_MAX);
    buffer[PATH_MAX] = '\0';
    return std::string(buffer.data());
}

CHostCore& TheHostCore() {
    static CHostCore core;
    return core;
}
