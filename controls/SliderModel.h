// The value, range and layout of the self-drawn speed slider, without the
// window: rounding, range checks, the rectangles of body, value box, channel,
// track and thumb, the mapping between value and x, and the key steps.
#pragma once

#include <functional>
#include <string>

namespace SliderGdi {

// x rounded to p digits after the point, halves away from zero; 0 for
// magnitudes below a hundredth of the last digit.
double roundTo(double x, int p);

struct RectF {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(float px, float py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
    RectF Shrunk(float dx, float dy) const { return RectF{x + dx, y + dy, w - 2 * dx, h - 2 * dy}; }
};

enum TrackState { kLayoutPending = 0, kNormal = 1, kTracking = 2, kHot = 3 };

// Notification codes sent to the parent.
enum : int { kCodeChangeEnded = 4, kCodeChanged = 5 };

class SliderModel {
public:
    // False, changing nothing, for a range that is no range or a value
    // outside it; precision above 0 is refused (whole numbers only).
    bool SetupRange(double min, double max, int prec, double val);
    int GetValue() const { return static_cast<int>(roundTo(value, precision)); }
    // Text of a value as the slider shows it.
    std::wstring ValueText(double v) const;
    // The longer of the texts of min and max (min on a tie).
    std::wstring RangeText() const;

    // Lays the parts out in a client area; measure gives the width of a text
    // in the slider's font.
    void Layout(float width, float height, float fontPx,
                const std::function<float(const std::wstring&)>& measure);
    double XOfValue(double v) const { return track.x + pixelsPerUnit * (v - minValue); }
    double ValueOfX(double x) const;
    // A drag or click at x: the value at x clamped to the track.
    void TrackTo(double x);
    // The key steps; true when the key is one of them.
    enum Key { kPageUp, kPageDown, kHome, kEnd, kLeft, kRight };
    void Step(Key key);
    void CentreThumb();

    int precision = 0;
    double minValue = 0;
    double maxValue = 255;
    double value = 0;
    std::wstring valueText = L"0";
    std::wstring caption;
    int trackState = kLayoutPending;
    RectF clientRect, valueBox, channel, track, thumb;
    double pixelsPerUnit = 0;
};

} // namespace SliderGdi
