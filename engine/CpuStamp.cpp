#include "engine/CpuStamp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#if defined(__x86_64__)
// GCC 12's AVX-512 header starts some intrinsics from an undefined register
// and then warns about it; nothing of ours is uninitialised there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

namespace {

// The round cutter's footprint is a regular polygon with a corner on +X: by
// its symmetry one octant of side normals and one quadrant of corners tell
// all of it.
static_assert(kRoundCutterSides % 8 == 0, "the footprint tables need a polygon of 8k sides");
constexpr int kOctantNormals = kRoundCutterSides / 8;
constexpr int kQuadrantCorners = kRoundCutterSides / 4 + 1;
// Rows per band: the unit of work a thread takes. Fixed, so that the split
// does not depend on the number of threads.
constexpr int kBandRows = 16;
// Removed depth is summed in fixed point (units of 2^-40 of the depth range)
// so that the sum is exact and the same in any order.
constexpr double kVolumeScale = 1099511627776.0; // 2^40
// Below this many pixel visits a tick is stamped on the calling thread only:
// waking the others would cost more than it saves.
constexpr double kParallelPixels = 20000.0;
// Pieces up to which a convex envelope is worked out line by line.
constexpr int kMaxLines = 4;
// Steps of the height table over the cutter's reach: a 3 mm radius gets one
// every 0.0007 mm, far finer than any grid.
constexpr int kTableSteps = 4096;

// The envelope as the inner loop reads it: straight pieces between corners,
// found through a table of buckets over the radius.
struct Profile {
    std::vector<double> start;  // radius where piece k starts
    std::vector<double> height; // height at its start
    std::vector<double> slope;  // rise per unit of radius
    std::vector<int> bucket;    // first piece that can hold a radius in the bucket
    double bucketScale = 0.0;   // buckets per unit of radius
    // The heights sampled finer than any grid (kTableSteps steps over the
    // reach, one extra entry), read with straight-line interpolation by the
    // inner loop.
    std::vector<float> table;
    float tableScale = 0.0f;
    double reach = 0.0;
    double flatRadius = 0.0; // the underside is flat at height 0 out to here
    int sides = 0;
    // The polygon's side normals in the first octant, and 1 / cos(pi / sides).
    double normalX[kOctantNormals] = {}, normalY[kOctantNormals] = {};
    double polygonScale = 1.0;
    float normalXf[kOctantNormals] = {}, normalYf[kOctantNormals] = {};
    // The polygon's corners from +X to +Y (sine and cosine of k 2 pi / sides).
    double cornerSin[kQuadrantCorners] = {}, cornerCos[kQuadrantCorners] = {};
    // A convex envelope of few pieces (end mill, V-bit) is the highest of its
    // pieces' lines, height = slope r + offset: no table to look up.
    int lines = 0;
    float lineSlope[kMaxLines] = {}, lineOffset[kMaxLines] = {};

    void Build(const CutterEnvelope& e) {
        *this = Profile();
        const std::vector<CutterEnvelope::Point>& p = e.Points();
        if (p.empty())
            return;
        reach = e.Reach();
        sides = e.PolygonSides() == kRoundCutterSides ? kRoundCutterSides : 0;
        if (sides) {
            const double step = 2.0 * geomPi / sides;
            for (int k = 0; k < kOctantNormals; ++k) {
                normalX[k] = std::cos((k + 0.5) * step);
                normalY[k] = std::sin((k + 0.5) * step);
            }
            polygonScale = 1.0 / std::cos(step / 2.0);
        }
        flatRadius = 0.0;
        for (size_t k = 1; k < p.size() && p[k].height == p[0].height; ++k)
            flatRadius = p[k].radius;
        for (size_t k = 0; k + 1 < p.size(); ++k) {
            if (!(p[k + 1].radius > p[k].radius))
                continue; // a wall: the piece below already ends at its foot
            start.push_back(p[k].radius);
            height.push_back(p[k].height);
            slope.push_back((p[k + 1].height - p[k].height) / (p[k + 1].radius - p[k].radius));
        }
        if (start.empty()) {
            start.push_back(0.0);
            height.push_back(p[0].height);
            slope.push_back(0.0);
        }
        const int buckets = 1024;
        bucketScale = reach > 0.0 ? buckets / reach : 0.0;
        bucket.assign(buckets + 2, 0);
        size_t k = 0;
        for (int b = 0; b < buckets + 2; ++b) {
            const double r = b / bucketScale;
            while (k + 1 < start.size() && start[k + 1] <= r)
                ++k;
            bucket[static_cast<size_t>(b)] = static_cast<int>(k);
        }
        table.assign(kTableSteps + 2, 0.0f);
        tableScale = static_cast<float>(kTableSteps / reach);
        for (int i = 0; i <= kTableSteps; ++i)
            table[static_cast<size_t>(i)] =
                static_cast<float>(HeightAt(std::min(reach, i * reach / kTableSteps)));
        table[kTableSteps + 1] = table[kTableSteps];
        for (int k = 0; k < kOctantNormals; ++k) {
            normalXf[k] = static_cast<float>(normalX[k]);
            normalYf[k] = static_cast<float>(normalY[k]);
        }
        constexpr int kHalfSides = kRoundCutterSides / 2;
        for (int k = 0; k < kQuadrantCorners; ++k) {
            cornerSin[k] = std::sin(k * geomPi / kHalfSides);
            cornerCos[k] = std::cos(k * geomPi / kHalfSides);
        }
        cornerSin[kQuadrantCorners - 1] = 1.0;
        cornerCos[kQuadrantCorners - 1] = 0.0;
        bool convex = start.size() <= static_cast<size_t>(kMaxLines);
        for (size_t k = 1; k < start.size() && convex; ++k)
            convex = slope[k] >= slope[k - 1];
        lines = 0;
        if (convex) {
            for (size_t k = 0; k < start.size(); ++k) {
                lineSlope[k] = static_cast<float>(slope[k]);
                lineOffset[k] = static_cast<float>(height[k] - start[k] * slope[k]);
            }
            lines = static_cast<int>(start.size());
        }
    }

    // Half the width of the footprint of radius radius on a row ady from the
    // axis: the polygon's or the circle's; negative when the row misses it.
    double HalfWidth(double radius, double ady) const {
        if (!(ady <= radius))
            return -1.0;
        if (!sides)
            return std::sqrt(radius * radius - ady * ady);
        const double t = ady / radius;
        int k = 0;
        while (k < kQuadrantCorners - 2 && t > cornerSin[k + 1])
            ++k;
        const double rise = cornerSin[k + 1] - cornerSin[k];
        return radius *
               (cornerCos[k] + (t - cornerSin[k]) * (cornerCos[k + 1] - cornerCos[k]) / rise);
    }

    // The widest footprint radius whose underside is below height h above the
    // tip (a little more, never less).
    double ReachBelow(double h) const {
        for (size_t k = 0; k < start.size(); ++k) {
            const double end = k + 1 < start.size() ? start[k + 1] : reach;
            const double top = height[k] + (end - start[k]) * slope[k];
            if (top >= h) {
                if (slope[k] <= 0.0)
                    return end;
                return std::min(end, start[k] + (h - height[k]) / slope[k] * (1.0 + 1e-9) + 1e-9);
            }
        }
        return reach;
    }

    // Height above the tip at footprint radius r (r within the reach).
    double HeightAt(double r) const {
        size_t k = static_cast<size_t>(bucket[static_cast<size_t>(r * bucketScale)]);
        while (k + 1 < start.size() && start[k + 1] < r)
            ++k;
        return height[k] + (r - start[k]) * slope[k];
    }
};

// One row's run of pixels under the cutter, in the single-precision form that
// both the plain and the reporting loop compute, so that they write the same
// depths.
struct Span {
    float dx0;   // offset of the first pixel's centre from the axis, along X
    float step;  // pixel width
    float ady;   // |offset| along Y
    float reach; // footprint radius that can cut
    float tip;   // depth of the tip
    float inv2R; // depth per unit of height
    const Profile* prof;
};

// Footprint radius of the span's pixel at dx from the axis: the polygon's own
// measure (the largest projection onto a side normal, over the side's
// distance), or the distance for a round footprint. The one footprint measure
// of the stamp; the vector kernels repeat its operations lane by lane.
inline float spanRadius(const Span& s, const Profile& p, float dx) {
    const float ax = std::fabs(dx);
    if (!p.sides)
        return std::sqrt(ax * ax + s.ady * s.ady);
    const float hi = std::max(ax, s.ady), lo = std::min(ax, s.ady);
    float best = hi * p.normalXf[0] + lo * p.normalYf[0];
    for (int k = 1; k < kOctantNormals; ++k)
        best = std::max(best, hi * p.normalXf[k] + lo * p.normalYf[k]);
    return best * static_cast<float>(p.polygonScale);
}

// Depth of the cutter's underside at footprint radius r (within the reach).
inline float spanDepth(const Span& s, const Profile& p, float r) {
    if (p.lines) {
        float h = r * p.lineSlope[0] + p.lineOffset[0];
        for (int k = 1; k < p.lines; ++k)
            h = std::max(h, r * p.lineSlope[k] + p.lineOffset[k]);
        return s.tip + h * s.inv2R;
    }
    const float t = std::min(r * p.tableScale, static_cast<float>(kTableSteps));
    const int i = static_cast<int>(t);
    const float f = t - static_cast<float>(i);
    const float a = p.table[static_cast<size_t>(i)];
    const float b = p.table[static_cast<size_t>(i) + 1];
    return s.tip + (a + f * (b - a)) * s.inv2R;
}

// Lowers count pixels from row, one at a time.
void lowerSpanPlain(float* row, int first, int count, const Span& s) {
    const Profile& p = *s.prof;
    for (int k = first; k < count; ++k) {
        const float dx = s.dx0 + static_cast<float>(k) * s.step;
        const float r = spanRadius(s, p, dx);
        const float d = spanDepth(s, p, r <= s.reach ? r : 0.0f);
        const float old = row[k];
        row[k] = (r <= s.reach && d >= 0.0f && d < old) ? d : old;
    }
}

#if defined(__x86_64__)
// The same eight pixels at a time, with the same operations in the same
// order (so the same roundings) as the plain loop.
__attribute__((target("avx2"))) void lowerSpanAvx2(float* row, int count, const Span& s) {
    const Profile& p = *s.prof;
    const __m256 step = _mm256_set1_ps(s.step);
    const __m256 dx0 = _mm256_set1_ps(s.dx0);
    const __m256 ady = _mm256_set1_ps(s.ady);
    const __m256 reach = _mm256_set1_ps(s.reach);
    const __m256 tip = _mm256_set1_ps(s.tip);
    const __m256 inv2R = _mm256_set1_ps(s.inv2R);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 tableScale = _mm256_set1_ps(p.tableScale);
    const __m256 tableEnd = _mm256_set1_ps(static_cast<float>(kTableSteps));
    const __m256 polygonScale = _mm256_set1_ps(static_cast<float>(p.polygonScale));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const float* table = p.table.data();
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256 kk = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(k), lanes));
        const __m256 dx = _mm256_add_ps(dx0, _mm256_mul_ps(kk, step));
        const __m256 ax = _mm256_and_ps(dx, absMask);
        __m256 r;
        if (!p.sides) {
            r = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(ax, ax), _mm256_mul_ps(ady, ady)));
        } else {
            const __m256 hi = _mm256_max_ps(ax, ady), lo = _mm256_min_ps(ax, ady);
            __m256 best = _mm256_add_ps(_mm256_mul_ps(hi, _mm256_set1_ps(p.normalXf[0])),
                                        _mm256_mul_ps(lo, _mm256_set1_ps(p.normalYf[0])));
            for (int n = 1; n < kOctantNormals; ++n)
                best = _mm256_max_ps(
                    best, _mm256_add_ps(_mm256_mul_ps(hi, _mm256_set1_ps(p.normalXf[n])),
                                        _mm256_mul_ps(lo, _mm256_set1_ps(p.normalYf[n]))));
            r = _mm256_mul_ps(best, polygonScale);
        }
        const __m256 inside = _mm256_cmp_ps(r, reach, _CMP_LE_OQ);
        const __m256 rr = _mm256_and_ps(r, inside);
        __m256 h;
        if (p.lines) {
            h = _mm256_add_ps(_mm256_mul_ps(rr, _mm256_set1_ps(p.lineSlope[0])),
                              _mm256_set1_ps(p.lineOffset[0]));
            for (int n = 1; n < p.lines; ++n)
                h = _mm256_max_ps(h,
                                  _mm256_add_ps(_mm256_mul_ps(rr, _mm256_set1_ps(p.lineSlope[n])),
                                                _mm256_set1_ps(p.lineOffset[n])));
        } else {
            const __m256 t = _mm256_min_ps(_mm256_mul_ps(rr, tableScale), tableEnd);
            const __m256i i = _mm256_cvttps_epi32(t);
            const __m256 f = _mm256_sub_ps(t, _mm256_cvtepi32_ps(i));
            const __m256 a = _mm256_i32gather_ps(table, i, 4);
            const __m256 b = _mm256_i32gather_ps(table, _mm256_add_epi32(i, one), 4);
            h = _mm256_add_ps(a, _mm256_mul_ps(f, _mm256_sub_ps(b, a)));
        }
        const __m256 d = _mm256_add_ps(tip, _mm256_mul_ps(h, inv2R));
        const __m256 old = _mm256_loadu_ps(row + k);
        const __m256 write =
            _mm256_and_ps(inside, _mm256_and_ps(_mm256_cmp_ps(d, zero, _CMP_GE_OQ),
                                                _mm256_cmp_ps(d, old, _CMP_LT_OQ)));
        _mm256_storeu_ps(row + k, _mm256_blendv_ps(old, d, write));
    }
    lowerSpanPlain(row, k, count, s);
}

// Sixteen pixels at a time, the last ones of the span under a mask.
__attribute__((target("avx512f"))) void lowerSpanAvx512(float* row, int count, const Span& s) {
    const Profile& p = *s.prof;
    const __m512 step = _mm512_set1_ps(s.step);
    const __m512 dx0 = _mm512_set1_ps(s.dx0);
    const __m512 ady = _mm512_set1_ps(s.ady);
    const __m512 reach = _mm512_set1_ps(s.reach);
    const __m512 tip = _mm512_set1_ps(s.tip);
    const __m512 inv2R = _mm512_set1_ps(s.inv2R);
    const __m512 zero = _mm512_setzero_ps();
    const __m512 tableScale = _mm512_set1_ps(p.tableScale);
    const __m512 tableEnd = _mm512_set1_ps(static_cast<float>(kTableSteps));
    const __m512 polygonScale = _mm512_set1_ps(static_cast<float>(p.polygonScale));
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const float* table = p.table.data();
    for (int k = 0; k < count; k += 16) {
        const int left = count - k;
        const __mmask16 live =
            left >= 16 ? static_cast<__mmask16>(0xffff) : static_cast<__mmask16>((1u << left) - 1u);
        const __m512 kk = _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(k), lanes));
        const __m512 dx = _mm512_add_ps(dx0, _mm512_mul_ps(kk, step));
        const __m512 ax = _mm512_abs_ps(dx);
        __m512 r;
        if (!p.sides) {
            r = _mm512_sqrt_ps(_mm512_add_ps(_mm512_mul_ps(ax, ax), _mm512_mul_ps(ady, ady)));
        } else {
            const __m512 hi = _mm512_max_ps(ax, ady), lo = _mm512_min_ps(ax, ady);
            __m512 best = _mm512_add_ps(_mm512_mul_ps(hi, _mm512_set1_ps(p.normalXf[0])),
                                        _mm512_mul_ps(lo, _mm512_set1_ps(p.normalYf[0])));
            for (int n = 1; n < kOctantNormals; ++n)
                best = _mm512_max_ps(
                    best, _mm512_add_ps(_mm512_mul_ps(hi, _mm512_set1_ps(p.normalXf[n])),
                                        _mm512_mul_ps(lo, _mm512_set1_ps(p.normalYf[n]))));
            r = _mm512_mul_ps(best, polygonScale);
        }
        const __mmask16 inside = _mm512_cmp_ps_mask(r, reach, _CMP_LE_OQ) & live;
        const __m512 rr = _mm512_maskz_mov_ps(inside, r);
        __m512 h;
        if (p.lines) {
            h = _mm512_add_ps(_mm512_mul_ps(rr, _mm512_set1_ps(p.lineSlope[0])),
                              _mm512_set1_ps(p.lineOffset[0]));
            for (int n = 1; n < p.lines; ++n)
                h = _mm512_max_ps(h,
                                  _mm512_add_ps(_mm512_mul_ps(rr, _mm512_set1_ps(p.lineSlope[n])),
                                                _mm512_set1_ps(p.lineOffset[n])));
        } else {
            const __m512 t = _mm512_min_ps(_mm512_mul_ps(rr, tableScale), tableEnd);
            const __m512i i = _mm512_cvttps_epi32(t);
            const __m512 f = _mm512_sub_ps(t, _mm512_cvtepi32_ps(i));
            const __m512 a = _mm512_i32gather_ps(i, table, 4);
            const __m512 b = _mm512_i32gather_ps(_mm512_add_epi32(i, one), table, 4);
            h = _mm512_add_ps(a, _mm512_mul_ps(f, _mm512_sub_ps(b, a)));
        }
        const __m512 d = _mm512_add_ps(tip, _mm512_mul_ps(h, inv2R));
        const __m512 old = _mm512_maskz_loadu_ps(live, row + k);
        const __mmask16 write = inside & _mm512_cmp_ps_mask(d, zero, _CMP_GE_OQ) &
                                _mm512_cmp_ps_mask(d, old, _CMP_LT_OQ);
        _mm512_mask_storeu_ps(row + k, write, d);
    }
}

const bool g_haveAvx512 = __builtin_cpu_supports("avx512f");
#pragma GCC diagnostic pop
const bool g_haveAvx2 = __builtin_cpu_supports("avx2");
#endif

// Lowers count pixels from row with the chosen kernel (one the processor can
// run: SetKernel sees to it).
void lowerSpan(float* row, int count, const Span& s, SpanKernel kernel) {
#if defined(__x86_64__)
    if (kernel == SpanKernel::Avx512) {
        lowerSpanAvx512(row, count, s);
        return;
    }
    if (kernel == SpanKernel::Avx2) {
        lowerSpanAvx2(row, count, s);
        return;
    }
#endif
    lowerSpanPlain(row, 0, count, s);
}

// The same with the figures of the position.
void lowerSpanReporting(float* row, int count, const Span& s, std::int64_t* removed, float* deepest,
                        float* highest) {
    const Profile& p = *s.prof;
    for (int k = 0; k < count; ++k) {
        const float dx = s.dx0 + static_cast<float>(k) * s.step;
        const float r = spanRadius(s, p, dx);
        if (!(r <= s.reach))
            continue;
        const float d = spanDepth(s, p, r);
        const float old = row[k];
        *highest = std::max(*highest, old);
        if (d >= 0.0f && d < old) {
            const double cut = static_cast<double>(old) - d;
            *removed += static_cast<std::int64_t>(cut * kVolumeScale + 0.5);
            *deepest = std::max(*deepest, static_cast<float>(cut));
            row[k] = d;
        }
    }
}

// Per-position figures of one thread, summed and maximised afterwards.
struct EffectSums {
    std::vector<std::int64_t> removed;
    std::vector<float> deepest;
    std::vector<float> highest;
    void Reset(size_t count) {
        removed.assign(count, 0);
        deepest.assign(count, 0.0f);
        highest.assign(count, -1.0f);
    }
};

} // namespace

bool CanRunSpanKernel(SpanKernel kernel) {
    switch (kernel) {
    case SpanKernel::Plain:
        return true;
#if defined(__x86_64__)
    case SpanKernel::Avx2:
        return g_haveAvx2;
    case SpanKernel::Avx512:
        return g_haveAvx512;
#else
    default:
        return false;
#endif
    }
    return false;
}

SpanKernel BestSpanKernel() {
    if (CanRunSpanKernel(SpanKernel::Avx512))
        return SpanKernel::Avx512;
    if (CanRunSpanKernel(SpanKernel::Avx2))
        return SpanKernel::Avx2;
    return SpanKernel::Plain;
}

const char* SpanKernelName(SpanKernel kernel) {
    switch (kernel) {
    case SpanKernel::Avx2:
        return "AVX2";
    case SpanKernel::Avx512:
        return "AVX-512";
    case SpanKernel::Plain:
        break;
    }
    return "plain";
}

struct CpuStamp::Impl {
    Profile profile;
    std::vector<EffectSums> sums;
    // Positions by band, in path order within each band.
    std::vector<std::vector<int>> bandPositions;
};

CpuStamp::CpuStamp(int threads)
    : pool_(std::make_shared<WorkerPool>(threads)), kernel_(BestSpanKernel()),
      impl_(std::make_unique<Impl>()) {}

CpuStamp::CpuStamp(std::shared_ptr<WorkerPool> pool)
    : pool_(pool ? std::move(pool) : std::make_shared<WorkerPool>()), kernel_(BestSpanKernel()),
      impl_(std::make_unique<Impl>()) {}

CpuStamp::~CpuStamp() = default;

void CpuStamp::UsePool(std::shared_ptr<WorkerPool> pool) {
    pool_ = pool ? std::move(pool) : std::make_shared<WorkerPool>();
}

bool CpuStamp::SetKernel(SpanKernel kernel) {
    if (!CanRunSpanKernel(kernel))
        return false;
    kernel_ = kernel;
    return true;
}

void CpuStamp::SetCutter(const CutterEnvelope& envelope) {
    envelope_ = envelope;
    impl_->profile.Build(envelope);
}

namespace {

// What one position stamps: its place in pixels and its tip depth.
struct Placed {
    double x, y;     // tip, in pixel units (pixel i's centre at i + 0.5)
    double tipDepth; // depth of the tip
    double reach;    // footprint radius that can cut, in job units
};

// Lowers pixels f0 .. f1 of row j to the flat tip, run by run where the grid
// keeps bounds: a run already at or below the tip is left alone, a run
// covered whole gets the tip as its new bound.
inline void lowerFlat(const StampGrid& g, int j, float* row, int f0, int f1, float tip) {
    if (!g.blockMax || g.blockOwner != g.depth || g.blockColumns != StampBlockColumns(g.pixelsX)) {
        for (int i = f0; i <= f1; ++i)
            row[i] = std::min(row[i], tip);
        return;
    }
    float* bound = g.blockMax + static_cast<size_t>(j) * static_cast<size_t>(g.blockColumns);
    for (int b = f0 / kStampBlockPixels; b <= f1 / kStampBlockPixels; ++b) {
        const int start = b * kStampBlockPixels;
        const int end = std::min(g.pixelsX, start + kStampBlockPixels) - 1;
        if (!(bound[b] > tip))
            continue;
        const int a = std::max(f0, start), z = std::min(f1, end);
        for (int i = a; i <= z; ++i)
            row[i] = std::min(row[i], tip);
        if (a == start && z == end)
            bound[b] = tip;
    }
}

// Stamps one position into rows row0 .. row1 (inclusive) of the grid.
template <bool Report>
void stampRows(const Profile& prof, const StampGrid& g, const Placed& p, double sx, double sy,
               int row0, int row1, double inv2R, SpanKernel kernel, std::int64_t* removed,
               float* deepest, float* highest) {
    const double reach = p.reach;
    const double flat = std::min(prof.flatRadius, reach);
    const float tip = static_cast<float>(p.tipDepth);
    const bool tipWritable = p.tipDepth >= 0.0;
    for (int j = row0; j <= row1; ++j) {
        const double dy = (j + 0.5 - p.y) * sy;
        if (!(std::fabs(dy) <= reach))
            continue;
        const double half = prof.HalfWidth(reach, std::fabs(dy));
        if (half < 0.0)
            continue;
        const double fx0 = std::ceil(p.x - half / sx - 0.5);
        const double fx1 = std::floor(p.x + half / sx - 0.5);
        const int i0 = static_cast<int>(std::max(0.0, fx0));
        const int i1 = static_cast<int>(std::min(g.pixelsX - 1.0, fx1));
        if (i0 > i1)
            continue;
        // Over the flat of the tip the depth is the tip's.
        int f0 = i1 + 1, f1 = i1;
        const double flatHalf = Report || !tipWritable ? -1.0 : prof.HalfWidth(flat, std::fabs(dy));
        if (flatHalf >= 0.0) {
            f0 = static_cast<int>(
                std::max(static_cast<double>(i0), std::ceil(p.x - flatHalf / sx - 0.5)));
            f1 = static_cast<int>(
                std::min(static_cast<double>(i1), std::floor(p.x + flatHalf / sx - 0.5)));
            if (f0 > f1) {
                f0 = i1 + 1;
                f1 = i1;
            }
        }
        float* row = g.depth + static_cast<size_t>(j) * static_cast<size_t>(g.pixelsX);
        Span span;
        span.step = static_cast<float>(sx);
        span.ady = static_cast<float>(std::fabs(dy));
        span.reach = static_cast<float>(reach);
        span.tip = tip;
        span.inv2R = static_cast<float>(inv2R);
        span.prof = &prof;
        auto general = [&](int a, int b) {
            if (a > b)
                return;
            span.dx0 = static_cast<float>((a + 0.5 - p.x) * sx);
            if (Report)
                lowerSpanReporting(row + a, b - a + 1, span, removed, deepest, highest);
            else
                lowerSpan(row + a, b - a + 1, span, kernel);
        };
        if (f0 > f1) {
            general(i0, i1);
            continue;
        }
        general(i0, f0 - 1);
        lowerFlat(g, j, row, f0, f1, tip);
        general(f1 + 1, i1);
    }
}

} // namespace

void CpuStamp::Stamp(const StampGrid& grid, const GLPoint* positions, size_t count,
                     std::vector<StampEffect>* effects) {
    if (effects)
        effects->assign(count, StampEffect());
    const Profile& prof = impl_->profile;
    if (!grid.depth || grid.pixelsX <= 0 || grid.pixelsY <= 0 || count == 0 || prof.start.empty() ||
        !(prof.reach > 0.0))
        return;
    const double spanX = grid.xMax - grid.xMin, spanY = grid.yMax - grid.yMin;
    const double R = grid.halfRange;
    if (!(spanX > 0.0) || !(spanY > 0.0) || !(R > 0.0) || !std::isfinite(spanX) ||
        !std::isfinite(spanY) || !std::isfinite(R))
        return;
    const double sx = spanX / grid.pixelsX, sy = spanY / grid.pixelsY;
    const double inv2R = 1.0 / (2.0 * R);
    const int bands = (grid.pixelsY + kBandRows - 1) / kBandRows;

    // Where each position lands, and the bands it reaches.
    std::vector<Placed> placed(count);
    std::vector<std::vector<int>>& byBand = impl_->bandPositions;
    byBand.resize(static_cast<size_t>(bands));
    for (std::vector<int>& b : byBand)
        b.clear();
    double pixelVisits = 0.0;
    for (size_t k = 0; k < count; ++k) {
        const GLPoint& q = positions[k];
        Placed& p = placed[k];
        // The same cutter straight below on the next position lowers every
        // pixel at least as far: this one adds nothing (a plunge costs one
        // stamp a pass). Not when each position's figures are asked for.
        if (!effects && k + 1 < count && positions[k + 1].x() == q.x() &&
            positions[k + 1].y() == q.y() && positions[k + 1].z() <= q.z())
            continue;
        p.x = (q.x() - grid.xMin) / sx;
        p.y = (q.y() - grid.yMin) / sy;
        p.tipDepth = (q.z() + R) * inv2R;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.tipDepth))
            continue;
        // The tip above the whole depth range cuts nothing.
        if (p.tipDepth >= 1.0)
            continue;
        p.reach = prof.reach;
        if (!effects && grid.ceiling < std::numeric_limits<double>::infinity()) {
            // Only where the underside is below the highest pixel.
            const double above = grid.ceiling - q.z();
            if (!(above > 0.0))
                continue;
            const double r = prof.ReachBelow(above);
            p.reach = std::min(p.reach, r);
        }
        const double reachX = p.reach / sx, reachY = p.reach / sy;
        const double y0 = p.y - reachY - 1.0, y1 = p.y + reachY + 1.0;
        if (y1 < 0.0 || y0 > grid.pixelsY || p.x + reachX + 1.0 < 0.0 ||
            p.x - reachX - 1.0 > grid.pixelsX)
            continue;
        const int b0 = static_cast<int>(std::max(0.0, y0)) / kBandRows;
        const int b1 = std::min(
            bands - 1, static_cast<int>(std::min<double>(grid.pixelsY - 1, y1)) / kBandRows);
        for (int b = b0; b <= b1; ++b)
            byBand[static_cast<size_t>(b)].push_back(static_cast<int>(k));
        pixelVisits += 4.0 * reachX * reachY;
    }

    const int threads = pool_->Size();
    std::vector<EffectSums>& sums = impl_->sums;
    if (effects) {
        sums.resize(static_cast<size_t>(threads));
        for (EffectSums& s : sums)
            s.Reset(count);
    }
    const std::function<void(int, int)> job = [&](int worker, int band) {
        const std::vector<int>& list = byBand[static_cast<size_t>(band)];
        const int row0 = band * kBandRows;
        const int row1 = std::min(grid.pixelsY - 1, row0 + kBandRows - 1);
        for (int k : list) {
            const Placed& p = placed[static_cast<size_t>(k)];
            const double reachY = p.reach / sy;
            const int r0 = std::max(row0, static_cast<int>(std::floor(p.y - reachY - 1.0)));
            const int r1 = std::min(row1, static_cast<int>(std::ceil(p.y + reachY + 1.0)));
            if (effects) {
                EffectSums& s = sums[static_cast<size_t>(worker)];
                stampRows<true>(prof, grid, p, sx, sy, r0, r1, inv2R, kernel_,
                                &s.removed[static_cast<size_t>(k)],
                                &s.deepest[static_cast<size_t>(k)],
                                &s.highest[static_cast<size_t>(k)]);
            } else {
                stampRows<false>(prof, grid, p, sx, sy, r0, r1, inv2R, kernel_, nullptr, nullptr,
                                 nullptr);
            }
        }
    };
    pool_->Run(bands, pixelVisits > kParallelPixels, job);

    if (effects) {
        const double pixelArea = sx * sy;
        for (size_t k = 0; k < count; ++k) {
            std::int64_t removed = 0;
            float deepest = 0.0f, highest = -1.0f;
            for (const EffectSums& s : sums) {
                removed += s.removed[k];
                deepest = std::max(deepest, s.deepest[k]);
                highest = std::max(highest, s.highest[k]);
            }
            StampEffect& e = (*effects)[k];
            e.removedVolume = removed / kVolumeScale * 2.0 * R * pixelArea;
            e.deepestCut = deepest * 2.0 * R;
            if (highest >= 0.0f)
                e.highestSurface = 2.0 * R * highest - R;
        }
    }
}
