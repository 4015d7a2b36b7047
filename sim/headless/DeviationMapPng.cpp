/*
 * Renders a DeviationResult as a false-colour RGB image and writes it out with libpng.
 * MakeDeviationMap paints the grid flipped so +Y is up, with a graded colour bar under it, tick
 * marks and scale labels drawn in a tiny built-in bitmap font. It also collects the PNG text
 * chunks that describe the picture. WriteDeviationMapPng checks the buffer and hands it to
 * EncodePng. A libpng error longjmps from PngError back into EncodePng's setjmp, carrying the
 * message in a PngErrorState.
 */
#include "sim/headless/DeviationMapPng.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "geometry/TextFormat.h"
#include "engine/compare/DeviationColour.h"

namespace {

constexpr int kBarGap = 4;     // white rows between the map and the bar
constexpr int kBarRows = 14;   // the colour bar
constexpr int kLabelRows = 16; // the numbers under it
// The map is widened to at least this many pixels even for narrow grids, so both end labels fit on
// the bar.
constexpr int kMinWidth = 240; // room for the labels
// Each glyph dot is drawn as a 2 x 2 pixel block, so a 3 x 5 glyph covers 6 x 10 pixels.
constexpr int kGlyphScale = 2;

// Glyphs of 3 x 5 dots for the scale's numbers, one row of three bits a line.
struct Glyph {
    char c;
    // Bit 2 of each row is the leftmost dot: 7 is all three dots and 2 is only the middle one.
    std::uint8_t rows[5];
};
constexpr Glyph kGlyphs[] = {{'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}},
                             {'3', {7, 1, 7, 1, 7}}, {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}},
                             {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}}, {'8', {7, 5, 7, 5, 7}},
                             {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {'-', {0, 0, 7, 0, 0}},
                             {'+', {0, 2, 7, 2, 0}}, {'m', {0, 0, 7, 7, 5}}, {'i', {2, 0, 2, 2, 2}},
                             {'n', {0, 0, 6, 5, 5}}, {' ', {0, 0, 0, 0, 0}}};

int TextWidth(const std::string& s) {
    // Each character advances 4 dots (three dots and a one-dot gap) times the scale: "0" is 8
    // pixels wide and "+0.500 mm" is 72.
    return static_cast<int>(s.size()) * 4 * kGlyphScale;
}

// Characters missing from the table still advance x, so they leave a blank gap. Every pixel is
// clipped to the image, so labels near an edge are cut off rather than written out of bounds.
void DrawText(DeviationMap& map, int x, int y, const std::string& s) {
    for (char ch : s) {
        for (const Glyph& g : kGlyphs) {
            if (g.c != ch)
                continue;
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 3; ++c) {
                    if (!(g.rows[r] >> (2 - c) & 1))
                        continue;
                    for (int dy = 0; dy < kGlyphScale; ++dy)
                        for (int dx = 0; dx < kGlyphScale; ++dx) {
                            const int px = x + c * kGlyphScale + dx, py = y + r * kGlyphScale + dy;
                            if (px < 0 || px >= map.width || py < 0 || py >= map.height)
                                continue;
                            std::uint8_t* p =
                                &map.rgb[(static_cast<size_t>(py) * map.width + px) * 3];
                            p[0] = p[1] = p[2] = 0;
                        }
                }
        }
        x += 4 * kGlyphScale;
    }
}

// No bounds check here: callers pass only coordinates inside the grid or the bar.
void Put(DeviationMap& map, int x, int y, DeviationRgb c) {
    std::uint8_t* p = &map.rgb[(static_cast<size_t>(y) * map.width + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

std::string Fixed(double v, int digits) {
    return FormatText("%.*f", digits, v);
}

struct PngErrorState {
    std::string message;
};

// libpng expects this error callback never to return. It stores the message in the state passed to
// png_create_write_struct, then jumps back to EncodePng's setjmp.
void PngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    if (state)
        state->message = message ? message : "PNG error";
    png_longjmp(png, 1);
}

// Warnings are dropped, so only errors reach the caller.
void PngWarning(png_structp, png_const_charp) {}

// The libpng calls; only plain locals here, since an error jumps back to the
// setjmp below.
bool EncodePng(png_structp png, png_infop info, std::FILE* out, const DeviationMap& map,
               png_text* texts) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(map.width),
                 static_cast<png_uint_32>(map.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The text entries point into map.text's strings, which are kept alive by the caller's map
    // until png_write_info has copied them.
    for (size_t i = 0; i < map.text.size(); ++i) {
        std::memset(&texts[i], 0, sizeof texts[i]);
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = const_cast<char*>(map.text[i].first.c_str());
        texts[i].text = const_cast<char*>(map.text[i].second.c_str());
        texts[i].text_length = map.text[i].second.size();
    }
    if (!map.text.empty())
        png_set_text(png, info, texts, static_cast<int>(map.text.size()));
    png_write_info(png, info);
    // Rows go out top to bottom, width times three bytes each, matching the 8-bit RGB header set
    // above.
    for (int y = 0; y < map.height; ++y)
        png_write_row(
            png, const_cast<png_bytep>(map.rgb.data() + static_cast<size_t>(y) * map.width * 3));
    png_write_end(png, info);
    return true;
}

} // namespace

DeviationMap MakeDeviationMap(const DeviationResult& result, const std::string& unit,
                              const std::string& jobName, const std::string& designName) {
    DeviationMap map;
    const GridFrame& f = result.frame;
    // An empty frame, or a deviation count that does not match it, yields a map with zero width
    // and height, which WriteDeviationMapPng rejects.
    if (f.Count() == 0 || result.deviation.size() != f.Count())
        return map;
    const double tol = result.tolerance;
    map.scale = DeviationScale(result.gouge.max, result.excess.max, tol);
    map.mapRows = f.pixelsY;
    map.width = std::max(f.pixelsX, kMinWidth);
    // The map's grid rows are followed by a 4-row gap, the 14-row bar and 16 label rows. A 100-row
    // grid gives 134 rows.
    map.height = f.pixelsY + kBarGap + kBarRows + kLabelRows;
    // Everything starts white (255 in all three bytes), which fills the gap, the label strip and
    // the margin to the right of a grid narrower than 240 pixels.
    map.rgb.assign(static_cast<size_t>(map.width) * map.height * 3, 255);
    for (int j = 0; j < f.pixelsY; ++j) {
        // Grid row 0 lies at the minimum Y: the map's last row.
        const int y = f.pixelsY - 1 - j;
        for (int i = 0; i < f.pixelsX; ++i)
            Put(map, i, y,
                DeviationColour(result.deviation[static_cast<size_t>(j) * f.pixelsX + i], tol,
                                map.scale));
    }
    // The bar runs from -scale on the left to +scale on the right.
    const int barTop = f.pixelsY + kBarGap;
    const int barWidth = map.width;
    for (int x = 0; x < barWidth; ++x) {
        // Each column is sampled at its centre. With a width of 240, column 0 shows about -0.996
        // of the scale and column 239 about +0.996, so the ends never quite reach the scale.
        const double v = ((x + 0.5) / barWidth * 2.0 - 1.0) * map.scale;
        for (int y = barTop; y < barTop + kBarRows; ++y)
            Put(map, x, y, DeviationColour(v, tol, map.scale));
    }
    // Ticks at the tolerance and at zero.
    for (double v : {-tol, 0.0, tol}) {
        // Inverse of the bar's mapping: zero lands at column 120 of 240. A tolerance at or beyond
        // the scale would land at or past the right edge, so the clamp pins it to the last column.
        const int x =
            std::clamp(static_cast<int>((v / map.scale + 1.0) * 0.5 * barWidth), 0, barWidth - 1);
        for (int y = barTop; y < barTop + kBarRows; ++y)
            Put(map, x, y, DeviationRgb{0, 0, 0});
    }
    // Small scales get four decimals, so that a scale such as 0.0125 does not print as 0.013.
    const int digits = map.scale < 0.1 ? 4 : 3;
    // Glyphs are 10 pixels tall, so starting 3 rows below the bar keeps them within the 16 label
    // rows.
    const int labelTop = barTop + kBarRows + 3;
    const std::string left = "-" + Fixed(map.scale, digits);
    const std::string right = "+" + Fixed(map.scale, digits) + " " + unit;
    DrawText(map, 1, labelTop, left);
    DrawText(map, barWidth / 2 - TextWidth("0") / 2, labelTop, "0");
    // The right label, which carries the unit, is right-aligned with a 1-pixel margin. The "0" is
    // centred under the zero tick.
    DrawText(map, barWidth - TextWidth(right) - 1, labelTop, right);

    // These pairs become the PNG's uncompressed text chunks, so a viewer can read the scale and
    // ranges without the report.
    map.text = {
        {"Title", "Deviation of the cut stock of " + jobName + " from " + designName},
        {"Software", "kerfo-sim"},
        {"Description",
         "Seen from above, +X to the right, +Y up, one pixel per grid cell: red where the job "
         "cut into the design (gouge), green within the tolerance, blue where material is left "
         "above it (excess); the deeper the colour, the larger the deviation. The bar below "
         "runs from a gouge of the scale (left) to an excess of the scale (right), ticks at "
         "minus the tolerance, zero and the tolerance."},
        {"Tolerance", Fixed(tol, 6) + " " + unit},
        {"Scale", Fixed(map.scale, 6) + " " + unit},
        {"Max gouge", Fixed(result.gouge.max, 6) + " " + unit},
        {"Max excess", Fixed(result.excess.max, 6) + " " + unit},
        {"X range", Fixed(f.xMin, 6) + " .. " + Fixed(f.xMax, 6) + " " + unit},
        {"Y range", Fixed(f.yMin, 6) + " .. " + Fixed(f.yMax, 6) + " " + unit},
    };
    return map;
}

bool WriteDeviationMapPng(std::FILE* out, const DeviationMap& map, std::string& error) {
    // The size check ensures every row written later has width times three bytes behind it.
    if (map.width <= 0 || map.height <= 0 ||
        map.rgb.size() != static_cast<size_t>(map.width) * map.height * 3) {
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
    // One spare entry keeps the array non-empty even when the map has no text.
    std::vector<png_text> texts(map.text.size() + 1);
    const bool ok = EncodePng(png, info, out, map, texts.data());
    // Freed on both the success and the error path. EncodePng's longjmp lands inside it, so
    // nothing here is skipped.
    png_destroy_write_struct(&png, &info);
    if (!ok)
        error = state.message.empty() ? "cannot write the PNG" : state.message;
    return ok;
}
