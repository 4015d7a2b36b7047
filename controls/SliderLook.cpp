/*
 * Computes the slider thumb's look as plain data, with no window: its colours for a state, its
 * rounded outline as Bezier points, its pixels, and the value balloon's placement and width.
 * ThumbColoursFor and ThumbOutline feed PaintThumb, which blends each pixel from the centre colour
 * towards a colour interpolated along the outline. PlaceTip and TipWidth are separate integer
 * geometry for the balloon.
 */
#include "controls/SliderLook.h"

#include <algorithm>
#include <cmath>

namespace SliderGdi {

ThumbColours ThumbColoursFor(int trackState, bool focused, bool enabled) {
    ThumbColours c;
    // For the centre colour, tracking comes first, then hot or focused, then enabled; a disabled
    // thumb's centre has alpha 0.
    if (trackState == kTracking)
        c.centre = {155, 255, 0, 0};
    else if (trackState == kHot || focused)
        c.centre = {155, 0, 255, 0};
    else if (enabled)
        c.centre = {155, 255, 255, 255};
    else
        c.centre = {0, 255, 255, 255};
    // Only the second outline colour changes with the state; the others differ only in the last
    // one's alpha, by enabled.
    Argb state{140, 189, 205, 233};
    if (trackState == kTracking)
        state = {140, 0, 255, 0};
    else if (trackState == kHot)
        state = {140, 255, 100, 0};
    c.surround = {Argb{200, 227, 243, 255}, state, Argb{200, 103, 150, 161},
                  enabled ? Argb{200, 76, 118, 146} : Argb{55, 76, 118, 146}};
    return c;
}

std::vector<std::array<float, 2>> ThumbOutline(const RectF& r, float radius) {
    // The radius is capped at half of each side, so the arcs meet but never overlap.
    radius = std::min({radius, r.w / 2, r.h / 2});
    // A quarter circle as a cubic Bezier: control points at k of the radius.
    const float k = 0.5522847f * radius;
    const float l = r.x, t = r.y, rr = r.x + r.w, b = r.y + r.h;
    // There are sixteen points, four per corner; the straight sides join each corner's end to the
    // next corner's start.
    return {
        {l, t + radius},      {l, t + radius - k},
        {l + radius - k, t},  {l + radius, t}, // top-left
        {rr - radius, t},     {rr - radius + k, t},
        {rr, t + radius - k}, {rr, t + radius}, // top-right
        {rr, b - radius},     {rr, b - radius + k},
        {rr - radius + k, b}, {rr - radius, b}, // bottom-right
        {l + radius, b},      {l + radius - k, b},
        {l, b - radius + k},  {l, b - radius}, // bottom-left
    };
}

namespace {

Argb Mix(const Argb& a, const Argb& b, float t) {
    auto ch = [t](std::uint8_t x, std::uint8_t y) {
        // The blend is linear per channel, with rounding, and the difference is taken in int so
        // falling channels work too: 0 to 255 at t 0.5 gives 127.5, rounded to 128.
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
    };
    return {ch(a.a, b.a), ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

// Whether (px, py) lies inside the rounded rectangle.
bool InsideRounded(float px, float py, const RectF& r, float radius) {
    if (px < r.x || py < r.y || px > r.x + r.w || py > r.y + r.h)
        return false;
    // This finds the nearest point of the rectangle shrunk by the radius. Along the straight parts
    // that is the point itself, so only the corners test the circle.
    const float cx = std::clamp(px, r.x + radius, r.x + r.w - radius);
    const float cy = std::clamp(py, r.y + radius, r.y + r.h - radius);
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
}

} // namespace

std::vector<Argb> PaintThumb(int w, int h, const ThumbColours& colours) {
    // There is one pixel per point, and the vector is empty when either size is not positive.
    std::vector<Argb> out(static_cast<size_t>(std::max(0, w)) * std::max(0, h));
    if (w <= 0 || h <= 0)
        return out;
    const RectF r{0, 0, static_cast<float>(w), static_cast<float>(h)};
    // This uses the same cap as ThumbOutline, so the pixel test and the outline agree.
    const float radius = std::min({5.0f, r.w / 2, r.h / 2});
    const std::vector<std::array<float, 2>> outline = ThumbOutline(r, radius);
    const size_t n = outline.size();
    auto colourOf = [&](size_t i) {
        // Indexes past the four surround colours take the last one.
        return colours.surround[std::min(i, colours.surround.size() - 1)];
    };
    const float cx = r.w / 2, cy = r.h / 2;
    // The outline points' angles seen from the centre, to find the edge a
    // ray crosses.
    std::vector<float> angle(n);
    for (size_t i = 0; i < n; ++i)
        angle[i] = std::atan2(outline[i][1] - cy, outline[i][0] - cx);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel centres are sampled; pixels outside the rounded shape stay all-zero, fully
            // transparent.
            const float px = x + 0.5f, py = y + 0.5f;
            if (!InsideRounded(px, py, r, radius))
                continue;
            const float a = std::atan2(py - cy, px - cx);
            // The outline segment whose angular span holds the ray.
            Argb edge = colourOf(n - 1);
            // These are the defaults for a ray that no segment claims: the last outline colour, at
            // full distance.
            float distanceToEdge = 1;
            for (size_t i = 0; i < n; ++i) {
                const size_t j = (i + 1) % n;
                float span = angle[j] - angle[i];
                float along = a - angle[i];
                if (span < 0)
                    span += 2 * static_cast<float>(M_PI);
                if (along < 0)
                    along += 2 * static_cast<float>(M_PI);
                // Two points at the same angle give an empty span and are skipped.
                if (span <= 0 || along > span)
                    continue;
                // t is the ray's share of the angular span, and the edge point is taken at the
                // same share along the segment's chord.
                const float t = along / span;
                edge = Mix(colourOf(i), colourOf(j), t);
                const float ex = outline[i][0] + (outline[j][0] - outline[i][0]) * t;
                const float ey = outline[i][1] + (outline[j][1] - outline[i][1]) * t;
                const float reach = std::hypot(ex - cx, ey - cy);
                // This is the pixel's distance from the centre divided by the edge point's: 0 at
                // the centre, 1 on the outline, and clamped below where the pixel lies past the
                // chord.
                distanceToEdge = reach > 0 ? std::hypot(px - cx, py - cy) / reach : 1;
                break;
            }
            out[static_cast<size_t>(y) * w + x] =
                Mix(colours.centre, edge, std::clamp(distanceToEdge, 0.0f, 1.0f));
        }
    return out;
}

TipPlacement PlaceTip(const RectF& channel, int workLeft, int workTop, int workRight,
                      int balloonWidth, int balloonHeight, double thumbX) {
    TipPlacement p;
    // The channel rounded inward to whole pixels.
    const int left = static_cast<int>(std::ceil(channel.x));
    const int right = static_cast<int>(std::floor(channel.x + channel.w));
    const int top = static_cast<int>(std::ceil(channel.y));
    const int bottom = static_cast<int>(std::floor(channel.y + channel.h));
    const int middle = (top + bottom) / 2;
    constexpr int kGap = 5;
    p.w = balloonWidth;
    // The balloon aligns with the channel's left end unless it would pass the work area's right
    // edge, then with the right end, and never left of the work area: left 100, right 400, width
    // 350 and work right 420 give x 50.
    p.x = left + balloonWidth > workRight ? right - balloonWidth : left;
    p.x = std::max(p.x, workLeft);
    p.balloonHeight = balloonHeight;
    // The balloon goes above only when it and the 5 px gap fit below the work area's top.
    p.above = top - kGap - balloonHeight >= workTop;
    if (p.above) {
        p.y = top - kGap - balloonHeight;
        // The window reaches from the balloon down to the channel's middle, leaving room for the
        // pointer; below the channel, it spans from the middle to the balloon's bottom.
        p.h = middle - p.y;
        p.balloonTop = 0;
    } else {
        p.y = middle;
        p.h = bottom + kGap + balloonHeight - middle;
        p.balloonTop = p.h - balloonHeight;
    }
    // This is the pointer's tip in window coordinates.
    p.tipX = static_cast<int>(std::lround(thumbX)) - p.x;
    return p;
}

int TipWidth(float channelWidth, int textWidth, int fontHeight) {
    // A channel of 100, text of 120 and font of 16 start at 101 and grow to 117, 133 and 149, the
    // first width not below 136.
    int w = static_cast<int>(std::ceil(channelWidth + 0.5f));
    // A font height below 1 still grows the width by 1 pixel, so the loop ends.
    const int step = std::max(1, fontHeight);
    while (w < textWidth + step)
        w += step;
    return w;
}

} // namespace SliderGdi
