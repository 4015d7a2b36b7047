// The narrow links through which the stock block and its depth grid reach
// the rest of the simulator: the dialog (status line, host log, tool index),
// the stock display (requested tool, tool preview, repaints, extents) and the
// platform (beeps, message boxes). The GUI layer implements them; the defaults
// here do nothing, so the engine also runs headless and in tests.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/GLPoint.h"

class CToolClass;

// Colour of the engine's status messages: black, as a Windows RGB value.
inline constexpr std::uint32_t kEngineStatusColour = 0x000000;

class EngineDialogLink {
public:
    virtual ~EngineDialogLink() = default;
    // A message on the display's status panel.
    virtual void ShowStatus(const std::string& /*text*/, std::uint32_t /*colour*/) {}
    // One line to the host's log.
    virtual void LogToHost(const std::string& /*text*/) {}
    // The crib index of the tool the stock block now cuts with.
    virtual void SetCribIndex(int /*index*/) {}
    // Repaint of the simulator dialog, without erasing.
    virtual void RequestRepaint() {}
};

class EngineDisplayLink {
public:
    virtual ~EngineDisplayLink() = default;
    // G-code number of the tool the playback asks for.
    virtual int GetRequestedTool() const { return requested_; }
    virtual void SetRequestedTool(int tool) { requested_ = tool; }
    // Converts the tool in place to the job's units (and, on screen, rebuilds
    // the tool preview). The default only converts.
    virtual void SetTool(CToolClass& tool);
    // Repaint of the stock display.
    virtual void RequestRepaint(bool /*erase*/) {}
    // The job's extents; a job whose extents differ in a (a rotary job) shows
    // no stock.
    virtual GLBox GetExtents() const { return GLBox(); }

private:
    int requested_ = 0;
};

enum class BeepKind { Warning, Default };

class EnginePlatformLink {
public:
    virtual ~EnginePlatformLink() = default;
    virtual void Beep(BeepKind /*kind*/) {}
    // A modal message box with an OK button.
    virtual void MessageBox(const std::string& /*text*/) {}
};

// The three links together; null members fall back to shared do-nothing links.
struct EngineLinks {
    EngineDialogLink* dialog = nullptr;
    EngineDisplayLink* display = nullptr;
    EnginePlatformLink* platform = nullptr;

    EngineDialogLink& Dialog() const;
    EngineDisplayLink& Display() const;
    EnginePlatformLink& Platform() const;
};
