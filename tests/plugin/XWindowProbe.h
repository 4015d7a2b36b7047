// Looks at the X display from outside, as an operator would: finds a window
// by its caption and closes it through the window's close box.
#pragma once

#include <string>

class XWindowProbe {
public:
    // Opens the display named by $DISPLAY; IsOpen() tells whether that worked.
    XWindowProbe();
    ~XWindowProbe();
    XWindowProbe(const XWindowProbe&) = delete;
    XWindowProbe& operator=(const XWindowProbe&) = delete;

    bool IsOpen() const { return m_display != nullptr; }
    // The number of mapped (viewable) windows of process `pid` captioned
    // `caption`. Other tests may show windows of the same caption on the
    // same display at the same time: the process tells them apart.
    int CountViewable(const std::string& caption, long pid);
    // Asks every such window to close (WM_DELETE_WINDOW); the number asked.
    int RequestClose(const std::string& caption, long pid);

private:
    template <class Visit> void ForEach(const std::string& caption, long pid, Visit visit);

    struct _XDisplay* m_display = nullptr;
};
