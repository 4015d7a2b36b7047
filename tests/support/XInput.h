// Real input through the X server, as a user gives it: xdotool moves the
// pointer, clicks and presses keys, and the events reach the windows through
// GTK like a user's. Tests skip when xdotool is not installed
// (scripts/setup.sh installs it).
//
//     if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
//     XClickAt(field, 2);            // middle button in the window's middle
//     XKeys("shift+1 BackSpace");
//     pump.Until([&] { return ...; }, 5000);
#pragma once

#include <cstdlib>
#include <string>

#include <wx/gdicmn.h>
#include <wx/window.h>

inline bool HaveXdotool() {
    return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

inline bool Xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Moves the pointer over a point of the window (its middle by default) and
// clicks the button there (1 left, 2 middle, 3 right).
inline bool XClickAt(const wxWindow* window, int button, wxPoint at = wxDefaultPosition) {
    if (at == wxDefaultPosition)
        at = wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2);
    const wxPoint p = window->ClientToScreen(at);
    return Xdotool("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y) +
                   " click " + std::to_string(button));
}

inline bool XMoveTo(const wxWindow* window, wxPoint at) {
    const wxPoint p = window->ClientToScreen(at);
    return Xdotool("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y));
}

// Key presses by xdotool's names ("shift+1", "Down", "ctrl+a").
inline bool XKeys(const std::string& keys) {
    return Xdotool("key --delay 20 " + keys);
}
