/*
 * Paints the Tool Crib's tool icons and expand/collapse buttons at run time as bitmaps with alpha.
 * Canvas starts from a fully transparent image and composites one layer at a time. A layer is a
 * point-in-shape test, and its coverage is taken from 16 subsamples per pixel. Its colour is
 * either flat or comes from a shading function sampled at the pixel centre. CribToolIcon stacks
 * the shank outline, shank, body outline, body and flute stripes, using InBody grown or shrunk to
 * make the outline and flutes. CribButtonBitmap draws a dark ring, a shaded disc and a minus bar,
 * plus a vertical bar when not expanded.
 */
#include "display/crib/CribArt.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <wx/image.h>

namespace {

struct Rgb {
    unsigned char r, g, b;
};

// A picture painted layer by layer; each layer is a shape (a test of a point)
// in one colour, sampled 4 x 4 times per pixel for smooth edges.
class Canvas {
public:
    Canvas(int w, int h) : image_(w, h) {
        // The alpha channel must exist before SetAlpha; starting every pixel at alpha 0 makes the
        // first layer land on transparency.
        image_.InitAlpha();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                image_.SetRGB(x, y, 0, 0, 0);
                image_.SetAlpha(x, y, 0);
            }
    }
    void Paint(const std::function<bool(double, double)>& inside, Rgb c,
               const std::function<Rgb(double, double)>& shade = nullptr) {
        for (int y = 0; y < image_.GetHeight(); ++y)
            for (int x = 0; x < image_.GetWidth(); ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
                // Pixels the shape misses entirely keep both their colour and their alpha.
                if (hits == 0)
                    continue;
                // Coverage is the fraction of subsamples inside; for example, 8 of 16 hits gives a
                // = 0.5.
                const double a = hits / 16.0;
                const Rgb col = shade ? shade(x + 0.5, y + 0.5) : c;
                const double under = image_.GetAlpha(x, y) / 255.0;
                // This is source-over alpha. Half coverage over an opaque pixel gives out = 0.5 +
                // 1 × 0.5 = 1, and the colour becomes an even mix of top and bottom.
                const double out = a + under * (1 - a);
                auto mix = [&](unsigned char top, unsigned char bottom) {
                    return static_cast<unsigned char>(
                        std::lround((top * a + bottom * under * (1 - a)) / out));
                };
                image_.SetRGB(x, y, mix(col.r, image_.GetRed(x, y)),
                              mix(col.g, image_.GetGreen(x, y)), mix(col.b, image_.GetBlue(x, y)));
                image_.SetAlpha(x, y, static_cast<unsigned char>(std::lround(out * 255)));
            }
    }
    // Depth 32 keeps the alpha channel in the bitmap.
    wxBitmap Bitmap() const { return wxBitmap(image_, 32); }

private:
    wxImage image_;
};

// Steel, lighter towards the middle of the body, as a round bar looks.
Rgb Steel(double y, double top, double bottom) {
    // t runs from 0 at the top edge to 1 at the bottom, clamped outside that range.
    const double t = std::clamp((y - top) / (bottom - top), 0.0, 1.0);
    // Brightness peaks at t = 0.35, where light = 1 and the red becomes 95 + 90 = 185. At t = 1 it
    // falls to 1 - 0.65 × 1.2 = 0.22.
    const double light = 1 - std::fabs(t - 0.35) * 1.2;
    auto c = [&](double base) {
        return static_cast<unsigned char>(std::clamp(base + 90 * light, 0.0, 255.0));
    };
    return {c(95), c(105), c(120)};
}

const Rgb kOutline{40, 44, 52};
const Rgb kFlute{60, 66, 78};
const Rgb kShank{150, 150, 156};

// The tool lies across the icon, its tip to the left; rows 1 to 13.
constexpr double kTop = 1.5;
constexpr double kBottom = 12.5;
constexpr double kMid = (kTop + kBottom) / 2;
constexpr double kBodyEnd = 19;

// grow widens the shape by that much on every side, so 1 gives the outline ring and -0.5 gives an
// inset for the flutes.
bool InBody(int kind, double x, double y, double grow) {
    const double top = kTop - grow;
    const double bottom = kBottom + grow;
    const double r = (bottom - top) / 2;
    if (x > kBodyEnd + grow || y < top || y > bottom)
        return false;
    switch (kind) {
    case kIconBallMill: {
        // With grow 0, r = 5.5 and the nose's centre is at x = 7.5; left of it the body is a
        // half-disc.
        const double cx = 2 + r;
        if (x >= cx)
            return true;
        return (x - cx) * (x - cx) + (y - kMid) * (y - kMid) <= r * r;
    }
    case kIconVBit: {
        // The V runs from its point to full width at x = 12. Its half-width grows linearly to r,
        // so halfway along it is r / 2.
        const double tip = 1.5 - grow;
        const double full = 12;
        if (x < tip)
            return false;
        if (x >= full)
            return true;
        return std::fabs(y - kMid) <= r * (x - tip) / (full - tip);
    }
    default:
        // The flat-ended body, and any other kind value, is cut square at x = 2.
        return x >= 2 - grow;
    }
}

} // namespace

wxBitmap CribToolIcon(int kind) {
    Canvas c(32, 32);
    // Shank.
    c.Paint(
        [](double x, double y) { return x >= kBodyEnd - 1 && x <= 30.5 && y >= 3.5 && y <= 10.5; },
        kOutline);
    c.Paint([](double x, double y) { return x >= kBodyEnd && x <= 29.5 && y >= 4.5 && y <= 9.5; },
            kShank, [](double, double y) { return Steel(y, 4.5, 9.5); });
    // Cutting body with its outline and two flutes winding across it.
    c.Paint([kind](double x, double y) { return InBody(kind, x, y, 1); }, kOutline);
    c.Paint([kind](double x, double y) { return InBody(kind, x, y, 0); }, kShank,
            [](double, double y) { return Steel(y, kTop, kBottom); });
    c.Paint(
        [kind](double x, double y) {
            if (!InBody(kind, x, y, -0.5))
                return false;
            // The flutes are stripes 1.3 px wide repeating every 6 px along x, slanted by 0.8 px
            // per row.
            const double u = std::fmod(x + (y - kTop) * 0.8 + 40, 6.0);
            return u < 1.3;
        },
        kFlute);
    return c.Bitmap();
}

wxBitmap CribButtonBitmap(bool expanded) {
    Canvas c(16, 16);
    const double cx = 8;
    const double cy = 8;
    c.Paint([&](double x, double y) { return std::hypot(x - cx, y - cy) <= 7; }, {70, 70, 80});
    c.Paint([&](double x, double y) { return std::hypot(x - cx, y - cy) <= 5.8; }, {250, 250, 250},
            [&](double, double y) {
                // The grey falls 4 per row from 255 at y = 2, so the disc centre at y = 8 is 231.
                // The blue is kept 8 higher, capped at 255.
                const unsigned char v = static_cast<unsigned char>(255 - (y - 2) * 4);
                return Rgb{v, v, static_cast<unsigned char>(std::min(255, v + 8))};
            });
    // The horizontal bar is drawn always, which makes the minus sign.
    c.Paint([&](double x, double y) { return std::fabs(y - cy) <= 1 && std::fabs(x - cx) <= 3.6; },
            {30, 30, 40});
    // A collapsed item's button adds the vertical bar, turning the minus into a plus.
    if (!expanded)
        c.Paint(
            [&](double x, double y) { return std::fabs(x - cx) <= 1 && std::fabs(y - cy) <= 3.6; },
            {30, 30, 40});
    return c.Bitmap();
}
