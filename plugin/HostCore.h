// The plug-in's binding to the host program's core library. The core is
// loaded on the first host operation, from the current directory or else its
// parent; every operation then goes through one guard that answers -17 when
// the core cannot be loaded and -13 when the core lacks the operation.
// GUI-free: the entry points, the plug-in instance and the tests share it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

// Status codes shared by the entry points and the host operations.
enum : int {
    kKerfoOk = 0,
    kKerfoOperationMissing = -13,
    kKerfoCoreNotLoadable = -17,
    kKerfoGuiThreadNotStarted = -19,
};

class CHostCore {
public:
    // coreFileName: the file looked for in the current directory and its
    // parent; the host's own core unless a caller names another.
    explicit CHostCore(std::string coreFileName = DefaultCoreFileName());
    CHostCore(const CHostCore&) = delete;
    CHostCore& operator=(const CHostCore&) = delete;
    // The core stays loaded: host code may still hold pointers into it.
    ~CHostCore() = default;

    // "Tarsk4Core" with this platform's library suffix.
    static std::string DefaultCoreFileName();

    // Binds the core unless it is bound already; true when it is bound.
    // A failed attempt leaves the current directory as it found it, so the
    // next operation tries again from the same place.
    bool Bind();
    bool IsBound() const { return m_bound.load(std::memory_order_acquire); }
    // Full path of the loaded core; empty while unbound.
    std::string CorePath() const;
    // Why the last binding attempt failed (the loader's text), for diagnosis.
    std::string LastError() const;

    // The host operations the plug-in calls. Each answers the core's own
    // result, or kKerfoCoreNotLoadable / kKerfoOperationMissing.
    int zrPluginRegister(int pluginId, const char* author, const char* description,
                         const char* version, int flags);
    int zrDeviceRegister(int hostInstance, int pluginId, const char* deviceName,
                         const char* description, int deviceType, void* instance);
    int zrCntlSetLastError(int hostInstance, const char* text);
    int zrCntlGetTarskDir(int hostInstance, char* buffer, int bufferSize);
    int zrCntlGetPoundVar(int hostInstance, int variable, double* value);
    int zrToolPathGetExecution(int hostInstance, int index, const void** record, int* reserved);

    // The host program's directory (the support files live below it), read
    // into a buffer of the platform's path length so that a deep directory
    // arrives whole. Empty when the host cannot say.
    std::string TarskDir(int hostInstance);

private:
    using CoreStartFn = int (*)();
    using PluginRegisterFn = int (*)(int, const char*, const char*, const char*, int);
    using DeviceRegisterFn = int (*)(int, int, const char*, const char*, int, void*);
    using SetLastErrorFn = int (*)(int, const char*);
    using GetTarskDirFn = int (*)(int, char*, int);
    using GetPoundVarFn = int (*)(int, int, double*);
    using GetExecutionFn = int (*)(int, int, const void**, int*);

    bool BindLocked();
    void* LoadFrom(const std::string& directory);

    template <class Fn, class... Args> int Call(const Fn& fn, Args... args) {
        if (!Bind())
            return kKerfoCoreNotLoadable;
        if (fn == nullptr)
            return kKerfoOperationMissing;
        return fn(args...);
    }

    const std::string m_fileName;
    mutable std::mutex m_lock; // guards binding and the two texts below
    std::atomic<bool> m_bound{false};
    std::string m_path;
    std::string m_lastError;
    void* m_handle = nullptr;

    // Written once under m_lock before m_bound is released; read after.
    PluginRegisterFn m_pluginRegister = nullptr;
    DeviceRegisterFn m_deviceRegister = nullptr;
    SetLastErrorFn m_setLastError = nullptr;
    GetTarskDirFn m_getTarskDir = nullptr;
    GetPoundVarFn m_getPoundVar = nullptr;
    GetExecutionFn m_getExecution = nullptr;
};

// The process-wide binding that the plug-in uses.
CHostCore& TheHostCore();
