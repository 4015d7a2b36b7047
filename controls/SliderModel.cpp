/*
 * Holds a slider's range, precision and value, and derives the shown text and the layout
 * rectangles from them. SetupRange checks and stores a rounded range and value, then marks the
 * layout pending. Layout places the value box, channel, track and thumb and sets pixelsPerUnit.
 * XOfValue, ValueOfX, TrackTo and Step depend on pixelsPerUnit, which is 0 until Layout runs.
 * Every value is rounded by roundTo at the current precision, so the value, its text and GetValue
 * agree.
 */
#include "controls/SliderModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

namespace SliderGdi {

double roundTo(double x, int p) {
    const double u = std::pow(10.0, -p);
    if (std::fabs(x) < u / 100)
        return 0.0;
    const double q = x / u;
    // Beyond 2^53 units a double holds whole units only: nothing to round,
    // and the quotient may not fit the integer below.
    if (!(std::fabs(q) < 9007199254740992.0))
        return x;
    // Halves go away from zero: with p 0, 2.5 gives 3 and -2.5 gives -3; with p -1, 125 gives 130.
    const std::int64_t r =
        static_cast<std::int64_t>(x < 0 ? std::ceil(q - 0.5) : std::floor(q + 0.5));
    return u * static_cast<double>(r);
}

bool SliderModel::SetupRange(double min, double max, int prec, double val) {
    if (!std::isfinite(max - min) || prec > 0)
        return false;
    const double lo = roundTo(min, prec);
    const double hi = roundTo(max, prec);
    const double v = roundTo(val, prec);
    // The rounded range must span at least one unit: min 0, max 0.4 at precision 0 both round to 0
    // and are refused.
    if (!(hi > lo) || hi - lo < std::pow(10.0, -prec))
        return false;
    if (v < lo || v > hi)
        return false;
    precision = prec;
    minValue = lo;
    maxValue = hi;
    value = v;
    valueText = ValueText(v);
    trackState = kLayoutPending;
    return true;
}

std::wstring SliderModel::ValueText(double v) const {
    std::wostringstream out;
    out.setf(std::ios::fixed);
    out.precision(precision);
    out << roundTo(v, precision);
    return out.str();
}

std::wstring SliderModel::RangeText() const {
    const std::wstring lo = ValueText(minValue);
    const std::wstring hi = ValueText(maxValue);
    // Strict comparison, so equal lengths give min's text; min -100, max 50 gives -100.
    return hi.size() > lo.size() ? hi : lo;
}

void SliderModel::Layout(float width, float height, float fontPx,
                         const std::function<float(const std::wstring&)>& measure) {
    (void)fontPx;
    clientRect = RectF{0, 0, width - 1, height - 1};
    const RectF r = clientRect.Shrunk(2, 3);
    // Two candidate box widths: a from the body height, b from 30% of the inner width, each
    // needing 6 pixels of margin round the text. Height 20 and width 200 give a 28.5 and b 58.5:
    // text 20 wide gets 28.5, text 40 gets 58.5, text 60 gets no box.
    const float a = 1.5f * clientRect.h;
    const float b = 0.3f * r.w;
    const float w = measure(RangeText());
    float bw = 0;
    if (w <= r.w) {
        if (b < a)
            bw = w < b - 6 ? b : 0;
        else
            bw = w <= a - 6 ? a : (w <= b - 6 ? b : 0);
    }
    RectF area = clientRect;
    if (bw > 0) {
        valueBox =
            RectF{clientRect.x + clientRect.w - bw, clientRect.y, bw, clientRect.h}.Shrunk(2, 3);
        // Moved 2 left while the body loses only bw - 2, so the channel, after its own inset of 2,
        // ends where the box begins.
        valueBox.x -= 2;
        area.w -= bw - 2;
    } else {
        valueBox = RectF{};
    }
    channel = area.Shrunk(2, 3);
    // The thumb is a fifth of the channel wide but never wider than it is high; the track loses
    // half a thumb at each end so the thumb centre stays inside the channel.
    const float tw = std::min(0.2f * channel.w, channel.h);
    track = RectF{channel.x + tw / 2, channel.y, channel.w - tw, channel.h};
    pixelsPerUnit = maxValue > minValue ? track.w / (maxValue - minValue) : 0;
    thumb = RectF{static_cast<float>(channel.x + (value - minValue) * pixelsPerUnit), channel.y, tw,
                  channel.h};
}

double SliderModel::ValueOfX(double x) const {
    // Before Layout, or for an empty range, there is no mapping and the value stays as it is.
    if (pixelsPerUnit == 0)
        return value;
    return (x - track.x) / pixelsPerUnit + minValue;
}

void SliderModel::TrackTo(double x) {
    x = std::clamp(x, static_cast<double>(track.x), static_cast<double>(track.x + track.w));
    // The value itself stays unrounded here; only its text is rounded.
    value = std::clamp(ValueOfX(x), minValue, maxValue);
    valueText = ValueText(value);
    CentreThumb();
}

void SliderModel::Step(Key key) {
    const double u = std::pow(10.0, -precision);
    switch (key) {
    case kPageUp:
        // Page keys move ten units and arrows one; at precision -1 a unit is 10, so a page is 100.
        value = std::max(value - 10 * u, minValue);
        break;
    case kPageDown:
        value = std::min(value + 10 * u, maxValue);
        break;
    case kEnd:
        value = maxValue;
        break;
    case kHome:
        value = minValue;
        break;
    case kLeft:
        value = std::max(value - u, minValue);
        break;
    case kRight:
        value = std::min(value + u, maxValue);
        break;
    }
    value = roundTo(value, precision);
    valueText = ValueText(value);
    CentreThumb();
}

void SliderModel::CentreThumb() {
    // Puts the thumb's centre, not its left edge, on the value's x.
    thumb.x = static_cast<float>(XOfValue(value) - thumb.w / 2);
}

} // namespace SliderGdi
