// The slider's look without a window: the thumb's colours for its state and
// its path gradient (the centre colour blending out to colours given along
// the outline, as a path-gradient brush paints them), and where the value
// balloon goes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/SliderModel.h"

namespace SliderGdi {

// A colour as alpha, red, green and blue.
struct Argb {
    std::uint8_t a = 0, r = 0, g = 0, b = 0;
    bool operator==(const Argb& o) const { return a == o.a && r == o.r && g == o.g && b == o.b; }
};

// The thumb's centre colour and the colours along its outline, in the
// outline's order from the top-left corner's start, for a slider state.
struct ThumbColours {
    Argb centre;
    std::array<Argb, 4> surround;
};
ThumbColours ThumbColoursFor(int trackState, bool focused, bool enabled);

// The thumb's rounded outline (corner radius 5) as points in the order a
// path of four quarter arcs joined by straight sides runs: each arc as its
// start, two control points and end, beginning with the top-left arc at the
// left side.
std::vector<std::array<float, 2>> ThumbOutline(const RectF& r, float radius = 5);

// The thumb painted with its path gradient into w x h premultiplied-free
// ARGB pixels (row by row from the top), the thumb's rectangle at (0, 0):
// each point takes the colour of the outline point its ray from the centre
// reaches, blended towards the centre colour by its nearness to the centre.
// The first outline points take the surround colours in turn; the points
// after them take the last one.
std::vector<Argb> PaintThumb(int w, int h, const ThumbColours& colours);

// Where the value balloon goes, all in screen pixels: the channel, the
// desktop's work area, the balloon's size and the thumb centre's x.
struct TipPlacement {
    int x = 0, y = 0, w = 0, h = 0; // the window
    int balloonTop = 0;             // the balloon's part of the window
    int balloonHeight = 0;
    bool above = true; // the pointer points down at the channel
    int tipX = 0;      // the pointer's tip, window x
};
TipPlacement PlaceTip(const RectF& channel, int workLeft, int workTop, int workRight,
                      int balloonWidth, int balloonHeight, double thumbX);

// The balloon's width: at least the channel's, grown by steps of the font's
// height until the text fits on one line.
int TipWidth(float channelWidth, int textWidth, int fontHeight);

} // namespace SliderGdi
