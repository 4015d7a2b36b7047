/* The stand-in host's core: the operations a plug-in calls (exported by
 * Tarsk4Core.so under these names), and the extensions the host program and
 * the tests use to load jobs and watch the log.
 *
 * All operations return 0 on success. The core serves one host instance, 0:
 * the query operations answer -1 for any other number. Every operation may be
 * called from any thread.
 *
 * The host log: every line goes to standard error (unless switched off) and to
 * the log file once one is set, and is handed to each registered listener.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define TARSK_API __attribute__((visibility("default")))

/* The line the plug-in writes to the host log when its simulator dialog closes;
 * the host program waits for it. */
#define TARSK_SIMULATOR_CLOSED_LINE "Kerfo GCode Job Simulator closed."

/* ---- Host operations (called by the plug-in) ---- */

/* Starts the core; may be called more than once. */
TARSK_API int core_start(void);

/* Records the plug-in's registration and logs it. */
TARSK_API int zrPluginRegister(int pluginId, const char* author, const char* description,
                               const char* version, int flags);

/* Records a device registration and logs it. */
TARSK_API int zrDeviceRegister(int hostInstance, int pluginId, const char* deviceName,
                               const char* description, int deviceType, void* instance);

/* Appends `text` as one line to the host log (any host instance). */
TARSK_API int zrCntlSetLastError(int hostInstance, const char* text);

/* Copies the host directory (no trailing '/'), which holds Plugins/KerfoSupport/,
 * into `buffer`. When it does not fit in `bufferSize` bytes (with the
 * terminating 0) the buffer gets an empty string, the fault is logged and the
 * result is -1: a cut directory would silently point elsewhere. */
TARSK_API int zrCntlGetTarskDir(int hostInstance, char* buffer, int bufferSize);

/* Reads an interpreter variable. Only 4006, the job's units, is known: 210.0
 * for a metric job (G21) and also when the job declares no unit or no job is
 * loaded, 200.0 for an inch job (G20). Any other variable: *value = 0.0, -1. */
TARSK_API int zrCntlGetPoundVar(int hostInstance, int variable, double* value);

/* Points *record at the 68-byte execution record at `index` (a TarskExecRecord,
 * host/core/TarskRecord.h). The record stays valid until the calling thread's
 * next call, also if another job is loaded meanwhile. Non-zero past the last
 * record or with no job. `reserved` is not read. */
TARSK_API int zrToolPathGetExecution(int hostInstance, int index, const void** record,
                                     int* reserved);

/* ---- Stand-in extensions (host program, tests) ---- */

/* Reads a G-code job and makes it the loaded job. 0 on success (the log gets
 * one summary line and any warnings). On failure the log gets the reason
 * naming the file and line, the result is non-zero and no job is loaded
 * (nothing half-read). */
TARSK_API int tarskLoadJob(const char* path);

/* The same for a job held in memory; `name` stands for its file name. */
TARSK_API int tarskLoadJobText(const char* text, const char* name);

/* Drops the loaded job: no records, variable 4006 back to metric. */
TARSK_API void tarskUnloadJob(void);

/* The number of records of the loaded job (0 without a job). */
TARSK_API int tarskRecordCount(void);

/* How many of the loaded job's first records come before its first T word
 * (their tool number 0 was not named by the job); 0 without a job. */
TARSK_API int tarskRecordsBeforeToolWord(void);

/* Copies the last load failure message ("" after a successful load) into
 * `buffer`, cut to fit; returns the message's full length. */
TARSK_API int tarskGetLoadError(char* buffer, int bufferSize);

/* Sets the host directory answered by zrCntlGetTarskDir; trailing '/' are
 * dropped. Until set, it is the directory holding the core's own binary. */
TARSK_API int tarskSetHostDir(const char* dir);

/* Appends the host log to this file from now on; NULL or "" stops the file.
 * Non-zero (and the file stays off) when it cannot be opened. */
TARSK_API int tarskSetLogFile(const char* path);

/* Whether log lines also go to standard error (on at start). */
TARSK_API void tarskSetLogToStderr(int on);

/* A listener gets every log line, on the thread that writes it, without the
 * core's lock held (a listener may call the core). */
typedef void (*TarskLogListener)(const char* line, void* context);
TARSK_API int tarskAddLogListener(TarskLogListener listener, void* context);
/* Removes a listener added with the same two values; -1 when there is none. */
TARSK_API int tarskRemoveLogListener(TarskLogListener listener, void* context);

#ifdef __cplusplus
}
#endif
