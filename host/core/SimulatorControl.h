// The asynchronous host messages (zrPluginAsyncMsg) by which the host works
// the controls of the open simulator as an operator would. The plug-in
// answers each with 0 at once; the work happens on its GUI thread. With no
// simulator open they change nothing.
#pragma once

enum TarskSimulatorControl : int {
    kSimControlPlay = 2001,
    kSimControlPause = 2002,
    kSimControlSpeed = 2003, // param1: the speed, 1 to 100
    kSimControlReset = 2004,
    kSimControlReload = 2005,
    kSimControlResolution = 2006, // param1: 0 Low, 1 Med, 2 High, 3 Extreme
    kSimControlClose = 2007,
};

inline bool IsSimulatorControl(int message) {
    return message >= kSimControlPlay && message <= kSimControlClose;
}

// The host log line the plug-in writes once the simulator dialog is running.
#define TARSK_SIMULATOR_OPENED_LINE "Command Received. Kerfo Begins."
