#include "ToolProfile.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>

#include <dxflib/dl_dxf.h>

#include "DXFReader.h"

std::string ToolProfilePath(const std::string& hostDir) {
    return hostDir + "/Plugins/KerfoSupport/tspin.dxf";
}

namespace {

// dxflib allocates storage from the counts a file claims (vertices of a
// polyline, knots of a spline, ...) before it sees a single vertex, so a few
// bytes could demand gigabytes. Integer groups 70-79 and 90-99 carry those
// counts; no tool profile needs one above this.
constexpr long long maxClaimedCount = 1 << 20;

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool plausibleCounts(const std::string& text) {
    std::istringstream in(text);
    std::string codeLine;
    std::string valueLine;
    while (std::getline(in, codeLine) && std::getline(in, valueLine)) {
        const std::string code = trimmed(codeLine);
        char* end = nullptr;
        const long c = std::strtol(code.c_str(), &end, 10);
        if (end == code.c_str())
            continue;
        if (!((c >= 70 && c <= 79) || (c >= 90 && c <= 99)))
            continue;
        const std::string value = trimmed(valueLine);
        const long long v = std::strtoll(value.c_str(), nullptr, 10);
        if (v > maxClaimedCount || v < -maxClaimedCount)
            return false;
    }
    return true;
}

} // namespace

void LoadToolProfile(C3dObject& obj, const std::string& path) {
    obj.ClearContours();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || size > maxToolProfileBytes)
        return;
    file.seekg(0, std::ios::beg);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    LoadToolProfileText(obj, text);
}

void LoadToolProfileText(C3dObject& obj, const std::string& text) {
    obj.ClearContours();
    if (text.size() > static_cast<size_t>(maxToolProfileBytes) || !plausibleCounts(text))
        return;

    // Read into a scratch object so that a file dxflib gives up on half way
    // leaves no partial profile behind.
    C3dObject scratch;
    try {
        std::istringstream stream(text);
        DL_Dxf dxf;
        CDXFReader reader(scratch);
        reader.maxPoints = maxToolProfilePoints;
        dxf.in(stream, &reader);
        if (reader.tooManyPoints)
            return;
    } catch (const std::exception&) {
        return;
    }
    obj.contours = std::move(scratch.contours);
}
