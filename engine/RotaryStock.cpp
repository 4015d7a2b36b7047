/*
 * Models a rotary stock as a grid of columns along X, each holding rays at even angles that keep
 * sorted stretches of material from the axis out. Setup fills every ray with one stretch [0,
 * radius]. Cut turns positions into Steps through PlanStep, adding turning steps between positions
 * whose A differs by more than TurnStep. Each Step holds its column range, its wrapped ray range
 * and the rays' machine directions in dirs_. The pool then runs CutBand once per band of columns,
 * and each band applies every step in order through Subtract, which edits spans_, counts_ and
 * outer_ together.
 */
#include "engine/RotaryStock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/3dmath.h"

namespace {

// Columns per band of work: fixed, so that the split (and every figure
// summed over it) is the same whatever the number of threads.
constexpr int kBandColumns = 8;
// Sentinel equal to RotaryCut's defaults; summing treats a band's surfaceUnderTip at or below it
// as not found.
constexpr double kNoHeight = -1.0e30;
// One whole turn, radians.
const double kTurn = degToRad(360.0);

} // namespace

RotaryStock::RotaryStock(int threads) : pool_(threads) {}

// Finiteness is checked first, so NaN is rejected here and the ordering tests below only see
// finite numbers.
bool RotaryStock::Valid(double xMin, double xMax, double radius, std::string& error) {
    // Far beyond any machine; keeps the arithmetic finite.
    const double limit = 1e6;
    for (double v : {xMin, xMax, radius})
        if (!std::isfinite(v) || std::fabs(v) > limit) {
            error = "cylinder values must be finite numbers within +/-1000000";
            return false;
        }
    if (!(xMin < xMax)) {
        error = "the cylinder is empty: XMIN must be below XMAX";
        return false;
    }
    if (!(radius > 0.0)) {
        error = "the cylinder's radius must be above 0";
        return false;
    }
    return true;
}

void RotaryStock::Clear() {
    columns_ = rays_ = 0;
    spans_ = std::vector<float>();
    counts_ = std::vector<std::uint8_t>();
    outer_ = std::vector<float>();
    hasLast_ = false;
    ++revision_;
}

bool RotaryStock::Setup(double xMin, double xMax, double radius, double step, std::string& error) {
    if (!Valid(xMin, xMax, radius, error))
        return false;
    // A missing or unusable step falls back to 1/200 of the larger of length and radius: length
    // 100 and radius 20 give step 0.5.
    if (!(step > 0.0) || !std::isfinite(step))
        step = std::max(xMax - xMin, radius) / 200.0;
    // With length 100, radius 20 and step 0.5 this gives 200 columns and ceil(2*pi*20/0.5) = 252
    // rays.
    double columns = std::ceil((xMax - xMin) / step);
    double rays = std::ceil(kTurn * radius / step);
    // Never fewer than 64 rays round the circle, however coarse the step.
    rays = std::max(rays, 64.0);
    // Coarsen evenly until the rays fit in memory.
    while (columns * rays > static_cast<double>(kMaxRays)) {
        columns = std::ceil(columns * 0.9);
        rays = std::max(64.0, std::ceil(rays * 0.9));
    }
    xMin_ = xMin;
    xMax_ = xMax;
    radius_ = radius;
    columns_ = static_cast<int>(columns);
    rays_ = static_cast<int>(rays);
    // Column width and ray angle come from the rounded counts, so the columns span exactly
    // xMin..xMax and the rays a full turn.
    dx_ = (xMax - xMin) / columns_;
    dTheta_ = kTurn / rays_;
    const std::size_t total = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rays_);
    // Each ray owns a fixed slot of kRaySpans pairs. Only the first pair is live, [0, radius]; the
    // "from" of 0 comes from the fill value.
    spans_.assign(total * kRaySpans * 2, 0.0f);
    counts_.assign(total, 1);
    outer_.assign(total, static_cast<float>(radius));
    for (std::size_t k = 0; k < total; ++k)
        spans_[k * kRaySpans * 2 + 1] = static_cast<float>(radius);
    // Sine and cosine of each ray's centre angle, cached for PlanStep's rotation into machine
    // directions.
    rayCos_.resize(static_cast<std::size_t>(rays_));
    raySin_.resize(static_cast<std::size_t>(rays_));
    for (int j = 0; j < rays_; ++j) {
        rayCos_[static_cast<std::size_t>(j)] = std::cos(RayTheta(j));
        raySin_[static_cast<std::size_t>(j)] = std::sin(RayTheta(j));
    }
    // One counter per band, so threads cutting different bands never write the same counter.
    overflow_.assign(static_cast<std::size_t>((columns_ + kBandColumns - 1) / kBandColumns), 0);
    hasLast_ = false;
    positionsCut_ = 0;
    ++revision_;
    return true;
}

double RotaryStock::TurnStep() const {
    return radToDeg(dTheta_);
}

// A position with any non-finite coordinate adds no step, so it cuts nothing.
void RotaryStock::PlanStep(const GLPoint& p, int origin) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()) ||
        !std::isfinite(p.a()))
        return;
    const double reach = cutter_.Radius();
    Step s;
    s.x = p.x();
    s.y = p.y();
    s.z = p.z();
    s.origin = origin;
    const double a = degToRad(p.a());
    s.cosA = std::cos(a);
    s.sinA = std::sin(a);
    // Clamped before the conversion: a position far off the cylinder stays
    // a valid (empty) column range.
    const double first = std::ceil((s.x - reach - xMin_) / dx_ - 0.5);
    const double last = std::floor((s.x + reach - xMin_) / dx_ - 0.5);
    s.firstColumn = static_cast<int>(std::clamp(first, 0.0, static_cast<double>(columns_)));
    s.lastColumn = static_cast<int>(std::clamp(last, -1.0, static_cast<double>(columns_ - 1)));
    // No step when no column is in reach, or when the tip is above the cylinder: the cutter lies
    // wholly at or above its tip.
    if (s.firstColumn > s.lastColumn || s.z > radius_)
        return;
    // Machine angles (from +Z towards +Y) that the cutter's box above its
    // tip can reach inside the cylinder: its corners and where its sides
    // meet the circle. With the tip at or below the axis, every angle.
    s.firstRay = 0;
    s.rayCount = rays_;
    // With the tip above the axis the reachable machine angles form one range, found from the
    // candidate points below; otherwise every ray is tried.
    if (s.z > 0.0) {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        const double r2 = radius_ * radius_;
        auto take = [&](double y, double z) {
            if (z < s.z || y < s.y - reach || y > s.y + reach || y * y + z * z > r2 * (1 + 1e-12))
                return;
            const double phi = std::atan2(y, z);
            lo = std::min(lo, phi);
            hi = std::max(hi, phi);
        };
        for (double y : {s.y - reach, s.y + reach}) {
            take(y, s.z);
            if (y * y <= r2)
                take(y, std::sqrt(r2 - y * y));
        }
        if (s.z * s.z <= r2) {
            const double w = std::sqrt(r2 - s.z * s.z);
            take(-w, s.z);
            take(w, s.z);
        }
        if (!(lo <= hi))
            return;
        // Stock angle = machine angle + A; one ray of margin each side.
        const double firstRay = std::ceil((lo + a) / dTheta_ - 0.5) - 1.0;
        const double lastRay = std::floor((hi + a) / dTheta_ - 0.5) + 1.0;
        // When the range plus margins spans a whole turn or more, the full ray set stays in place;
        // otherwise the start is wrapped into 0..rays_-1.
        if (lastRay - firstRay + 1.0 < rays_) {
            const double wrapped = std::fmod(firstRay, static_cast<double>(rays_));
            s.firstRay =
                std::min(rays_ - 1, static_cast<int>(wrapped < 0.0 ? wrapped + rays_ : wrapped));
            s.rayCount = static_cast<int>(lastRay - firstRay + 1.0);
        }
    }
    // The rays' machine directions: their stock angles less A.
    s.dirs = dirs_.size();
    for (int n = 0, j = s.firstRay; n < s.rayCount; ++n, j = j + 1 == rays_ ? 0 : j + 1) {
        const double rs = raySin_[static_cast<std::size_t>(j)];
        const double rc = rayCos_[static_cast<std::size_t>(j)];
        // The rotation by -A: sin(theta - A) = sin theta cos A - cos theta sin A, and likewise for
        // the cosine.
        dirs_.push_back(RayDir::Of(rs * s.cosA - rc * s.sinA, rc * s.cosA + rs * s.sinA));
    }
    steps_.push_back(s);
}

// Stretches are sorted and disjoint from the axis out. Removing [lo, hi] from a ray takes 0.5 *
// (hi^2 - lo^2) * dTheta * dx: lo 8, hi 10, dTheta 0.01 and dx 0.5 give 0.09.
double RotaryStock::Subtract(std::size_t ray, float c0, float c1, double& longest) {
    float* sp = &spans_[ray * kRaySpans * 2];
    const int n = counts_[ray];
    // Quick exit when the ray is empty or the cut lies wholly inside its first stretch's start or
    // beyond its last stretch's end.
    if (n == 0 || c1 <= sp[0] || c0 >= sp[2 * n - 1])
        return 0.0;
    if (n == 1) {
        // One stretch [a, b]: the common case, without the general merge.
        const float a = sp[0], b = sp[1];
        const float lo = std::max(a, c0), hi = std::min(b, c1);
        const double taken = static_cast<double>(hi) * hi - static_cast<double>(lo) * lo;
        longest = std::max(longest, static_cast<double>(hi - lo));
        // Four outcomes: all gone, outer part gone (outer_ moves in), inner part gone (outer_
        // unchanged), or a split into two stretches.
        if (c0 <= a && c1 >= b) {
            counts_[ray] = 0;
            outer_[ray] = 0.0f;
        } else if (c1 >= b) {
            sp[1] = c0;
            outer_[ray] = c0;
        } else if (c0 <= a) {
            sp[0] = c1;
        } else {
            sp[1] = c0;
            sp[2] = c1;
            sp[3] = b;
            counts_[ray] = 2;
        }
        return 0.5 * taken * dTheta_ * dx_;
    }
    // Room for one piece over the limit. A stretch splits in two only when the cut lies strictly
    // inside it, and then the cut overlaps no other stretch, so at most n + 1 pieces arise.
    float out[2 * (kRaySpans + 1)];
    int m = 0;
    double twiceArea = 0.0; // sum of (to^2 - from^2) taken away
    double removedLength = 0.0;
    for (int k = 0; k < n; ++k) {
        const float a = sp[2 * k], b = sp[2 * k + 1];
        if (c1 <= a || c0 >= b) {
            out[m++] = a;
            out[m++] = b;
            continue;
        }
        const float lo = std::max(a, c0), hi = std::min(b, c1);
        twiceArea += static_cast<double>(hi) * hi - static_cast<double>(lo) * lo;
        removedLength += hi - lo;
        if (a < c0) {
            out[m++] = a;
            out[m++] = c0;
        }
        if (c1 < b) {
            out[m++] = c1;
            out[m++] = b;
        }
    }
    int pieces = m / 2;
    // Gap k lies between out[2k+1] and out[2k+2]; the filled gap's area comes off the returned
    // figure, since that stretch counts as material again.
    if (pieces > kRaySpans) {
        // Out of room: the narrowest gap is filled (kept as material).
        int narrowest = 0;
        for (int k = 1; k + 1 < pieces; ++k)
            if (out[2 * k + 2] - out[2 * k + 1] < out[2 * narrowest + 2] - out[2 * narrowest + 1])
                narrowest = k;
        twiceArea -= static_cast<double>(out[2 * narrowest + 2]) * out[2 * narrowest + 2] -
                     static_cast<double>(out[2 * narrowest + 1]) * out[2 * narrowest + 1];
        std::copy(out + 2 * narrowest + 2, out + m, out + 2 * narrowest + 1);
        m -= 2;
        pieces -= 1;
        // Ray index divided by rays_ is the column, and that divided by kBandColumns is the band.
        ++overflow_[ray / static_cast<std::size_t>(rays_) / kBandColumns];
    }
    std::copy(out, out + m, sp);
    counts_[ray] = static_cast<std::uint8_t>(pieces);
    outer_[ray] = pieces > 0 ? out[m - 1] : 0.0f;
    longest = std::max(longest, removedLength);
    return 0.5 * twiceArea * dTheta_ * dx_;
}

// Bands own disjoint columns and so disjoint rays, which lets bands run at once while each applies
// steps in their planned order.
void RotaryStock::CutBand(int band, bool figures) {
    const int c0 = band * kBandColumns;
    const int c1 = std::min(columns_, c0 + kBandColumns) - 1;
    std::vector<RotaryCut>* cuts = figures ? &bandCuts_[static_cast<std::size_t>(band)] : nullptr;
    for (std::size_t k = 0; k < steps_.size(); ++k) {
        const Step& s = steps_[k];
        const int first = std::max(c0, s.firstColumn);
        const int last = std::min(c1, s.lastColumn);
        if (first > last)
            continue;
        RotaryCut* cut = cuts ? &(*cuts)[k] : nullptr;
        // The ray straight under the tip, for the surface there.
        int tipColumn = -1, tipRay = -1;
        // Machine angle of the tip from the axis plus A gives its stock angle; the tip's ray is
        // recorded only when its column is in this band's range.
        if (cut && s.z > 0.0) {
            const int column = static_cast<int>(std::floor((s.x - xMin_) / dx_));
            if (column >= first && column <= last) {
                tipColumn = column;
                double theta = std::atan2(s.y, s.z) + std::atan2(s.sinA, s.cosA);
                theta = std::fmod(theta, kTurn);
                if (theta < 0.0)
                    theta += kTurn;
                // Held to the last ray in case theta rounds to a full turn.
                tipRay = std::min(rays_ - 1, static_cast<int>(theta / dTheta_));
            }
        }
        for (int i = first; i <= last; ++i) {
            const double dx = ColumnX(i) - s.x;
            const double h = cutter_.HalfWidth(dx);
            if (h < 0.0)
                continue;
            const std::size_t base = static_cast<std::size_t>(i) * static_cast<std::size_t>(rays_);
            int j = s.firstRay;
            const RayDir* dir = &dirs_[s.dirs];
            for (int n = 0; n < s.rayCount; ++n, j = j + 1 == rays_ ? 0 : j + 1) {
                const RayDir& d = dir[n];
                const std::size_t ray = base + static_cast<std::size_t>(j);
                const double outer = outer_[ray];
                // Empty rays can neither be cut nor count as material under the cutter.
                if (!(outer > 0.0))
                    continue;
                if (cut) {
                    // Material counts as under the cutter when its outermost point's machine Y
                    // lies within the cutter's radius of the tip.
                    if (std::fabs(outer * d.s - s.y) <= cutter_.Radius())
                        cut->highestMaterial = std::max(cut->highestMaterial, outer * d.c);
                    if (i == tipColumn && j == tipRay)
                        cut->surfaceUnderTip = outer * d.c;
                }
                // Every point of the cutter is at or above its tip: a ray
                // whose material stays below the tip is not reached.
                if ((d.c > 0.0 ? outer * d.c : 0.0) <= s.z)
                    continue;
                double r0, r1;
                if (!cutter_.RayIntervalAt(dx, h, d, s.y, s.z, r0, r1))
                    continue;
                // The interval can be unbounded, straight up a flat or profile strip; twice the
                // radius lies beyond all material and keeps the float conversion finite.
                r1 = std::min(r1, radius_ * 2.0);
                if (!(r0 < r1))
                    continue;
                double longest = 0.0;
                const double v =
                    Subtract(ray, static_cast<float>(r0), static_cast<float>(r1), longest);
                if (cut) {
                    cut->removedVolume += v;
                    cut->deepestCut = std::max(cut->deepestCut, longest);
                }
            }
        }
    }
}

void RotaryStock::Cut(const GLPoint* positions, std::size_t count, std::vector<RotaryCut>* cuts) {
    // Resized first, so callers get count zeroed entries even on an early return.
    if (cuts)
        cuts->assign(count, RotaryCut());
    if (!Ready() || cutter_.Kind() == RotaryCutter::Shape::None || count == 0) {
        // Even with nothing to cut, the last position is kept, so the next call still joins to it.
        if (count > 0) {
            last_ = positions[count - 1];
            hasLast_ = true;
        }
        return;
    }
    steps_.clear();
    dirs_.clear();
    const double turn = TurnStep();
    for (std::size_t k = 0; k < count; ++k) {
        const GLPoint& p = positions[k];
        // With TurnStep 1 degree and da 3.5: n = 4, and steps land at f = 0.25, 0.5 and 0.75
        // before p. For da 1000, steps is capped at 361 with n still 1000, so f runs 0.64 to
        // 0.999, the last 360 degrees.
        if (hasLast_ && std::isfinite(p.a()) && std::isfinite(last_.a())) {
            const double da = p.a() - last_.a();
            const double n = std::ceil(std::fabs(da) / turn);
            // A turn of many revolutions is cut as the last whole one.
            const int steps = static_cast<int>(std::min(n, std::ceil(360.0 / turn) + 1.0));
            for (int m = steps - 1; m >= 1; --m) {
                const double f = 1.0 - static_cast<double>(m) / n;
                const GLPoint d = p - last_;
                PlanStep(GLPoint(last_.x() + d.x() * f, last_.y() + d.y() * f,
                                 last_.z() + d.z() * f, last_.a() + d.a() * f),
                         static_cast<int>(k));
            }
        }
        PlanStep(p, static_cast<int>(k));
        last_ = p;
        hasLast_ = true;
    }
    // Counts planned steps, so dropped positions and skipped steps are not included.
    positionsCut_ += static_cast<std::int64_t>(steps_.size());
    ++revision_;
    const int bands = (columns_ + kBandColumns - 1) / kBandColumns;
    const bool figures = cuts != nullptr;
    if (figures) {
        bandCuts_.resize(static_cast<std::size_t>(bands));
        for (auto& b : bandCuts_)
            b.assign(steps_.size(), RotaryCut());
    }
    pool_.Run(bands, true, [&](int, int band) { CutBand(band, figures); });
    if (!figures)
        return;
    // Summed in band order: the same figures whatever the threads.
    for (std::size_t k = 0; k < steps_.size(); ++k) {
        RotaryCut& out = (*cuts)[static_cast<std::size_t>(steps_[k].origin)];
        for (const auto& band : bandCuts_) {
            const RotaryCut& c = band[k];
            out.removedVolume += c.removedVolume;
            out.deepestCut = std::max(out.deepestCut, c.deepestCut);
            out.highestMaterial = std::max(out.highestMaterial, c.highestMaterial);
            if (c.surfaceUnderTip > kNoHeight)
                out.surfaceUnderTip = std::max(out.surfaceUnderTip, c.surfaceUnderTip);
        }
    }
}

// The column and ray must lie within Columns() and Rays(); there is no check.
float RotaryStock::OuterRadius(int column, int ray) const {
    const std::size_t k = static_cast<std::size_t>(column) * static_cast<std::size_t>(rays_) +
                          static_cast<size_t>(ray);
    return outer_[k];
}

std::vector<float> RotaryStock::Spans(int column, int ray) const {
    const std::size_t k = static_cast<std::size_t>(column) * static_cast<std::size_t>(rays_) +
                          static_cast<size_t>(ray);
    const float* sp = &spans_[k * kRaySpans * 2];
    return std::vector<float>(sp, sp + 2 * counts_[k]);
}

double RotaryStock::Volume() const {
    // Long double keeps the sum over up to kMaxRays rays from losing the small differences between
    // cuts.
    long double twiceArea = 0.0L;
    for (std::size_t k = 0; k < counts_.size(); ++k) {
        const float* sp = &spans_[k * kRaySpans * 2];
        for (int m = 0; m < counts_[k]; ++m)
            twiceArea += static_cast<long double>(sp[2 * m + 1]) * sp[2 * m + 1] -
                         static_cast<long double>(sp[2 * m]) * sp[2 * m];
    }
    return static_cast<double>(0.5L * twiceArea) * dTheta_ * dx_;
}

double RotaryStock::InitialVolume() const {
    // The same sum as Volume over uncut rays, so that nothing cut reads 0.
    const double r = static_cast<float>(radius_);
    // Every ray before any cut holds one stretch [0, radius], so this is that sum counted
    // directly.
    return 0.5 * r * r * dTheta_ * dx_ * static_cast<double>(counts_.size());
}

std::int64_t RotaryStock::OverflowCount() const {
    std::int64_t n = 0;
    for (std::int64_t v : overflow_)
        n += v;
    return n;
}
