// Reference screenshots: a captured picture is compared with a PNG committed
// under tests/references/, with a tolerance, so that a layout or drawing
// regression shows while the few pixels that Mesa's software renderer or the
// font's anti-aliasing may place differently do not.
//
//     RgbImage shot = CaptureWindow(dialog);              // or FromGlRows(...)
//     ImageTolerance tol;                                 // defaults suit most views
//     tol.masks.push_back({x, y, w, h});                  // e.g. a line of live text
//     EXPECT_REFERENCE(shot, "simulator-open", tol);
//
// On a mismatch (or a missing reference) the new picture and a difference
// picture are written into the test's working folder (the build's test
// folder) as "<name>.new.png" and "<name>.diff.png", and the failure message
// names both. The difference picture shows the reference dimmed, the pixels
// outside the tolerance in red and the masked regions in blue.
//
// To take new references on purpose, run the tests with
// KERFO_UPDATE_REFERENCES=1 (scripts/update-references.sh does it under
// Xvfb): every comparison then writes its picture over the reference in the
// source tree and passes. Look at the pictures before committing them.
//
// Needs wx (PNG files through wxImage) and, for CaptureWindow, an X display
// and ImageMagick.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/window.h>

// An RGB picture, rows from the top, three bytes a pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* At(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
    bool Empty() const { return width <= 0 || height <= 0; }
    // OpenGL's read-back rows run from the bottom.
    static RgbImage FromGlRows(const std::vector<unsigned char>& rows, int width, int height) {
        RgbImage out;
        out.width = width;
        out.height = height;
        out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
        const std::size_t stride = static_cast<std::size_t>(width) * 3;
        for (int y = 0; y < height; ++y)
            std::copy_n(&rows[static_cast<std::size_t>(height - 1 - y) * stride], stride,
                        &out.rgb[static_cast<std::size_t>(y) * stride]);
        return out;
    }
    static RgbImage FromWxImage(const wxImage& image) {
        RgbImage out;
        if (!image.IsOk())
            return out;
        out.width = image.GetWidth();
        out.height = image.GetHeight();
        const unsigned char* data = image.GetData();
        out.rgb.assign(data, data + static_cast<std::size_t>(out.width) * out.height * 3);
        return out;
    }
    wxImage ToWxImage() const {
        wxImage image(width, height);
        std::copy(rgb.begin(), rgb.end(), image.GetData());
        return image;
    }
    bool Save(const std::string& path) const {
        return ToWxImage().SaveFile(path, wxBITMAP_TYPE_PNG);
    }
};

// A rectangle in picture pixels, from the top left.
struct ImageRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Contains(int px, int py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

struct ImageTolerance {
    // A pixel matches when every channel is within this of the reference's.
    int channel = 40;
    // A pixel also matches when a pixel within this distance of it in the
    // reference does: anti-aliased edges and glyphs may move by a pixel.
    int shift = 1;
    // The picture matches when at most this fraction of the compared pixels
    // do not.
    double maxMismatchFraction = 0.002;
    // Regions left out of the comparison (live text, a spinning tool).
    std::vector<ImageRect> masks;
};

struct ImageComparison {
    bool matched = false;
    int mismatched = 0;
    int compared = 0;
    std::string message;
};

namespace reference_image {

inline std::string ReferencePath(const std::string& name) {
    return std::string(KERFO_SOURCE_DIR) + "/tests/references/" + name + ".png";
}

inline bool Updating() {
    const char* v = std::getenv("KERFO_UPDATE_REFERENCES");
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

inline bool PixelNear(const unsigned char* a, const unsigned char* b, int channel) {
    return std::abs(a[0] - b[0]) <= channel && std::abs(a[1] - b[1]) <= channel &&
           std::abs(a[2] - b[2]) <= channel;
}

// Compares two pictures of the same size; fills diff (when not null) with
// the difference picture.
inline ImageComparison Compare(const RgbImage& actual, const RgbImage& expected,
                               const ImageTolerance& tol, RgbImage* diff) {
    ImageComparison result;
    if (actual.width != expected.width || actual.height != expected.height) {
        result.message = "size " + std::to_string(actual.width) + " x " +
                         std::to_string(actual.height) + ", the reference's " +
                         std::to_string(expected.width) + " x " + std::to_string(expected.height);
        return result;
    }
    if (diff != nullptr)
        *diff = expected;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            unsigned char* d =
                diff ? &diff->rgb[(static_cast<std::size_t>(y) * diff->width + x) * 3] : nullptr;
            const bool masked = std::any_of(tol.masks.begin(), tol.masks.end(),
                                            [&](const ImageRect& r) { return r.Contains(x, y); });
            if (masked) {
                if (d) {
                    d[0] = static_cast<unsigned char>(d[0] / 3);
                    d[1] = static_cast<unsigned char>(d[1] / 3);
                    d[2] = 200;
                }
                continue;
            }
            ++result.compared;
            bool near = false;
            for (int dy = -tol.shift; dy <= tol.shift && !near; ++dy)
                for (int dx = -tol.shift; dx <= tol.shift && !near; ++dx) {
                    const int ex = x + dx;
                    const int ey = y + dy;
                    if (ex < 0 || ey < 0 || ex >= expected.width || ey >= expected.height)
                        continue;
                    near = PixelNear(actual.At(x, y), expected.At(ex, ey), tol.channel);
                }
            if (!near) {
                ++result.mismatched;
                if (d) {
                    d[0] = 255;
                    d[1] = 0;
                    d[2] = 0;
                }
            } else if (d) {
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<unsigned char>(128 + d[c] / 2);
            }
        }
    }
    const double fraction =
        result.compared > 0 ? static_cast<double>(result.mismatched) / result.compared : 0.0;
    result.matched = fraction <= tol.maxMismatchFraction;
    result.message = std::to_string(result.mismatched) + " of " + std::to_string(result.compared) +
                     " pixels differ (" + std::to_string(fraction * 100) + " %, allowed " +
                     std::to_string(tol.maxMismatchFraction * 100) + " %)";
    return result;
}

} // namespace reference_image

// Compares a picture with the committed reference of that name; see the top
// of this file. Writes "<name>.new.png" and "<name>.diff.png" on a mismatch.
inline ImageComparison CompareWithReference(const RgbImage& actual, const std::string& name,
                                            const ImageTolerance& tol = ImageTolerance()) {
    using namespace reference_image;
    ImageComparison result;
    if (actual.Empty()) {
        result.message = "no picture was captured";
        return result;
    }
    const std::string path = ReferencePath(name);
    if (Updating()) {
        result.matched = actual.Save(path);
        result.message = result.matched ? "reference written: " + path : "could not write " + path;
        return result;
    }
    wxImage stored;
    {
        wxLogNull quiet; // a missing reference is reported below
        stored.LoadFile(path, wxBITMAP_TYPE_PNG);
    }
    RgbImage diff;
    if (!stored.IsOk()) {
        result.message = "no reference at " + path;
    } else {
        result = reference_image::Compare(actual, RgbImage::FromWxImage(stored), tol, &diff);
    }
    result.message = name + ": " + result.message;
    if (!result.matched) {
        actual.Save(name + ".new.png");
        std::string written = name + ".new.png";
        if (!diff.Empty() && diff.Save(name + ".diff.png"))
            written += " and " + name + ".diff.png";
        result.message += "; wrote " + written +
                          " in the test folder (KERFO_UPDATE_REFERENCES=1 takes new references)";
    }
    return result;
}

// EXPECT_REFERENCE(image, name) or EXPECT_REFERENCE(image, name, tolerance).
#define EXPECT_REFERENCE(...)                                                                      \
    do {                                                                                           \
        const ImageComparison kerfoComparison_ = CompareWithReference(__VA_ARGS__);                \
        EXPECT_TRUE(kerfoComparison_.matched) << kerfoComparison_.message;                         \
    } while (0)

// The window's client area as the X server shows it now, its children
// included (a window covered by another shows the other), read by
// ImageMagick's import. (A read through wxScreenDC gives, from its second
// call on in a process, the pixels of its first, and misses pop-ups.) Pump
// the event loop first so that the window has been drawn.
inline RgbImage CaptureWindow(wxWindow* window) {
    if (window == nullptr || !window->IsShownOnScreen())
        return RgbImage();
    const wxPoint o = window->ClientToScreen(wxPoint(0, 0));
    const wxSize size = window->GetClientSize();
    const std::string file = "window-capture-" + std::to_string(::getpid()) + ".png";
    const std::string command = "import -window root -crop " + std::to_string(size.x) + "x" +
                                std::to_string(size.y) + "+" + std::to_string(o.x) + "+" +
                                std::to_string(o.y) + " +repage " + file;
    wxImage image;
    const bool read = std::system(command.c_str()) == 0 && image.LoadFile(file, wxBITMAP_TYPE_PNG);
    std::remove(file.c_str());
    return read ? RgbImage::FromWxImage(image) : RgbImage();
}
