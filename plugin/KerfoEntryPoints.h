// The ten functions the host finds in the plug-in library by name. They are
// the only symbols the library exports. The host's loader on this platform
// cannot carry decorated names, so the GUI message and the unload call are
// exported as zrGUIMsg and zrPluginUnload.
#pragma once

#define KERFO_EXPORT __attribute__((visibility("default")))

extern "C" {

// 1 when slot `index` holds an instance, else 0. Runs on the caller's thread.
KERFO_EXPORT int zrGUIMsg(int index, int a, int b, int c);
// 0. The host's controls of the open simulator (TarskSimulatorControl) are
// worked on the GUI thread; every other message changes nothing.
KERFO_EXPORT int zrPluginAsyncMsg(int index, int message, int param1, int param2);
// Destroys the instance in slot `index` on the GUI thread and waits for it.
KERFO_EXPORT int zrPluginCleanup(int index);
// 0; opens nothing.
KERFO_EXPORT int zrPluginConfig(int index);
// Asks the instance to open the simulator; returns at once.
KERFO_EXPORT int zrPluginDiag(int index);
// Creates the instance for host instance 0 on the GUI thread and waits for it.
KERFO_EXPORT int zrPluginInit(int hostInstance, int pluginId);
// Starts the GUI thread (once) and registers the plug-in with the host.
KERFO_EXPORT int zrPluginLoad(int pluginId);
// Forwards messages 1019 and 1021 to the GUI thread; 0.
KERFO_EXPORT int zrPluginMsg(int index, int message, int param1, int param2);
// Always -13.
KERFO_EXPORT int zrPluginProbe(int unused);
// Stops the GUI thread and waits for it to end.
KERFO_EXPORT int zrPluginUnload(int unused);

} // extern "C"

// The answer of zrPluginInit for a host instance the plug-in does not serve,
// and of zrPluginCleanup for an index outside the instance table.
inline constexpr int kKerfoBadInstance = -1;
