/*
 * Turns the simulator's depth grid into a height field, compares it with the design model's
 * envelope on the same grid, and reports the result twice: as plain summary lines and as a
 * "compare" JSON object. CompareStockWithDesign runs first and fills a CompareRun. PrintCompare
 * and CompareJsonMember only read that run, so they must be called after it succeeds.
 */
#include "sim/headless/CompareReport.h"

#include <chrono>
#include <cmath>

#include "geometry/TextFormat.h"
#include "engine/compare/DesignEnvelope.h"
#include "engine/compare/DeviationText.h"

namespace {

// A JSON number; not a number or infinite (which JSON cannot hold) is null.
std::string Number(double v) {
    if (!std::isfinite(v))
        return "null";
    return FormatText("%.6g", v);
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += static_cast<char>('\\'), out += static_cast<char>(c);
        else if (c < 0x20)
            out += FormatText("\\u%04x", c);
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string JsonPoint(double x, double y, double z) {
    return "[" + Number(x) + ", " + Number(y) + ", " + Number(z) + "]";
}

// Emits two members, "max<name>" and "max<name>Position", each with a trailing comma, because more
// members always follow. The position is null when the side's maximum was never found.
std::string SideJson(const char* name, const DeviationSide& side) {
    std::string text = FormatText("    \"max%s\": ", name) + Number(side.max) + ",\n";
    text += FormatText("    \"max%sPosition\": ", name) +
            (side.found ? JsonPoint(side.x, side.y, side.z) : std::string("null")) + ",\n";
    return text;
}

} // namespace

// The frame is copied even when the grid has no data, so a caller still sees the grid's size. z
// stays empty when depth is null or the pixel count does not match the frame;
// CompareStockWithDesign reports that as an empty grid.
HeightField CutStockHeights(const DepthGrid& grid) {
    HeightField field;
    field.frame.pixelsX = grid.pixelsX;
    field.frame.pixelsY = grid.pixelsY;
    field.frame.xMin = grid.xMin;
    field.frame.xMax = grid.xMax;
    field.frame.yMin = grid.yMin;
    field.frame.yMax = grid.yMax;
    if (!grid.depth || grid.count != field.frame.Count())
        return field;
    field.z.resize(grid.count);
    for (std::size_t k = 0; k < grid.count; ++k)
        field.z[k] = static_cast<float>(2.0 * grid.halfRange * grid.depth[k] - grid.halfRange);
    return field;
}

// The inch floor is 0.05 mm converted to inches (about 0.00197). Metric with a 0.1 grid step gives
// 0.1; with a 0.02 step it gives 0.05.
double DefaultTolerance(double gridStep, bool metric) {
    const double fine = metric ? 0.05 : 0.05 / 25.4;
    return std::max(fine, gridStep);
}

bool CompareStockWithDesign(const DepthGrid& grid, double bottomZ, const DesignModel& model,
                            double tolerance, CompareRun& run, std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    // Clears the run first, so a failed comparison never leaves figures from an earlier run in the
    // caller's struct.
    run = CompareRun();
    const HeightField stock = CutStockHeights(grid);
    if (stock.z.empty()) {
        error = "the depth grid is empty";
        return false;
    }
    const HeightField design =
        RasteriseDesignEnvelope(model, stock.frame, bottomZ, &run.coveredPixels);
    // The envelope time is measured from the start, so it also covers CutStockHeights.
    run.envelopeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Zero covered pixels means no triangle of the model falls inside the stock's XY frame. The
    // message gives both ranges so the operator can see the offset or unit mismatch.
    if (run.coveredPixels == 0) {
        error = FormatText("the design model (X %.4g..%.4g, Y %.4g..%.4g) does not lie over the "
                           "stock (X %.4g..%.4g, Y %.4g..%.4g)",
                           model.min[0], model.max[0], model.min[1], model.max[1], grid.xMin,
                           grid.xMax, grid.yMin, grid.yMax);
        return false;
    }
    DeviationSettings settings;
    settings.tolerance = tolerance;
    settings.floorZ = bottomZ;
    if (!CompareSurfaces(stock, design, settings, run.result, error))
        return false;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

void PrintCompare(std::FILE* out, const CompareRun& run, const DesignModel& model,
                  const std::string& designName, const std::string& unit) {
    const std::size_t total = run.result.deviation.size();
    std::fprintf(out, "Design: %s, %zu triangles, covers %.1f%% of the stock\n", designName.c_str(),
                 model.triangles.size(),
                 total ? 100.0 * static_cast<double>(run.coveredPixels) / total : 0.0);
    std::fprintf(out, "Tolerance: %.4g %s\n", run.result.tolerance, unit.c_str());
    std::fprintf(out, "%s\n", DeviationSideLine("Gouge", run.result.gouge, unit).c_str());
    std::fprintf(out, "%s\n", DeviationSideLine("Excess", run.result.excess, unit).c_str());
    std::fprintf(out, "Compare time: %.3f s (design envelope %.3f s, deviation %.3f s)\n",
                 run.seconds, run.envelopeSeconds, run.result.seconds);
}

// Two-space indented, with no closing comma, so it can be spliced straight into the findings
// report as one of its extra members.
std::string CompareJsonMember(const CompareRun& run, const std::string& designName,
                              const std::string& unit) {
    const DeviationResult& r = run.result;
    std::string text = "  \"compare\": {\n";
    text += "    \"design\": " + JsonString(designName) + ",\n";
    text += "    \"units\": " + JsonString(unit) + ",\n";
    text += "    \"tolerance\": " + Number(r.tolerance) + ",\n";
    text += SideJson("Gouge", r.gouge);
    text += SideJson("Excess", r.excess);
    text += "    \"gougeArea\": " + Number(r.gouge.areaBeyond) + ",\n";
    text += "    \"excessArea\": " + Number(r.excess.areaBeyond) + ",\n";
    text += "    \"seconds\": " + Number(run.seconds) + ",\n";
    text += "    \"places\": [";
    for (std::size_t i = 0; i < r.places.size(); ++i) {
        const DeviationPlace& p = r.places[i];
        text += i == 0 ? "\n" : ",\n";
        text += "      {\"kind\": ";
        text += p.kind == DeviationKind::Gouge ? "\"gouge\"" : "\"excess\"";
        text += ", \"amount\": " + Number(p.amount);
        text += ", \"position\": " + JsonPoint(p.x, p.y, p.z);
        text += ", \"area\": " + Number(p.area) + "}";
    }
    // An empty places list closes on the same line as "[]", while a filled one closes on its own
    // indented line.
    text += r.places.empty() ? "]\n" : "\n    ]\n";
    text += "  }";
    return text;
}
