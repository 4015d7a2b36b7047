/*
 * Formats the grouped findings of a simulated job, both as a text summary on a stream and as a
 * JSON report. PrintFindings lists each kind's worst groups up to kGroupsListed, then each tool's
 * cut-depth and plunge figures, then per-kind move counts and the findings too small for the grid.
 * WriteFindingsJson lists every group and tool in full and adds per-kind counts and totals. Its
 * context can append extra top-level members, such as the compare object. Both walk the kinds in
 * kAllKinds' order and index the per-kind arrays through Slot.
 */
#include "sim/headless/FindingsReport.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "geometry/TextFormat.h"

namespace {

// The fixed order in which kinds are printed and counted in both reports.
constexpr FindingKind kAllKinds[kFindingKinds] = {
    FindingKind::RapidIntoStock, FindingKind::PlungeTooFast, FindingKind::DeeperThanFlutes,
    FindingKind::CutWithNoFeed, FindingKind::ToolNotInCrib};

// The kind's value minus one: a kind numbered 1 uses slot 0 of groupCount, moveCount and
// belowGrid.
std::size_t Slot(FindingKind kind) {
    return static_cast<std::size_t>(static_cast<int>(kind) - 1);
}

std::string PointText(const GLPoint& p) {
    return FormatText("X%.4f Y%.4f Z%.4f", p.x(), p.y(), p.z());
}

// A JSON number; not a number or infinite (which JSON cannot hold) is null.
std::string Number(double v) {
    if (!std::isfinite(v))
        return "null";
    return FormatText("%.6g", v);
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20)
                out += FormatText("\\u%04x", c);
            else
                out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string JsonPoint(const GLPoint& p) {
    return "[" + Number(p.x()) + ", " + Number(p.y()) + ", " + Number(p.z()) + "]";
}

// Uses the context's tool-describing callback when one is set, and otherwise plain "T" and the
// number, e.g. "T5".
std::string ToolName(const FindingsContext& context, int tool) {
    return context.toolText ? context.toolText(tool) : FormatText("T%d", tool);
}

// The worst figure in words: "removed 1.2000 mm^3", "1.2000 mm deep", ...
std::string WorstText(const FindingGroup& g, const char* u) {
    switch (g.kind) {
    case FindingKind::RapidIntoStock:
    case FindingKind::CutWithNoFeed:
        return FormatText("removed %.4f %s^3", g.worst, u);
    case FindingKind::PlungeTooFast:
        return FormatText("%.4f %s into the stock", g.worst, u);
    case FindingKind::DeeperThanFlutes:
        return FormatText("material %.4f %s above the flutes", g.worst, u);
    case FindingKind::ToolNotInCrib:
        break;
    }
    return "";
}

} // namespace

std::string FindingGroupLine(const FindingGroup& g, const std::string& unit) {
    const char* u = unit.c_str();
    std::string line = "  " + std::string(FindingKindName(g.kind));
    if (g.kind == FindingKind::ToolNotInCrib)
        line += FormatText(" (T%d)", g.tool);
    // A single line number is printed alone, and a span as "first-last".
    if (g.firstFileLine == g.lastFileLine)
        line += FormatText(" at line %d (", g.firstFileLine);
    else
        line += FormatText(" at lines %d-%d (", g.firstFileLine, g.lastFileLine);
    // The move count is left out when the group is a single move.
    if (g.moves > 1)
        line += FormatText("%d moves, ", g.moves);
    if (g.firstInterpLine == g.lastInterpLine)
        line += FormatText("interpreter line %d)", g.firstInterpLine);
    else
        line += FormatText("interpreter lines %d-%d)", g.firstInterpLine, g.lastInterpLine);
    line += FormatText(", T%d", g.tool);
    switch (g.kind) {
    case FindingKind::RapidIntoStock:
    case FindingKind::CutWithNoFeed:
        line += ": worst " + WorstText(g, u) +
                FormatText(" at line %d, %s; %.4f %s^3 in all, %.4f %s deep", g.worstFileLine,
                           PointText(g.worstPosition).c_str(), g.removedVolume, u, g.deepest, u);
        break;
    case FindingKind::PlungeTooFast:
        line += ": worst " + WorstText(g, u) +
                FormatText(" at line %d, %s; down at up to %.1f %s/min, plunge rate %.1f %s/min",
                           g.worstFileLine, PointText(g.worstPosition).c_str(), g.downSpeed, u,
                           g.plungeRate, u);
        break;
    case FindingKind::DeeperThanFlutes:
        line += ": worst " + WorstText(g, u) +
                FormatText(" at line %d, %s; flutes %.4g %s", g.worstFileLine,
                           PointText(g.worstPosition).c_str(), g.fluteLength, u);
        break;
    case FindingKind::ToolNotInCrib:
        // A missing tool has no worst move, so the line gives the first position and how many
        // positions stayed uncut.
        line += FormatText(" at %s: %d positions not cut", PointText(g.firstPosition).c_str(),
                           g.positions);
        break;
    }
    return line;
}

// Example: "  T3: deepest cut 2.50 mm, flutes 12 mm; steepest plunge 600 mm/min, plunge rate 300
// mm/min". Either half is dropped when its flag is clear.
std::string ToolDriversLine(const ToolDrivers& t, const FindingsContext& context) {
    const char* u = context.unit.c_str();
    std::string line = "  " + ToolName(context, t.tool) + ":";
    if (t.flutes)
        line +=
            FormatText(" deepest cut %.2f %s, flutes %.4g %s", t.deepestCut, u, t.fluteLength, u);
    // The semicolon separates the two halves only when both are present.
    if (t.flutes && t.plunges)
        line += ";";
    if (t.plunges)
        line += FormatText(" steepest plunge %.0f %s/min, plunge rate %.4g %s/min",
                           t.steepestPlunge, u, t.plungeRate, u);
    return line;
}

void PrintFindings(std::FILE* out, const FindingGroups& groups, const FindingsContext& context) {
    std::fprintf(out, "Findings:\n");
    for (FindingKind kind : kAllKinds) {
        // Indices into groups.groups, worst first, so the top kGroupsListed entries printed are
        // the most severe.
        const std::vector<std::size_t> worst = groups.WorstFirst(kind);
        for (std::size_t i = 0; i < worst.size() && i < static_cast<std::size_t>(kGroupsListed);
             ++i)
            std::fprintf(out, "%s\n",
                         FindingGroupLine(groups.groups[worst[i]], context.unit).c_str());
        // The summary is capped while the JSON report is not, hence the pointer to the report for
        // the rest.
        if (worst.size() > static_cast<std::size_t>(kGroupsListed))
            std::fprintf(out, "  ... and %zu more %s groups (the report lists them all)\n",
                         worst.size() - kGroupsListed, FindingKindName(kind));
    }
    // Tools with neither figure are skipped, as in the JSON tools array.
    for (const ToolDrivers& t : groups.tools)
        if (t.flutes || t.plunges)
            std::fprintf(out, "%s\n", ToolDriversLine(t, context).c_str());
    int below = 0;
    // Two jobs in one pass: it prints each kind's move count and sums the below-grid findings for
    // the note that follows.
    for (FindingKind kind : kAllKinds) {
        const std::size_t k = Slot(kind);
        below += groups.belowGrid[k];
        std::fprintf(out, "  %s: %d\n", FindingKindName(kind), groups.moveCount[k]);
    }
    // The cell volume is derived from the same grid step, so the note's two limits agree with each
    // other.
    if (below > 0)
        std::fprintf(out,
                     "  Below the grid: %d findings too small for the depth grid to show (less "
                     "than one step of %.4g %s, or one cell of %.4g %s^3), not reported\n",
                     below, context.gridStep, context.unit.c_str(),
                     GridLimits::OfStep(context.gridStep).cellVolume, context.unit.c_str());
}

bool WriteFindingsJson(std::FILE* out, const FindingsContext& context, const FindingGroups& groups,
                       std::string& error) {
    std::string text = "{\n";
    text += "  \"job\": " + JsonString(context.job) + ",\n";
    text += "  \"units\": " + JsonString(context.unit) + ",\n";
    text += "  \"gridStep\": " + Number(context.gridStep) + ",\n";
    text += "  \"groups\": [";
    // Every group is listed here, unlike the capped summary. Commas go before each entry after the
    // first.
    for (std::size_t i = 0; i < groups.groups.size(); ++i) {
        const FindingGroup& g = groups.groups[i];
        text += i == 0 ? "\n" : ",\n";
        text += FormatText("    {\"kind\": %d, \"name\": ", static_cast<int>(g.kind));
        text += JsonString(FindingKindName(g.kind));
        text +=
            FormatText(", \"firstLine\": %d, \"lastLine\": %d", g.firstFileLine, g.lastFileLine);
        text += FormatText(", \"firstInterpLine\": %d, \"lastInterpLine\": %d", g.firstInterpLine,
                           g.lastInterpLine);
        text += ", \"position\": " + JsonPoint(g.firstPosition);
        text += ", \"lastPosition\": " + JsonPoint(g.lastPosition);
        text += FormatText(", \"tool\": %d, \"moves\": %d, \"positions\": %d", g.tool, g.moves,
                           g.positions);
        text += ", \"worst\": " + Number(g.worst);
        text += ", \"worstOf\": " + JsonString(FindingAmountName(g.kind));
        text += FormatText(", \"worstLine\": %d", g.worstFileLine);
        text += ", \"worstPosition\": " + JsonPoint(g.worstPosition);
        text += ", \"removedVolume\": " + Number(g.removedVolume);
        text += ", \"depth\": " + Number(g.deepest);
        // Speed and flute members appear only for the kinds that carry them.
        if (g.kind == FindingKind::PlungeTooFast)
            text += ", \"downSpeed\": " + Number(g.downSpeed) +
                    ", \"plungeRate\": " + Number(g.plungeRate);
        if (g.kind == FindingKind::DeeperThanFlutes)
            text += ", \"aboveFlutes\": " + Number(g.aboveFlutes) +
                    ", \"fluteLength\": " + Number(g.fluteLength);
        text += "}";
    }
    text += groups.groups.empty() ? "],\n" : "\n  ],\n";
    text += "  \"tools\": [";
    // Tracks whether any tool was written, because skipped tools make the index useless for
    // placing commas and for closing an empty array.
    bool first = true;
    for (const ToolDrivers& t : groups.tools) {
        if (!t.flutes && !t.plunges)
            continue;
        text += first ? "\n" : ",\n";
        first = false;
        text += FormatText("    {\"tool\": %d", t.tool);
        if (t.flutes)
            text += ", \"deepestCut\": " + Number(t.deepestCut) +
                    ", \"fluteLength\": " + Number(t.fluteLength);
        if (t.plunges)
            text += ", \"steepestPlunge\": " + Number(t.steepestPlunge) +
                    ", \"plungeRate\": " + Number(t.plungeRate);
        text += "}";
    }
    text += first ? "],\n" : "\n  ],\n";
    text += "  \"counts\": {";
    int totalGroups = 0, totalMoves = 0, totalBelow = 0;
    for (int k = 0; k < kFindingKinds; ++k) {
        const std::size_t s = static_cast<std::size_t>(k);
        // Keys are the slot number plus one ("1", "2", ...), with the kind's name inside each
        // entry.
        text += FormatText("%s\n    \"%d\": {\"name\": ", k == 0 ? "" : ",", k + 1) +
                JsonString(FindingKindName(kAllKinds[k])) +
                FormatText(", \"groups\": %d, \"moves\": %d, \"belowGrid\": %d}",
                           groups.groupCount[s], groups.moveCount[s], groups.belowGrid[s]);
        totalGroups += groups.groupCount[s];
        totalMoves += groups.moveCount[s];
        totalBelow += groups.belowGrid[s];
    }
    text += "\n  },\n";
    text += FormatText("  \"totals\": {\"groups\": %d, \"moves\": %d, \"belowGrid\": %d}",
                       totalGroups, totalMoves, totalBelow);
    // extraMembers is raw JSON spliced in after a comma. It must carry its own indentation and no
    // trailing comma, as CompareJsonMember's output does.
    if (!context.extraMembers.empty())
        text += ",\n" + context.extraMembers;
    text += "\n}\n";
    // The whole report is built first and written in one call. errno is cleared so a stale value
    // is not reported, and EIO stands in when fwrite fails without setting it.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
        error = std::string("cannot write the report: ") + std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

// True as soon as any group is of a kind other than ToolNotInCrib. A job whose only findings are
// missing tools returns false.
bool HasCrashFindings(const FindingGroups& groups) {
    for (const FindingGroup& g : groups.groups)
        if (g.kind != FindingKind::ToolNotInCrib)
            return true;
    return false;
}
