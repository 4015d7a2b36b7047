// Small DXF texts for the profile tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// One LWPOLYLINE vertex; bulge is the DXF group 42 value, the tangent of a quarter of the arc's
// sweep, and 0 means a straight segment.
struct DxfVertex {
    double x;
    double y;
    double bulge;
};

// One LWPOLYLINE entity (closed when flagged so).
inline std::string dxfPolyline(const std::vector<DxfVertex>& vs, bool closed = true) {
    std::ostringstream o;
    // Seventeen significant digits are enough for every double to read back as the same value.
    o.precision(17);
    // The test of oversized vertex counts looks for the literal group-90 text written here.
    o << "0\nLWPOLYLINE\n8\n0\n90\n" << vs.size() << "\n70\n" << (closed ? 1 : 0) << "\n";
    for (const auto& v : vs) {
        o << "10\n" << v.x << "\n20\n" << v.y << "\n";
        if (v.bulge != 0.0)
            o << "42\n" << v.bulge << "\n";
    }
    return o.str();
}

// The result has only an ENTITIES section, with no header, then EOF.
inline std::string dxfFile(const std::string& entities) {
    return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

inline std::string writeTemp(const std::string& name, const std::string& text) {
    std::string path = testing::TempDir() + name;
    // Binary mode keeps each "\n" as written on every platform; the same name overwrites the
    // earlier file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}
