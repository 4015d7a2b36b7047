// kerfo_stl_preview STL PNG [yaw pitch]: draws a binary STL flat-shaded from
// above at an angle (or from below with a negative pitch) into an off-screen
// context and writes a greyscale PNG, to look at what kerfo-sim exported.
#include "../support/EglTestContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/headless/SafeOutput.h"
#include "sim/headless/HeightMapPng.h"

// Without yaw and pitch arguments, the view defaults to yaw -30 and pitch 50 degrees.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kerfo_stl_preview STL PNG [yaw pitch]\n");
        return 2;
    }
    const double yaw = argc > 3 ? std::atof(argv[3]) : -30.0;
    const double pitch = argc > 4 ? std::atof(argv[4]) : 50.0;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    // Binary STL layout: an 80-byte header, then the triangle count as a 4-byte integer at offset
    // 80.
    unsigned char head[84];
    if (std::fread(head, 1, 84, in) != 84) {
        std::fprintf(stderr, "%s: no STL header\n", argv[1]);
        return 1;
    }
    std::uint32_t count;
    std::memcpy(&count, head + 80, 4);
    // Twelve floats per triangle, the facet normal and then three vertices. Of each 50-byte
    // record, only the first 48 bytes are kept, which drops the 2-byte attribute.
    std::vector<float> tri(static_cast<size_t>(count) * 12);
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char rec[50];
        if (std::fread(rec, 1, 50, in) != 50) {
            std::fprintf(stderr, "%s: ends after %u of %u triangles\n", argv[1], i, count);
            return 1;
        }
        std::memcpy(&tri[static_cast<size_t>(i) * 12], rec, 48);
    }
    std::fclose(in);
    // The bounding box covers vertices 1 to 3 only, so the normals do not widen it.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (std::uint32_t i = 0; i < count; ++i)
        for (int v = 1; v < 4; ++v)
            for (int k = 0; k < 3; ++k) {
                const float c = tri[static_cast<size_t>(i) * 12 + v * 3 + k];
                lo[k] = std::min(lo[k], c);
                hi[k] = std::max(hi[k], c);
            }
    const int size = 800;
    EglTestContext gl(size, size * 3 / 4);
    if (!gl.ok()) {
        std::fprintf(stderr, "no off-screen context: %s\n", gl.error().c_str());
        return 1;
    }
    glClearColor(0.15f, 0.2f, 0.35f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // span is 0.65 of the largest extent, at least 1e-6 so a flat or empty model still gets a
    // projection. Widening x by 4/3 matches the 800 by 600 image, and the depth range of ±10 span
    // keeps the turned model unclipped.
    const double span = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 1e-6f}) * 0.65;
    glOrtho(-span * 4 / 3, span * 4 / 3, -span, span, -10 * span, 10 * span);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // These apply to vertices in reverse order: the box is centred on the origin, turned by yaw
    // about Z, then tilted by pitch about X.
    glRotated(-pitch, 1, 0, 0);
    glRotated(yaw, 0, 0, 1);
    glTranslated(-(lo[0] + hi[0]) / 2, -(lo[1] + hi[1]) / 2, -(lo[2] + hi[2]) / 2);
    // Light from above, front and left, in model coordinates.
    const double L[3] = {-0.4, -0.5, 0.77};
    glBegin(GL_TRIANGLES);
    for (std::uint32_t i = 0; i < count; ++i) {
        const float* t = &tri[static_cast<size_t>(i) * 12];
        // Flat shading uses the stored normal, clamped at zero. A normal of (0,0,1) gives shade
        // 0.77 and grey 0.25 + 0.7 × 0.77 ≈ 0.789.
        const double shade = std::max(0.0, t[0] * L[0] + t[1] * L[1] + t[2] * L[2]);
        const float g = static_cast<float>(0.25 + 0.7 * shade);
        glColor3f(g, g * 0.95f, g * 0.8f);
        for (int v = 1; v < 4; ++v)
            glVertex3f(t[v * 3], t[v * 3 + 1], t[v * 3 + 2]);
    }
    glEnd();
    glFinish();
    const std::vector<unsigned char> px = gl.readPixels();
    HeightMap image;
    image.width = gl.width();
    image.height = gl.height();
    image.values.resize(static_cast<size_t>(image.width) * image.height);
    // Each read row y is written to row height-1-y, which flips the image vertically.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = &px[(static_cast<size_t>(y) * image.width + x) * 4];
            // The luminance is multiplied by 257, which maps 0..255 onto 0..65535, so 255 becomes
            // 65535.
            const double lum = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
            image.values[static_cast<size_t>(image.height - 1 - y) * image.width + x] =
                static_cast<std::uint16_t>(lum * 257.0);
        }
    image.text = {{"Software", "kerfo_stl_preview"}};
    SafeOutput out;
    std::string error;
    // The chain stops at the first step that fails, and its message is printed.
    if (!out.Open(argv[2], error) || !WriteHeightMapPng(out.File(), image, error) ||
        !out.Commit(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%u triangles, x %.3f..%.3f y %.3f..%.3f z %.3f..%.3f\n", count, lo[0], hi[0],
                lo[1], hi[1], lo[2], hi[2]);
    return 0;
}
