/*
 * Triangulates one outline through GLU. Tessellate copies the points into the record store
 * (reversed when counter-clockwise), passes each record to GLU as a single contour with this
 * object as the polygon data, and clears all results if GLU reports an error. The free callbacks
 * only cast that data back and forward to the handlers. OnBegin resets the pending-vertex state
 * for each primitive. OnVertex turns triangles, strips and fans into plain index triples, and
 * OnCombine appends a record for each point GLU creates where edges cross.
 */
#include <GL/glew.h>
#include <GL/glu.h>

#include "OutlineTessellator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Sums the signs of the cross products at each corner. A counter-clockwise square gives +4 and so
// true. Collinear corners add nothing, and an empty outline gives 0 and so false.
bool IsCounterClockwise(const Polydata& outline) {
    const size_t n = outline.size();
    int turns = 0;
    for (size_t i = 0; i < n; ++i) {
        const GLPoint& p = outline[i];
        const GLPoint& q = outline[(i + 1) % n];
        const GLPoint& s = outline[(i + 2) % n];
        const double turn = (q.x() - p.x()) * (s.y() - q.y()) - (q.y() - p.y()) * (s.x() - q.x());
        if (turn > 0.0)
            ++turns;
        else if (turn < 0.0)
            --turns;
    }
    // Equal left and right counts, as in a figure eight, count as not counter-clockwise.
    return turns >= 1;
}

namespace {

void GLAPIENTRY beginCallback(GLenum type, void* self) {
    static_cast<OutlineTessellator*>(self)->OnBegin(type);
}
void GLAPIENTRY vertexCallback(void* record, void* self) {
    static_cast<OutlineTessellator*>(self)->OnVertex(
        static_cast<const OutlineTessellator::Record*>(record));
}
void GLAPIENTRY combineCallback(GLdouble coords[3], void* /*neighbours*/[4], GLfloat /*weights*/[4],
                                void** out, void* self) {
    *out = static_cast<OutlineTessellator*>(self)->OnCombine(coords);
}
void GLAPIENTRY errorCallback(GLenum error, void* self) {
    static_cast<OutlineTessellator*>(self)->OnError(error);
}

} // namespace

bool OutlineTessellator::Tessellate(const Polydata& outline) {
    store_.clear();
    triangles_.clear();
    error_ = 0;
    const size_t n = outline.size();
    if (n < 3)
        return false;
    for (const GLPoint& p : outline)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
            return false;

    const bool reverse = IsCounterClockwise(outline);
    for (size_t i = 0; i < n; ++i) {
        const GLPoint& p = outline[reverse ? n - 1 - i : i];
        // The index is the record's position in the store, not in the input outline, so OnVertex
        // can turn a record straight into a triangle index.
        store_.push_back(Record{p.x(), p.y(), p.z(), static_cast<double>(i)});
    }

    GLUtesselator* tess = gluNewTess();
    if (!tess) {
        store_.clear();
        return false;
    }
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(beginCallback));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(vertexCallback));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(combineCallback));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(errorCallback));
    gluTessBeginPolygon(tess, this);
    gluTessBeginContour(tess);
    for (size_t i = 0; i < n; ++i) {
        Record& r = store_[i];
        // GLU reads the coordinates from &r.x, so x, y and z must stay the first three members of
        // Record, in that order.
        gluTessVertex(tess, &r.x, &r);
    }
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);

    if (error_ != 0) {
        store_.clear();
        triangles_.clear();
        return false;
    }
    return true;
}

void OutlineTessellator::OnBegin(unsigned int type) {
    type_ = type;
    pendingCount_ = 0;
    oddStrip_ = false;
}

void OutlineTessellator::OnVertex(const Record* record) {
    const double index = record->index;
    // Rejects indices outside the store. A NaN index fails both comparisons and is rejected too.
    if (!(index >= 0.0 && index < static_cast<double>(store_.size())))
        return;
    const int i = static_cast<int>(index);
    // The first two vertices of every primitive are only buffered.
    if (pendingCount_ < 2) {
        pending_[pendingCount_++] = i;
        return;
    }
    switch (type_) {
    case GL_TRIANGLES:
        emit(pending_[0], pending_[1], i);
        pendingCount_ = 0;
        break;
    case GL_TRIANGLE_STRIP:
        // Every other strip triangle swaps its last two vertices to keep one winding: the strip
        // 0,1,2,3 gives (0,1,2) and then (1,3,2).
        if (oddStrip_)
            emit(pending_[0], i, pending_[1]);
        else
            emit(pending_[0], pending_[1], i);
        pending_[0] = pending_[1];
        pending_[1] = i;
        oddStrip_ = !oddStrip_;
        break;
    case GL_TRIANGLE_FAN:
        // The fan 0,1,2,3 gives (0,1,2) and then (0,2,3). The centre stays in slot 0.
        emit(pending_[0], pending_[1], i);
        pending_[1] = i;
        break;
    default:
        std::printf("Unknown tesselasion enum: %d\n", static_cast<int>(type_));
        break;
    }
}

OutlineTessellator::Record* OutlineTessellator::OnCombine(const double coords[3]) {
    // The new record's index continues after the outline's points, so the first combined point of
    // a 5-point outline gets index 5.
    store_.push_back(Record{coords[0], coords[1], coords[2], static_cast<double>(store_.size())});
    return &store_.back();
}

void OutlineTessellator::OnError(unsigned int error) {
    error_ = error;
}

void OutlineTessellator::emit(int a, int b, int c) {
    triangles_.push_back(a);
    triangles_.push_back(b);
    triangles_.push_back(c);
}
