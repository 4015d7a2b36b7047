// Capturing links and hand-made cutter solids for the engine's tests.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "engine/EngineLinks.h"
#include "engine/GridContext.h"
#include "geometry/3dObject.h"

// Keeps every status text, host log line and crib index in the order the engine sent them, and
// counts repaint requests, so a test can compare exactly what the operator was told; ShowStatus
// drops its second argument.
struct CapturingDialog : EngineDialogLink {
    std::vector<std::string> status, log;
    std::vector<int> cribIndex;
    int repaints = 0;
    void ShowStatus(const std::string& text, std::uint32_t) override { status.push_back(text); }
    void LogToHost(const std::string& text) override { log.push_back(text); }
    void SetCribIndex(int index) override { cribIndex.push_back(index); }
    void RequestRepaint() override { ++repaints; }
};

// SetTool counts the call and then hands on to EngineDisplayLink's own SetTool, so the base
// behaviour still happens; GetExtents returns whatever box the test put in extents.
struct CapturingDisplay : EngineDisplayLink {
    int repaints = 0, erasingRepaints = 0, setToolCalls = 0;
    GLBox extents;
    void SetTool(CToolClass& tool) override {
        ++setToolCalls;
        EngineDisplayLink::SetTool(tool);
    }
    void RequestRepaint(bool erase) override {
        ++repaints;
        // A bool adds 1 when the repaint asked to erase and 0 otherwise, so erasingRepaints is
        // never larger than repaints.
        erasingRepaints += erase;
    }
    GLBox GetExtents() const override { return extents; }
};

struct CapturingPlatform : EnginePlatformLink {
    std::vector<std::string> boxes;
    int warningBeeps = 0, defaultBeeps = 0;
    // Warning goes to warningBeeps, and every other kind is counted together in defaultBeeps.
    void Beep(BeepKind kind) override {
        (kind == BeepKind::Warning ? warningBeeps : defaultBeeps)++;
    }
    void MessageBox(const std::string& text) override { boxes.push_back(text); }
};

struct TestLinks {
    CapturingDialog dialog;
    CapturingDisplay display;
    CapturingPlatform platform;
    // The links point at this object's own members, so no EngineLinks made here may be used after
    // its TestLinks is gone; each call points at the same three captures.
    EngineLinks links() { return EngineLinks{&dialog, &display, &platform}; }
};

// The EGL context with one chosen step of the set-up failing. It says it
// renders in hardware (so that the automatic choice goes on to the steps
// after the renderer's), except with Software.
enum class FailStep { None, Config, Api, Create, Current, Software, Extensions, Framebuffer };
// Every step, in the order the set-up takes them.
inline const FailStep kEverySetupStep[] = {
    FailStep::Config,   FailStep::Api,        FailStep::Create,     FailStep::Current,
    FailStep::Software, FailStep::Extensions, FailStep::Framebuffer};
// Each override fails only for its own step and otherwise defers to GridContext. Because of the
// short-circuit in &&, a failing step never runs the base step at all, so the set-up stops exactly
// there.
struct FailingContext : GridContext {
    FailStep step;
    explicit FailingContext(FailStep s) : step(s) {}
    std::string Renderer() override {
        return step == FailStep::Software ? "llvmpipe (a test's)" : "Test hardware renderer";
    }
    unsigned int CreateDepthTarget(int x, int y, unsigned int& frame,
                                   unsigned int& depth) override {
        // The base target is still created, so frame and depth are filled in as usual; only the
        // status returned for the Framebuffer step is replaced.
        const unsigned int complete = GridContext::CreateDepthTarget(x, y, frame, depth);
        return step == FailStep::Framebuffer ? 0x8CD6u /* incomplete attachment */ : complete;
    }
    bool ChooseConfig() override { return step != FailStep::Config && GridContext::ChooseConfig(); }
    bool BindApi() override { return step != FailStep::Api && GridContext::BindApi(); }
    bool Create() override { return step != FailStep::Create && GridContext::Create(); }
    bool MakeCurrent() override { return step != FailStep::Current && GridContext::MakeCurrent(); }
    bool LoadExtensions() override {
        return step != FailStep::Extensions && GridContext::LoadExtensions();
    }
};

// A solid of revolution like the tool builder makes: a tip face at z = 0,
// rings of radius radiusAt(z) up to length, closed bands between them.
template <class F> C3dObject revolve(F radiusAt, double length, int rings, double tipRadius) {
    // Vertices go ring by ring, 40 to a ring: ring 0 is the tip at z = 0, and ring k sits at z =
    // length * k / rings and starts at vertex k * 40. For example, 20 rings give 21 rings and 840
    // vertices. The top ring gets no cap.
    C3dObject o;
    const int n = 40;
    auto ring = [&](double z, double r) {
        for (int j = 0; j < n; ++j) {
            // j runs over 0..39 in steps of pi/20, which is one full turn in 9-degree steps.
            const double a = j * 3.141592653589793 / 20;
            o.vertices.emplace_back(r * std::cos(a), r * std::sin(a), z, 0.0);
        }
    };
    ring(0.0, tipRadius);
    // A fan from vertex 0 closes the tip face with 38 triangles, from (0, 2, 1) to (0, 39, 38).
    for (int j = 1; j + 1 < n; ++j)
        o.triangleIndices.insert(o.triangleIndices.end(), {0, j + 1, j});
    for (int k = 1; k <= rings; ++k) {
        const double z = length * k / rings;
        ring(z, radiusAt(z));
        // a and b are the first vertices of the ring below and of this ring, and each segment
        // between them becomes two triangles.
        const int a = (k - 1) * n, b = k * n;
        for (int j = 0; j < n; ++j) {
            // Wrapping 39 back to 0 closes the band around the solid.
            const int j2 = (j + 1) % n;
            o.triangleIndices.insert(o.triangleIndices.end(),
                                     {a + j, b + j, a + j2, a + j2, b + j, b + j2});
        }
    }
    return o;
}

inline C3dObject endMill(double d, double length = 20.0) {
    // The radius is d / 2 at every height, and the tip face has the same radius, which gives a
    // flat-bottomed cylinder.
    return revolve([d](double) { return d / 2; }, length, 20, d / 2);
}
inline C3dObject vBit45(double d) {
    // The radius equals the height up to length d / 2, so the cone rises one for one; with d = 6
    // the rings run from z = 0.15, r = 0.15 up to z = 3, r = 3. The tip ring has radius 0, so all
    // its vertices meet at the origin.
    return revolve([d](double z) { return std::min(z, d / 2); }, d / 2, 20, 0.0);
}
inline C3dObject ballMill(double d) {
    const double r = d / 2;
    // Rings at angles, not heights, as a ball's corner is built.
    C3dObject o = revolve([](double) { return 0.0; }, 1.0, 1, 0.0);
    // The object that revolve returned is emptied, so only the rings built below remain in it.
    o.vertices.clear();
    o.triangleIndices.clear();
    const int n = 40, rings = 20;
    for (int k = 0; k <= rings; ++k) {
        // Each ring lies on a sphere of radius r centred at height r. alpha runs from 0.01 to
        // pi/2, so with d = 6 the lowest ring is about 0.03 wide at z of almost 0, and the last is
        // the equator at z = 3, w = 3.
        const double alpha = 0.01 + (3.141592653589793 / 2 - 0.01) * k / rings;
        const double z = r - r * std::cos(alpha), w = r * std::sin(alpha);
        for (int j = 0; j < n; ++j) {
            const double a = j * 3.141592653589793 / 20;
            o.vertices.emplace_back(w * std::cos(a), w * std::sin(a), z, 0.0);
        }
        // The first ring is closed by a fan like revolve's tip face and gets no band below it.
        if (k == 0) {
            for (int j = 1; j + 1 < n; ++j)
                o.triangleIndices.insert(o.triangleIndices.end(), {0, j + 1, j});
            continue;
        }
        const int a0 = (k - 1) * n, b0 = k * n;
        for (int j = 0; j < n; ++j) {
            const int j2 = (j + 1) % n;
            o.triangleIndices.insert(o.triangleIndices.end(),
                                     {a0 + j, b0 + j, a0 + j2, a0 + j2, b0 + j, b0 + j2});
        }
    }
    return o;
}
