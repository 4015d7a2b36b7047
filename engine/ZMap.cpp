/*
 * Keeps a depth grid of the stock seen along a view direction, held either in an OpenGL
 * framebuffer's depth buffer or in a CPU array, and lets block cells be sampled from its copy.
 * Init fits an orthographic box around the stock's bounds, sizes the grid and runs the OpenGL
 * set-up steps; any failed step sends an automatic choice to the CPU. After that the stock is
 * drawn in as the highest surface. A pass is BeginPass, then DrawCutter for each cutter placement,
 * FinishDrawing and EndPass. On OpenGL each drawn cutter grows a changed rectangle that ReadBack
 * copies into depthCopy. On the CPU the placements are queued and stamped into depthCopy at
 * EndPass.
 */
#include "engine/ZMap.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/3dObject.h"
#include "geometry/3dmath.h"
#include "geometry/TextFormat.h"

namespace {

// Turns p by the rotation that takes direction d onto (0, 0, -1): about their
// cross product by the angle between them; no turn when they are parallel.
GLPoint turnToViewAxis(const GLPoint& p, const GLPoint& d) {
    GLPoint dir = d;
    dir.normalize();
    const GLPoint ref(0.0, 0.0, -1.0, 0.0);
    GLPoint axis = cross(dir, ref);
    const double len = axis.length();
    if (len < 1e-7)
        return p;
    const double ux = axis.x() / len, uy = axis.y() / len, uz = axis.z() / len;
    // The cosine of the angle between dir and (0, 0, -1) is their dot product, -dir.z. Clamping
    // stops a rounding overshoot past 1 from turning acos into NaN.
    const double c = std::max(-1.0, std::min(1.0, -dir.z()));
    const double angle = std::acos(c);
    const double s = std::sin(angle), k = 1.0 - std::cos(angle);
    const double dotUP = ux * p.x() + uy * p.y() + uz * p.z();
    // Rodrigues: p cos + (u x p) sin + u (u . p)(1 - cos).
    const double cx = uy * p.z() - uz * p.y();
    const double cy = uz * p.x() - ux * p.z();
    const double cz = ux * p.y() - uy * p.x();
    const double co = std::cos(angle);
    // For d = (1, 0, 0) the axis is (0, 1, 0) and the angle pi/2, so p = (1, 0, 0) gives (0, 0,
    // -1): d lands on the view axis.
    return GLPoint(p.x() * co + cx * s + ux * dotUP * k, p.y() * co + cy * s + uy * dotUP * k,
                   p.z() * co + cz * s + uz * dotUP * k, p.a());
}

// The text with its %s, if any, replaced by the detail.
std::string withDetail(const char* text, const std::string& detail) {
    std::string t = text;
    // Only the first %s is replaced: withDetail("framebuffer incomplete: %s", "8cd6") gives
    // "framebuffer incomplete: 8cd6".
    const auto at = t.find("%s");
    if (at != std::string::npos)
        t.replace(at, 2, detail);
    return t;
}

} // namespace

ZMap::ZMap(const EngineLinks& links, std::unique_ptr<GridContext> context)
    : glContext(context ? std::move(context) : std::make_unique<GridContext>()), links_(links) {}

ZMap::~ZMap() {
    // GL objects can only be deleted while the context is current; if it cannot be made current
    // they are left, but the context is still released.
    if (hasContext()) {
        if (glContext->MakeCurrent()) {
            if (frameBuffer)
                glDeleteFramebuffers(1, &frameBuffer);
            if (depthBuffer)
                glDeleteRenderbuffers(1, &depthBuffer);
        }
        glContext->Release();
    }
}

void ZMap::status(const std::string& text) const {
    links_.Dialog().ShowStatus(text, kEngineStatusColour);
}

void ZMap::log(const std::string& text) const {
    links_.Dialog().LogToHost(text);
}

bool ZMap::Init(C3dObject* object, const GLPoint& direction, int cells) {
    gridCells = cells;
    // A depth range of plus or minus 100 job units about z = 0; Prime and primeCpu widen it to 200
    // when the turned box reaches past that.
    depthNear = depthFar = 100.0;
    frameBuffer = depthBuffer = 0;
    stockObject = object;
    viewDir = direction;
    depthCopy.clear();
    markAllChanged();
    // A fresh cache, so a cutter object from an earlier grid is never taken as already prepared.
    cutterCache = CutterCache();

    // The projected area: the object's bounds turned so that its direction
    // points along -Z.
    // Any coordinate is represented: the box starts from the first corner.
    boxMin = GLPoint(0.0, 0.0, 0.0, 0.0);
    boxMax = GLPoint(0.0, 0.0, 0.0, 0.0);
    if (object) {
        const double inf = std::numeric_limits<double>::infinity();
        // Starting from infinities lets the first corner set both bounds.
        boxMin = GLPoint(inf, inf, inf, 0.0);
        boxMax = GLPoint(-inf, -inf, -inf, 0.0);
        const GLBox& b = object->bounds;
        // Bits 0, 1 and 2 of corner pick max or min in x, y and z, so the loop visits all eight
        // box corners.
        for (int corner = 0; corner < 8; ++corner) {
            const GLPoint p((corner & 1) ? b.max.x() : b.min.x(),
                            (corner & 2) ? b.max.y() : b.min.y(),
                            (corner & 4) ? b.max.z() : b.min.z(), 0.0);
            const GLPoint t = turnToViewAxis(p, object->direction);
            boxMin = GLPoint(std::min(boxMin.x(), t.x()), std::min(boxMin.y(), t.y()),
                             std::min(boxMin.z(), t.z()), 0.0);
            boxMax = GLPoint(std::max(boxMax.x(), t.x()), std::max(boxMax.y(), t.y()),
                             std::max(boxMax.z(), t.z()), 0.0);
        }
    }
    // With no object the box stays at the origin, so width and height are 0.
    width = std::fabs(boxMax.x() - boxMin.x());
    height = std::fabs(boxMax.y() - boxMin.y());
    log(FormatText("Kerfo Width/Height X:%.4f Y:%.4f", width, height));
    applySize(ChooseGridSize(width, height, gridCells));

    // OpenGL until startCpu says otherwise; the CPU queue and cutter record from an earlier grid
    // are dropped.
    backend_ = DepthGridBackend::OpenGL;
    pending_.clear();
    cpuCutter_ = CpuCutter();
    if (pixelsX <= 0 || pixelsY <= 0)
        return false; // nothing to compute a grid over
    if (choice_ == DepthGridChoice::Cpu) {
        startCpu("as asked");
        return true;
    }
    // An earlier Init that fell back may have reset the context through dropOpenGL or startCpu.
    if (!glContext)
        glContext = std::make_unique<GridContext>();
    const bool automatic = choice_ == DepthGridChoice::Automatic;

    // The OpenGL set-up, step by step. A step that fails sends the grid to
    // the CPU when the pass was left to choose (no message box: there is
    // something to fall back on); when OpenGL was asked for, it tells the
    // operator and leaves no grid, never a grid that cannot cut.
    std::string detail;
    // The steps run in this order and stop at the first that fails. Besides its action, each
    // carries a reason used when the CPU takes over and texts for the message box, status line and
    // log used when it does not. An empty text is skipped, and detail fills any %s.
    const std::vector<GlSetupStep> steps = {
        {"config", [&] { return glContext->ChooseConfig(); }, "no OpenGL configuration",
         "ChoosePixelFormat Failed", true, "Failure in GL subsystem. Error #1",
         "GL Subsystem Error #1", BeepKind::Warning},
        {"api", [&] { return glContext->BindApi(); }, "no desktop OpenGL",
         "SetPixelFormat failed for subtraction", false, "Failure in GL subsystem. Error #1",
         "GL Subsystem Error #1", BeepKind::Warning},
        {"context", [&] { return glContext->Create(); }, "no OpenGL context", "", false,
         "Failure in GL subsystem. Context Failure.", "Failure in GL subsystem. Context Failure.",
         BeepKind::Warning},
        {"current", [&] { return glContext->MakeCurrent(); },
         "the OpenGL context cannot be made current", "", false,
         "Failure in GL subsystem. Error #4", "Failure in GL subsystem. Error #4",
         BeepKind::Warning},
        {"renderer",
         [&] {
             // Not a failure of OpenGL: a software rasteriser is slower than
             // the CPU pass, so only the automatic choice leaves it.
             detail = glContext->Renderer();
             // detail keeps the renderer's name for the "%s" of this step's fallback reason.
             if (automatic && IsSoftwareRenderer(detail))
                 return false;
             status(glContext->Version());
             return true;
         },
         "software renderer %s", "", false, "", "", BeepKind::Warning},
        {"extensions", [&] { return glContext->LoadExtensions(); }, "no framebuffer objects", "",
         false, "Failure in GL subsystem. Error #2", "Failure in GL subsystem. Error #2",
         BeepKind::Warning},
        {"framebuffer",
         [&] {
             // The context's largest framebuffer may make the grid coarser.
             fitFramebuffer();
             const unsigned int complete =
                 glContext->CreateDepthTarget(pixelsX, pixelsY, frameBuffer, depthBuffer);
             // The framebuffer status goes out in hex for the failure texts.
             detail = FormatText("%x", complete);
             return complete == GL_FRAMEBUFFER_COMPLETE;
         },
         "framebuffer incomplete: %s", "", false, "VBO subsystem Failure: Code: %s ", "VBO Failure",
         BeepKind::Default},
    };
    for (const GlSetupStep& step : steps) {
        detail.clear();
        if (step.run())
            continue;
        // The half-built context is torn down before either outcome, so later calls find no
        // context.
        dropOpenGL();
        if (automatic) {
            startCpu(withDetail(step.fallback, detail));
            return true;
        }
        reportFailure(step, detail);
        // A zero-sized grid makes StepX and StepY return 0 and ReadBack return at once.
        pixelsX = pixelsY = 0;
        return false;
    }
    // Set-up leaves the context current; it is released here because Prime makes it current again
    // itself.
    glContext->Release();
    // Draws the stock, seen along viewDir, into the cleared grid.
    Prime(nullptr, &viewDir, true);
    return true;
}

void ZMap::dropOpenGL() {
    if (glContext && glContext->Exists() && glContext->MakeCurrent()) {
        // The GL deletion calls are checked for null because they are loaded with the extensions,
        // and that step may have failed.
        if (frameBuffer && glDeleteFramebuffers)
            glDeleteFramebuffers(1, &frameBuffer);
        if (depthBuffer && glDeleteRenderbuffers)
            glDeleteRenderbuffers(1, &depthBuffer);
    }
    frameBuffer = depthBuffer = 0;
    if (glContext)
        glContext->Release();
    // No context left behind: priming and passes see that there is none.
    glContext.reset();
}

void ZMap::reportFailure(const GlSetupStep& step, const std::string& detail) {
    EnginePlatformLink& platform = links_.Platform();
    // Each text is shown only when not empty. A box may add a warning beep of its own, and the
    // step's beep always sounds.
    if (*step.box) {
        platform.MessageBox(step.box);
        if (step.boxBeeps)
            platform.Beep(BeepKind::Warning);
    }
    if (*step.status)
        status(withDetail(step.status, detail));
    if (*step.log)
        log(withDetail(step.log, detail));
    platform.Beep(step.beep);
}

void ZMap::applySize(const GridSize& size) {
    cellSize = size.cellSize;
    pixelsX = size.pixelsX;
    pixelsY = size.pixelsY;
    pixelEnlarged_ = size.enlarged;
    log(FormatText("Kerfo Context X:%d Y:%d", pixelsX, pixelsY));
}

void ZMap::fitFramebuffer() {
    // The context's largest framebuffer bounds the grid's sides.
    GLint renderbufferSide = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSide);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    int side = renderbufferSide;
    // The side is the smallest positive limit. With a renderbuffer limit of 16384 and viewport
    // limits of 16384 by 8192 it is 8192, so a 10000 by 6000 grid is sized again to fit.
    for (int v : {viewport[0], viewport[1]})
        if (v > 0 && (side <= 0 || v < side))
            side = v;
    if (side > 0 && (pixelsX > side || pixelsY > side)) {
        const bool enlarged = pixelEnlarged_;
        applySize(ChooseGridSize(width, height, gridCells, kGridPixelBound, side));
        // The grid stays marked enlarged if either sizing enlarged it.
        pixelEnlarged_ = pixelEnlarged_ || enlarged;
    }
}

double ZMap::StepX() const {
    return pixelsX > 0 ? width / pixelsX : 0.0;
}

double ZMap::StepY() const {
    return pixelsY > 0 ? height / pixelsY : 0.0;
}

void ZMap::applyProjection() const {
    glLoadIdentity();
    glViewport(0, 0, pixelsX, pixelsY);
    // With near 100 and far -100 the normalised depth is 0.01 z, so z = -100 maps to depth 0, z =
    // 0 to 0.5 and z = 100 to 1. Larger depth is higher material.
    glOrtho(boxMin.x(), boxMax.x(), boxMin.y(), boxMax.y(), depthNear, -depthFar);
}

void ZMap::Prime(C3dObject* object, const GLPoint* direction, bool clear) {
    if (!object)
        object = stockObject;
    // The object's direction is swapped for the given one while drawing; restore puts it back on
    // every exit below.
    GLPoint keptDirection;
    if (object) {
        keptDirection = object->direction;
        if (direction)
            object->direction = *direction;
    }
    auto restore = [&] {
        if (object)
            object->direction = keptDirection;
    };
    EnginePlatformLink& platform = links_.Platform();
    if (cpu()) {
        // The stock descriptor carries no triangles: priming is the clear.
        primeCpu(clear);
        restore();
        return;
    }
    if (!hasContext()) {
        status("Failure in GL subsystem. Error #3");
        platform.Beep(BeepKind::Warning);
        restore();
        return;
    }
    // Once widened, the range stays 200 until the next Init resets it.
    if (boxMin.z() < -100.0 || boxMax.z() > 100.0)
        depthNear = depthFar = 200.0;
    if (!glContext->MakeCurrent()) {
        status("Failure in GL subsystem. Error #4");
        platform.Beep(BeepKind::Warning);
        glContext->Release();
        restore();
        return;
    }
    if (frameBuffer == 0) {
        // The extension loader failed (reported then): nothing to draw into.
        glContext->Release();
        restore();
        return;
    }
    applyProjection();
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    // Depth 0.5 is z = 0, the same value the CPU grid starts from.
    glClearDepth(0.5);
    if (clear)
        glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    // GL_GREATER keeps the highest surface the stock draws at each pixel.
    glDepthFunc(GL_GREATER);
    if (object) {
        const double spin = object->spinAngle;
        // The stock is drawn with no spin, then its angle is put back.
        object->spinAngle = 0.0;
        glPushMatrix();
        object->DrawSolid(true);
        glPopMatrix();
        object->spinAngle = spin;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glContext->Release();
    restore();
    // The whole grid changed, so the next ReadBack reads all of it.
    markAllChanged();
}

void ZMap::BeginPass() {
    // DrawCutter draws nothing unless this pass got as far as setting it.
    passCurrent_ = false;
    if (cpu()) {
        pending_.clear();
        passCurrent_ = true;
        return;
    }
    if (!hasContext())
        return;
    if (!glContext->MakeCurrent()) {
        status("Failure in GL subsystem. Error #5");
        return;
    }
    if (frameBuffer == 0) {
        glContext->Release();
        return;
    }
    passCurrent_ = true;
    applyProjection();
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    // GL_LESS keeps the lower of the stock and the cutter, so each drawn cutter carves the top
    // down.
    glDepthFunc(GL_LESS);
}

void ZMap::prepareCutter(const C3dObject& object) {
    // The cache holds the cutter's triangles as a flat float array of three corners each. It is
    // keyed by source object, vertex and index counts, and direction.
    CutterCache& c = cutterCache;
    c.source = &object;
    c.vertexCount = object.vertices.size();
    c.indexCount = object.triangleIndices.size();
    c.direction = object.direction;
    c.corners.clear();
    // An upright cutter is only spun about the view axis: a triangle that
    // stands edge-on in the model stays edge-on on the grid and covers no
    // pixel, so it is left out.
    c.culled = object.direction == GLPoint(0.0, 0.0, -1.0, 0.0);

    const std::vector<GLPoint>& v = object.vertices;
    const std::vector<int>& idx = object.triangleIndices;
    auto add = [&](const GLPoint& p, const GLPoint& q, const GLPoint& r) {
        const float f[9] = {
            static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()),
            static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()),
            static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.z())};
        if (c.culled) {
            // This is twice the signed area of the triangle's x, y projection. Zero means it
            // projects to a line.
            const double area =
                (static_cast<double>(f[3]) - f[0]) * (static_cast<double>(f[7]) - f[1]) -
                (static_cast<double>(f[4]) - f[1]) * (static_cast<double>(f[6]) - f[0]);
            if (area == 0.0)
                return;
        }
        c.corners.insert(c.corners.end(), f, f + 9);
    };
    if (idx.empty()) {
        // Without indices the vertices are taken in threes; one or two left over are ignored.
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            add(v[i], v[i + 1], v[i + 2]);
    } else if (!v.empty()) {
        const long long last = static_cast<long long>(v.size()) - 1;
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            const int a = idx[i], b = idx[i + 1], d = idx[i + 2];
            // A triangle with any index outside the vertex list is skipped.
            if (a < 0 || b < 0 || d < 0 || a > last || b > last || d > last)
                continue;
            add(v[static_cast<size_t>(a)], v[static_cast<size_t>(b)], v[static_cast<size_t>(d)]);
        }
    }
    double reach = 0.0;
    for (const GLPoint& p : v) {
        // An upright cutter's footprint is bounded by its horizontal radius; otherwise the full
        // distance from the origin bounds any turn.
        const double r = c.culled ? std::hypot(p.x(), p.y()) : p.length();
        reach = std::max(reach, r);
    }
    c.reach = reach;
}

void ZMap::DrawCutter(C3dObject& object) {
    if (cpu() && passCurrent_) {
        CpuCutter& c = cpuCutter_;
        // The envelope is rebuilt only when the object or its counts change; each placement is
        // queued for EndPass.
        if (c.source != &object || c.vertexCount != object.vertices.size() ||
            c.indexCount != object.triangleIndices.size()) {
            c.source = &object;
            c.vertexCount = object.vertices.size();
            c.indexCount = object.triangleIndices.size();
            stamp_.SetCutter(CutterEnvelope::FromSolid(object));
        }
        pending_.push_back(object.position);
        return;
    }
    if (!hasContext() || !passCurrent_)
        return;
    if (tuning.cutterArray) {
        // Normalised first, so the comparison with the cached normalised direction matches.
        object.direction.normalize();
        const CutterCache& c = cutterCache;
        if (c.source != &object || c.vertexCount != object.vertices.size() ||
            c.indexCount != object.triangleIndices.size() || c.direction != object.direction)
            prepareCutter(object);
        glPushMatrix();
        object.ApplyPlacement();
        if (!c.corners.empty()) {
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, c.corners.data());
            // Each vertex takes three floats.
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(c.corners.size() / 3));
            glDisableClientState(GL_VERTEX_ARRAY);
        }
        glPopMatrix();
        growChanged(object.position.x(), object.position.y(), c.reach);
    } else {
        glPushMatrix();
        object.DrawSolid(true);
        glPopMatrix();
        double reach = 0.0;
        for (const GLPoint& p : object.vertices)
            reach = std::max(reach, p.length());
        growChanged(object.position.x(), object.position.y(), reach);
    }
}

void ZMap::FinishDrawing() {
    // Waits until the drawn cutters have reached the depth buffer.
    if (hasContext() && passCurrent_)
        glFinish();
}

void ZMap::EndPass() {
    passCurrent_ = false;
    if (cpu()) {
        // All queued placements are stamped at once into the CPU copy.
        stampPending();
        return;
    }
    if (glContext)
        glContext->Release();
}

void ZMap::markAllChanged() {
    changedAll_ = true;
    changedX0_ = changedY0_ = 0;
    // A rectangle with its ends before its starts means none yet.
    changedX1_ = changedY1_ = -1;
}

void ZMap::growChanged(double x, double y, double radius) {
    const double spanX = boxMax.x() - boxMin.x();
    const double spanY = boxMax.y() - boxMin.y();
    // A box with no extent, or no grid, cannot map positions to pixels, so the whole grid counts
    // as changed.
    if (!(spanX > 0.0) || !(spanY > 0.0) || pixelsX <= 0 || pixelsY <= 0) {
        changedAll_ = true;
        return;
    }
    // Pixels reached by the cutter's footprint, with two pixels to spare for
    // rounding at its rim.
    const double fx0 = (x - radius - boxMin.x()) / spanX * pixelsX - 2.0;
    const double fx1 = (x + radius - boxMin.x()) / spanX * pixelsX + 2.0;
    const double fy0 = (y - radius - boxMin.y()) / spanY * pixelsY - 2.0;
    const double fy1 = (y + radius - boxMin.y()) / spanY * pixelsY + 2.0;
    if (!std::isfinite(fx0) || !std::isfinite(fx1) || !std::isfinite(fy0) || !std::isfinite(fy1)) {
        changedAll_ = true;
        return;
    }
    // A footprint wholly off the grid changes nothing.
    if (fx1 < 0.0 || fy1 < 0.0 || fx0 >= pixelsX || fy0 >= pixelsY)
        return;
    const int x0 = static_cast<int>(std::max(0.0, std::floor(fx0)));
    const int x1 = static_cast<int>(std::min(pixelsX - 1.0, std::ceil(fx1)));
    const int y0 = static_cast<int>(std::max(0.0, std::floor(fy0)));
    const int y1 = static_cast<int>(std::min(pixelsY - 1.0, std::ceil(fy1)));
    // The first footprint sets the rectangle; later ones widen it to cover both.
    if (changedX1_ < changedX0_ || changedY1_ < changedY0_) {
        changedX0_ = x0, changedX1_ = x1, changedY0_ = y0, changedY1_ = y1;
    } else {
        changedX0_ = std::min(changedX0_, x0);
        changedX1_ = std::max(changedX1_, x1);
        changedY0_ = std::min(changedY0_, y0);
        changedY1_ = std::max(changedY1_, y1);
    }
}

void ZMap::ReadBack() {
    if (!hasContext() || frameBuffer == 0 || pixelsX <= 0 || pixelsY <= 0)
        return;
    const size_t total = static_cast<size_t>(pixelsX) * pixelsY;
    // A new or resized copy has nothing in it yet, so all of it is read.
    if (depthCopy.size() != total) {
        depthCopy.assign(total, 0.5f);
        changedAll_ = true;
    }
    if (glContext->MakeCurrent()) {
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
        if (changedAll_ || !tuning.partialReadBack) {
            glReadPixels(0, 0, pixelsX, pixelsY, GL_DEPTH_COMPONENT, GL_FLOAT, depthCopy.data());
        } else if (changedX1_ >= changedX0_ && changedY1_ >= changedY0_) {
            // Straight into its place in the full copy: the rest of the grid
            // has not changed since the last read.
            glPixelStorei(GL_PACK_ROW_LENGTH, pixelsX);
            glReadPixels(changedX0_, changedY0_, changedX1_ - changedX0_ + 1,
                         changedY1_ - changedY0_ + 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                         depthCopy.data() + static_cast<size_t>(changedY0_) * pixelsX + changedX0_);
            // Put back to 0 so later reads pack their rows tightly.
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The changed area is forgotten only after a read. If the context cannot be made current,
        // it is kept for the next call.
        changedAll_ = false;
        changedX0_ = changedY0_ = 0;
        changedX1_ = changedY1_ = -1;
    }
    glContext->Release();
}

bool ZMap::FillCell(int column, int row, BlockCell& cell, int resolution) const {
    if (depthCopy.empty())
        return false;
    DepthSamples grid;
    grid.depth = depthCopy.data();
    grid.pixelsX = pixelsX;
    grid.pixelsY = pixelsY;
    grid.width = width;
    grid.height = height;
    // The sample range is the current half depth range, 100 or 200.
    grid.halfRange = depthNear;
    return SampleCell(grid, column, row, PointsPerSideForResolution(resolution), cell);
}

void ZMap::startCpu(const std::string& why) {
    backend_ = DepthGridBackend::Cpu;
    glContext.reset();
    frameBuffer = depthBuffer = 0;
    log("Kerfo depth grid on the CPU (" + why + ")");
    // The copy starts at 0.5, the same cleared level as the framebuffer.
    depthCopy.assign(static_cast<size_t>(pixelsX) * static_cast<size_t>(pixelsY), 0.5f);
    Prime(nullptr, &viewDir, true);
}

void ZMap::primeCpu(bool clear) {
    if (boxMin.z() < -100.0 || boxMax.z() > 100.0)
        depthNear = depthFar = 200.0;
    if (clear) {
        std::fill(depthCopy.begin(), depthCopy.end(), 0.5f);
        // blockMax_ holds an upper bound of depth per block of columns per row, starting at the
        // cleared 0.5.
        blockMax_.assign(static_cast<size_t>(StampBlockColumns(pixelsX)) * pixelsY, 0.5f);
        ceiling_ = 0.0;
    }
}

StampGrid ZMap::CpuGrid() {
    StampGrid g;
    // An empty StampGrid when the copy is missing or does not match the grid's size.
    if (depthCopy.empty() ||
        depthCopy.size() != static_cast<size_t>(pixelsX) * static_cast<size_t>(pixelsY))
        return g;
    g.depth = depthCopy.data();
    g.pixelsX = pixelsX;
    g.pixelsY = pixelsY;
    g.xMin = boxMin.x();
    g.yMin = boxMin.y();
    g.xMax = boxMax.x();
    g.yMax = boxMax.y();
    g.halfRange = depthNear;
    g.ceiling = ceiling_;
    // Only the CPU pass writes the copy between primes, lowering it: the
    // bounds of its runs stay upper bounds.
    const size_t bounds = static_cast<size_t>(StampBlockColumns(pixelsX)) * pixelsY;
    // The block bounds are passed only on the CPU path and only when sized to this grid.
    if (cpu() && blockMax_.size() == bounds) {
        g.blockMax = blockMax_.data();
        g.blockOwner = g.depth;
        g.blockColumns = StampBlockColumns(pixelsX);
    }
    return g;
}

void ZMap::stampPending() {
    // With nothing queued, the pass's effects are cleared rather than left from an earlier pass.
    if (!pending_.empty())
        stamp_.Stamp(CpuGrid(), pending_.data(), pending_.size(), passEffects);
    else if (passEffects)
        passEffects->clear();
    pending_.clear();
}
