/*
 * Turns the read-back depth grid into a 16-bit greyscale image of the cut stock and writes it as a
 * PNG with libpng. MakeHeightMap maps each grid value to a height and then to a grey level, flips
 * the rows so +Y points up, and adds text records describing the mapping. WriteHeightMapPng checks
 * the map and sets up libpng with a handler that records the error text and jumps back. EncodePng
 * does the writing under setjmp.
 */
#include "sim/headless/HeightMapPng.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "geometry/TextFormat.h"

namespace {

std::string Fixed(double v, int digits) {
    return FormatText("%.*f", digits, v);
}

struct PngErrorState {
    std::string message;
};

// libpng's error handler must not return, so the message is kept in the state given at creation
// and control jumps back to EncodePng's setjmp.
void PngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    if (state)
        state->message = message ? message : "PNG error";
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

} // namespace

std::uint16_t HeightGrey(double z, double bottomZ) {
    // A bottom at or above 0 leaves no range to scale to, and a non-finite height has no place on
    // it, so both give 0.
    if (!(bottomZ < 0.0) || !std::isfinite(z))
        return 0;
    // The scale is linear from the bottom to Z 0: with a bottom of -10, Z -2.5 gives t 0.75 and
    // grey 49151. Heights outside the range clamp to 0 or 65535.
    const double t = (z - bottomZ) / (0.0 - bottomZ);
    const double v = std::round(std::clamp(t, 0.0, 1.0) * 65535.0);
    return static_cast<std::uint16_t>(v);
}

HeightMap MakeHeightMap(const DepthGrid& grid, double bottomZ, const std::string& unit,
                        const std::string& jobName) {
    HeightMap map;
    map.width = std::max(0, grid.pixelsX);
    map.height = std::max(0, grid.pixelsY);
    map.bottomZ = bottomZ;
    const size_t total = static_cast<size_t>(map.width) * map.height;
    // Every pixel starts at the stock top, which stays when the grid has no data or its count
    // differs from width times height.
    map.values.assign(total, 65535);
    if (grid.depth && grid.count == total) {
        for (int row = 0; row < map.height; ++row) {
            // Grid row 0 lies at the stock's minimum Y: the image's last row.
            const float* src = grid.depth + static_cast<size_t>(row) * map.width;
            std::uint16_t* dst =
                map.values.data() + static_cast<size_t>(map.height - 1 - row) * map.width;
            for (int x = 0; x < map.width; ++x)
                dst[x] = HeightGrey(2.0 * grid.halfRange * src[x] - grid.halfRange, bottomZ);
        }
    }
    map.text = {
        {"Title", "Cut stock of " + jobName},
        {"Software", "kerfo-sim"},
        {"Description", "Depth grid of the cut stock seen from above: +X to the right, +Y up, "
                        "one pixel per grid cell."},
        {"Z mapping", "linear: 0 = Z " + Fixed(bottomZ, 6) + " " + unit +
                          " (stock bottom), 65535 = Z 0 " + unit + " (stock top); Z = " +
                          Fixed(bottomZ, 6) + " + value / 65535 * " + Fixed(-bottomZ, 6)},
        {"X range", Fixed(grid.xMin, 6) + " .. " + Fixed(grid.xMax, 6) + " " + unit},
        {"Y range", Fixed(grid.yMin, 6) + " .. " + Fixed(grid.yMax, 6) + " " + unit},
    };
    return map;
}

namespace {

// The libpng calls; only plain locals here, since an error jumps back to the
// setjmp below. row holds two bytes per pixel, texts one record per text pair.
bool EncodePng(png_structp png, png_infop info, std::FILE* out, const HeightMap& map, png_byte* row,
               png_text* texts) {
    // setjmp returns nonzero only when PngError jumps back, so any libpng failure below returns
    // false.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(map.width),
                 static_cast<png_uint_32>(map.height), 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const size_t textCount = map.text.size();
    for (size_t i = 0; i < textCount; ++i) {
        // Zeroing leaves the unset fields empty; key and text point into map's strings, which
        // outlive the write.
        std::memset(&texts[i], 0, sizeof texts[i]);
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = const_cast<char*>(map.text[i].first.c_str());
        texts[i].text = const_cast<char*>(map.text[i].second.c_str());
        texts[i].text_length = map.text[i].second.size();
    }
    if (textCount > 0)
        png_set_text(png, info, texts, static_cast<int>(textCount));
    png_write_info(png, info);
    for (int y = 0; y < map.height; ++y) {
        const std::uint16_t* src = map.values.data() + static_cast<size_t>(y) * map.width;
        for (int x = 0; x < map.width; ++x) {
            // PNG samples are big-endian.
            row[2 * static_cast<size_t>(x)] = static_cast<png_byte>(src[x] >> 8);
            row[2 * static_cast<size_t>(x) + 1] = static_cast<png_byte>(src[x] & 0xFF);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

bool WriteHeightMapPng(std::FILE* out, const HeightMap& map, std::string& error) {
    // An empty map, or one whose values do not fill width times height, is refused before libpng
    // starts.
    if (map.width <= 0 || map.height <= 0 ||
        map.values.size() != static_cast<size_t>(map.width) * map.height) {
        error = "the depth grid is empty";
        return false;
    }
    PngErrorState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = "cannot start the PNG writer";
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(map.width) * 2);
    std::vector<png_text> texts(map.text.size() + 1);
    const bool ok = EncodePng(png, info, out, map, row.data(), texts.data());
    // The structs are freed on either outcome, and the recorded libpng message is preferred for
    // the error.
    png_destroy_write_struct(&png, &info);
    if (!ok)
        error = state.message.empty() ? "cannot write the PNG" : state.message;
    return ok;
}
