// The text over the stock display: status messages that fade out one after
// another, and the information lines about the mouse, the tool, the job and
// the preparation of the stock. This part decides what is written where and
// how opaque; SimOverlayGL.cpp draws it with the GLUT bitmap font.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/GLPoint.h"

// One status message.
struct timemess {
    std::string text;
    double fade = 100.0;      // opacity in percent
    std::uint32_t colour = 0; // 0x00BBGGRR, red in the low byte
    double shownAt = 0.0;     // seconds on the overlay's clock when it was added
};

// What the information lines report; the display fills it before each paint.
struct OverlayInfo {
    GLPoint mouse;
    GLPoint toolPos;
    bool jobValid = false;
    std::string toolName;
    int requestedTool = 0;
    bool rotary = false; // the display's extents differ in a
    // The job is carved from a turned cylinder of this size (cylinderRadius > 0).
    double cylinderXMin = 0.0;
    double cylinderXMax = 0.0;
    double cylinderRadius = 0.0;
    double pathLength = 0.0;
    double cutTimeMinutes = 0.0;
    GLBox extents; // the job's extents
    int totalLines = 0;
    int interpLine = 0;
    int fileLine = 0;
    int gcodeTool = 0;
    bool building = false;
    double buildProgress = 0.0;
};

// One line of text as it is drawn.
struct OverlayLine {
    std::string text;
    int line = 0;  // counted from the top, 12 pixels each
    int align = 0; // 0 left, 1 centred, 2 at two thirds of the width
    double opacity = 100.0;
    std::uint32_t colour = 0;
};

class SimOverlay {
public:
    static constexpr int kMaxMessages = 11;
    static constexpr double kFadeStep = 8.0;
    // Long enough to read a line with its line number, whatever the pace of
    // the fade steps (a tick's, while playing).
    static constexpr double kLeastShownSeconds = 4.0;

    // Appends (text, 100, colour) unless the list is full or its newest
    // message has the same text.
    void AddMessage(const std::string& text, std::uint32_t colour);
    // Takes the earlier message out (when it is still shown) and adds text
    // as the newest: a message that grew keeps one line.
    void ReplaceMessage(const std::string& earlier, const std::string& text, std::uint32_t colour);
    // The oldest message fades one step, once it has been shown for
    // kLeastShownSeconds, and goes once it is invisible.
    void FadeStep();

    // Every line of one paint: the messages, centred from line 1, the newest
    // first, then the information block.
    std::vector<OverlayLine> Lines(const OverlayInfo& info) const;
    std::vector<OverlayLine> InfoLines(const OverlayInfo& info) const;

    // Left edge of a line of the given pixel width in a window W wide.
    static int TextX(int align, int windowWidth, int textWidth);
    // Baseline height from the bottom of a window H high.
    int LineY(int line, int windowHeight) const { return windowHeight - line * lineHeight; }
    // Red, green, blue from the low bytes of colour, alpha from the opacity.
    static void TextColour(std::uint32_t colour, double opacity, float rgba[4]);

    std::vector<timemess> messages; // oldest first
    int lineHeight = 12;
    // Seconds since some fixed moment; tests set their own clock.
    std::function<double()> clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
};

// "Cut Time: Days:0, hours: 01, mins: 02, secs: 06" for 62.1 minutes.
std::string CutTimeText(double minutes);
