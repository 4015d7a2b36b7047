#include "sim/headless/FindingsReport.h"

#include <cmath>

#include "geometry/TextFormat.h"

namespace {

constexpr FindingKind kAllKinds[kFindingKinds] = {
    FindingKind::RapidIntoStock, FindingKind::PlungeTooFast, FindingKind::DeeperThanFlutes,
    FindingKind::CutWithNoFeed, FindingKind::ToolNotInCrib};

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

int CountOf(const std::vector<Finding>& findings, FindingKind kind) {
    int n = 0;
    for (const Finding& f : findings)
        n += f.kind == kind;
    return n;
}

} // namespace

double FindingAmount(const Finding& f) {
    switch (f.kind) {
    case FindingKind::RapidIntoStock:
    case FindingKind::CutWithNoFeed:
        return f.removedVolume;
    case FindingKind::PlungeTooFast:
        return f.surfaceZ - f.lowestZ;
    case FindingKind::DeeperThanFlutes:
        return f.aboveFlutes;
    case FindingKind::ToolNotInCrib:
        break;
    }
    return 0.0;
}

const char* FindingAmountName(FindingKind kind) {
    switch (kind) {
    case FindingKind::RapidIntoStock:
    case FindingKind::CutWithNoFeed:
        return "removed volume";
    case FindingKind::PlungeTooFast:
        return "depth into the stock";
    case FindingKind::DeeperThanFlutes:
        return "material above the flutes";
    case FindingKind::ToolNotInCrib:
        break;
    }
    return "none";
}

std::string FindingSummaryLine(const Finding& f, const std::string& unit) {
    const char* u = unit.c_str();
    std::string line =
        "  " + FindingMessage(f) + FormatText(" (interpreter line %d", f.firstInterpLine);
    if (f.lastInterpLine != f.firstInterpLine)
        line += FormatText("-%d", f.lastInterpLine);
    line += FormatText("), T%d at %s", f.tool, PointText(f.firstPosition).c_str());
    switch (f.kind) {
    case FindingKind::RapidIntoStock:
    case FindingKind::CutWithNoFeed:
        line += FormatText(": removed %.4f %s^3, %.4f %s deep", f.removedVolume, u,
                           f.surfaceZ - f.lowestZ, u);
        break;
    case FindingKind::PlungeTooFast:
        line += FormatText(": down at %.1f %s/min, plunge rate %.1f %s/min, %.4f %s into the stock",
                           f.downSpeed, u, f.plungeRate, u, f.surfaceZ - f.lowestZ, u);
        break;
    case FindingKind::DeeperThanFlutes:
        line += FormatText(": material %.4f %s above the flutes", f.aboveFlutes, u);
        break;
    case FindingKind::ToolNotInCrib:
        line += FormatText(": %d positions not cut", f.positions);
        break;
    }
    return line;
}

void PrintFindings(std::FILE* out, const std::vector<Finding>& findings, const std::string& unit) {
    std::fprintf(out, "Findings:\n");
    for (const Finding& f : findings)
        std::fprintf(out, "%s\n", FindingSummaryLine(f, unit).c_str());
    for (FindingKind kind : kAllKinds)
        std::fprintf(out, "  %s: %d\n", FindingKindName(kind), CountOf(findings, kind));
}

bool WriteFindingsJson(std::FILE* out, const FindingsContext& context,
                       const std::vector<Finding>& findings, std::string& error) {
    std::string text = "{\n";
    text += "  \"job\": " + JsonString(context.job) + ",\n";
    text += "  \"units\": " + JsonString(context.unit) + ",\n";
    text += "  \"gridStep\": " + Number(context.gridStep) + ",\n";
    text += "  \"findings\": [";
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        text += i == 0 ? "\n" : ",\n";
        text += FormatText("    {\"kind\": %d, \"name\": ", static_cast<int>(f.kind));
        text += JsonString(FindingKindName(f.kind));
        text +=
            FormatText(", \"firstLine\": %d, \"lastLine\": %d", f.firstFileLine, f.lastFileLine);
        text += FormatText(", \"firstInterpLine\": %d, \"lastInterpLine\": %d", f.firstInterpLine,
                           f.lastInterpLine);
        text += ", \"position\": " + JsonPoint(f.firstPosition);
        text += ", \"lastPosition\": " + JsonPoint(f.lastPosition);
        text += FormatText(", \"tool\": %d, \"positions\": %d", f.tool, f.positions);
        text += ", \"amount\": " + Number(FindingAmount(f));
        text += ", \"amountOf\": " + JsonString(FindingAmountName(f.kind));
        text += ", \"removedVolume\": " + Number(f.removedVolume);
        text += ", \"depth\": " + Number(f.surfaceZ - f.lowestZ);
        text += ", \"deepestCut\": " + Number(f.deepest);
        text += ", \"lowestZ\": " + Number(f.lowestZ);
        text += ", \"feed\": " + Number(f.feed);
        if (f.kind == FindingKind::PlungeTooFast)
            text += ", \"downSpeed\": " + Number(f.downSpeed) +
                    ", \"plungeRate\": " + Number(f.plungeRate);
        if (f.kind == FindingKind::DeeperThanFlutes)
            text += ", \"aboveFlutes\": " + Number(f.aboveFlutes);
        text += "}";
    }
    text += findings.empty() ? "],\n" : "\n  ],\n";
    text += "  \"counts\": {";
    for (int k = 0; k < kFindingKinds; ++k)
        text +=
            FormatText("%s\"%d\": %d", k == 0 ? "" : ", ", k + 1, CountOf(findings, kAllKinds[k]));
    text += "}\n}\n";
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
        error = "write failed";
        return false;
    }
    return true;
}

bool HasCrashFindings(const std::vector<Finding>& findings) {
    for (const Finding& f : findings)
        if (f.kind != FindingKind::ToolNotInCrib)
            return true;
    return false;
}
