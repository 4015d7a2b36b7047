/*
 * The probe opens its own connection to the X display and walks the whole window tree from the
 * root each time it is asked. ForEach collects every window, keeps the viewable ones whose caption
 * and declared owner pid both match, and hands each to a visitor. CountViewable counts them, and
 * RequestClose sends each a WM_DELETE_WINDOW client message, as a close box would. A process-wide
 * handler that ignores X errors is installed when the display opens, so a window that vanishes
 * mid-walk makes a call fail instead of ending the process.
 */
#include "XWindowProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <vector>

namespace {

// The window's caption: the UTF-8 name toolkits set, else the old WM_NAME.
std::string Caption(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string caption;
    // Asks for up to 1024 32-bit units of _NET_WM_NAME typed UTF8_STRING. The bytes are taken by
    // count, not up to a terminator, and an absent or empty value falls through to WM_NAME.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        caption.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (!caption.empty())
            return caption;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
        caption = name;
        XFree(name);
    }
    return caption;
}

// The process that owns the window, as its toolkit declared it; -1 if unknown.
long OwnerPid(Display* display, Window window) {
    const Atom netPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, netPid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        // Only a single 32-bit CARDINAL is accepted. Xlib hands format-32 data back as an array of
        // long, hence the long read.
        if (format == 32 && count == 1)
            pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

// Depth-first, each parent before its children, starting with the root itself. If XQueryTree fails
// because the window is gone, that window stays listed but its subtree is skipped.
void Collect(Display* display, Window window, std::vector<Window>& out) {
    out.push_back(window);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
        Collect(display, children[i], out);
    if (children != nullptr)
        XFree(children);
}

// A window that goes away while we look must not end the test.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

XWindowProbe::XWindowProbe() {
    m_display = XOpenDisplay(nullptr);
    if (m_display != nullptr)
        XSetErrorHandler(IgnoreErrors);
}

XWindowProbe::~XWindowProbe() {
    if (m_display != nullptr)
        XCloseDisplay(m_display);
}

template <class Visit>
void XWindowProbe::ForEach(const std::string& caption, long pid, Visit visit) {
    if (m_display == nullptr)
        return;
    std::vector<Window> windows;
    // A snapshot of the tree. Windows made later are not seen, and windows destroyed since fail
    // XGetWindowAttributes below and are skipped.
    Collect(m_display, DefaultRootWindow(m_display), windows);
    for (Window w : windows) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, w, &attributes) || attributes.map_state != IsViewable)
            continue;
        // OwnerPid gives -1 for a window without _NET_WM_PID, so a pid of -1 matches exactly those
        // windows.
        if (Caption(m_display, w) == caption && OwnerPid(m_display, w) == pid)
            visit(w);
    }
}

int XWindowProbe::CountViewable(const std::string& caption, long pid) {
    int count = 0;
    ForEach(caption, pid, [&](Window) { ++count; });
    return count;
}

int XWindowProbe::RequestClose(const std::string& caption, long pid) {
    const Atom protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
    int count = 0;
    ForEach(caption, pid, [&](Window w) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        // The WM_PROTOCOLS layout: l[0] names the protocol and l[1] carries the timestamp. With an
        // empty event mask, XSendEvent delivers to the client that created the window.
        event.xclient.data.l[0] = static_cast<long>(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, w, False, NoEventMask, &event);
        ++count;
    });
    // Flushed so the messages leave before returning. No answer is awaited, so the count is of
    // windows asked, not of windows closed.
    XFlush(m_display);
    return count;
}
