#include "display/SimOverlay.h"

#include <algorithm>
#include <cmath>

#include "geometry/TextFormat.h"

void SimOverlay::AddMessage(const std::string& text, std::uint32_t colour) {
    // A full list drops the new text rather than an older message. Only the newest message is
    // compared, so a text equal to an older one is still added.
    if (static_cast<int>(messages.size()) >= kMaxMessages)
        return;
    if (!messages.empty() && messages.back().text == text)
        return;
    // shownAt comes from the overlay's clock, so FadeStep's kLeastShownSeconds wait counts from
    // here.
    messages.push_back(timemess{text, 100.0, colour, clock()});
}

void SimOverlay::ReplaceMessage(const std::string& earlier, const std::string& text,
                                std::uint32_t colour) {
    // Only the first match is removed, which frees a slot: replacing still works when the list is
    // full. With no match, the text is simply added.
    const auto it = std::find_if(messages.begin(), messages.end(),
                                 [&](const timemess& m) { return m.text == earlier; });
    if (it != messages.end())
        messages.erase(it);
    AddMessage(text, colour);
}

void SimOverlay::FadeStep() {
    if (messages.empty())
        return;
    // Only the front message is timed and faded, so newer messages wait until it is gone. From
    // 100, at 8 per step, it disappears on the 13th step (4 becomes -4).
    if (clock() - messages.front().shownAt < kLeastShownSeconds)
        return;
    messages.front().fade -= kFadeStep;
    if (messages.front().fade <= 0.0)
        messages.erase(messages.begin());
}

std::vector<OverlayLine> SimOverlay::Lines(const OverlayInfo& info) const {
    std::vector<OverlayLine> lines;
    // The newest on line 1: the one just said is read first, and the fading
    // oldest is at the bottom.
    const int count = std::min(static_cast<int>(messages.size()), kMaxMessages);
    for (int i = 0; i < count; ++i) {
        const timemess& m = messages[messages.size() - 1 - static_cast<std::size_t>(i)];
        lines.push_back(OverlayLine{m.text, i + 1, 1, m.fade, m.colour});
    }
    for (OverlayLine& line : InfoLines(info))
        lines.push_back(std::move(line));
    return lines;
}

std::vector<OverlayLine> SimOverlay::InfoLines(const OverlayInfo& info) const {
    std::vector<OverlayLine> lines;
    int n = 2;
    int align = 2;
    // Each line then moves the counter on by `advance`.
    auto add = [&](std::string text, int advance) {
        lines.push_back(OverlayLine{std::move(text), n, align, 100.0, 0});
        n += advance;
    };
    add(FormatText("Mouse:X%.2f Y%.2f Z%.2f", info.mouse.x(), info.mouse.y(), info.mouse.z()), 1);
    add(FormatText("Tool:X%.2f Y%.2f Z%.2f", info.toolPos.x(), info.toolPos.y(), info.toolPos.z()),
        1);
    if (info.jobValid) {
        add("Tool Name: " + info.toolName, 1);
        // Negative: no tool is in use until the operator picks one.
        add(info.requestedTool < 0 ? std::string("Code for Tool in use: none")
                                   : FormatText("Code for Tool in use: %d", info.requestedTool),
            1);
    }
    if (info.rotary && info.cylinderRadius > 0.0)
        add(FormatText("Stock: cylinder X%.2f..%.2f radius %.2f", info.cylinderXMin,
                       info.cylinderXMax, info.cylinderRadius),
            1);
    else if (info.rotary)
        add("A Axis mode detected. Rotational not yet released.", 1);
    align = 0;
    if (!info.jobValid) {
        // The advance is 0 because nothing follows this line.
        add("No Job loaded.", 0);
        return lines;
    }
    const GLBox& e = info.extents;
    add(FormatText("Linear units: %.2f", info.pathLength), 1);
    // The advance of 2 leaves a blank line before "Extents:".
    add(CutTimeText(info.cutTimeMinutes), 2);
    add("Extents:", 1);
    add(FormatText("Xmin: %.3f Ymin: %.3f Zmin: %.3f", e.min.x(), e.min.y(), e.min.z()), 1);
    add(FormatText("Xmax: %.3f Ymax: %.3f Zmax: %.3f", e.max.x(), e.max.y(), e.max.z()), 2);
    add(FormatText("Total Lines: %d", info.totalLines), 1);
    add(FormatText("Interp Line: %d", info.interpLine), 1);
    add(FormatText("File   Line: %d", info.fileLine), 1);
    add(FormatText("GCode Tool number: %d", info.gcodeTool), 1);
    if (info.building)
        lines.push_back(OverlayLine{FormatText("Prep for Simulation : %.2f percent remaining.",
                                               (1.0 - info.buildProgress) * 100.0),
                                    10, 1, 100.0, 0});
    return lines;
}

int SimOverlay::TextX(int align, int windowWidth, int textWidth) {
    switch (align) {
    case 1:
        // A window 600 wide and text 100 wide give x = 250.
        return windowWidth / 2 - textWidth / 2;
    case 2:
        // The text width is not used: a window 600 wide always gives 400.
        return windowWidth - windowWidth / 3;
    default:
        return 0;
    }
}

void SimOverlay::TextColour(std::uint32_t colour, double opacity, float rgba[4]) {
    // 0x0000FF gives full red. An opacity of 50 gives alpha 0.5; a negative opacity gives 0.
    rgba[0] = static_cast<float>(colour & 0xFFu) / 255.0f;
    rgba[1] = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
    rgba[2] = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
    rgba[3] = static_cast<float>(opacity < 0.0 ? 0.0 : opacity / 100.0);
}

std::string CutTimeText(double minutes) {
    const double seconds = minutes * 60.0;
    // Anything that is no time of a job (not a number, negative, beyond any
    // count of days) shows as nothing.
    long long total = 0;
    // The upper bound keeps the cast within long long. Fractions of a second are dropped: 1500
    // minutes is 90000 s, shown as Days:1, hours: 01, mins: 00, secs: 00.
    if (std::isfinite(seconds) && seconds > 0.0 && seconds < 9.0e15)
        total = static_cast<long long>(seconds);
    return FormatText("Cut Time: Days:%lld, hours: %02lld, mins: %02lld, secs: %02lld",
                      total / 86400, total / 3600 % 24, total / 60 % 60, total % 60);
}
