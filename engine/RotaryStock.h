// The turned stock of a four-axis job: a cylinder about the machine's X axis
// (through Y = 0, Z = 0) that the A axis turns under a vertical cutter. The
// cutter's tip stands at the job's X, Y, Z; A (degrees) turns the stock by a
// right-hand turn about +X, so a stock point at angle theta (measured from +Z
// towards +Y) is under the machine angle theta - A.
//
// The stock is held as rays: columns along X, and in each column rays from
// the axis out to the radius at even angles. Each ray keeps the stretches of
// material along it exactly (at most kRaySpans of them), so a cut whose walls
// are not radial (a slot along X with parallel walls) is kept as it is. The
// volume is the sum over rays of their stretches turned about the axis.
//
// Work is split into fixed bands of columns shared by the stamp's threads;
// every band cuts every position in order, so results do not depend on the
// number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/WorkerPool.h"
#include "engine/RotaryCutter.h"
#include "geometry/GLPoint.h"

// What one position did to the turned stock.
struct RotaryCut {
    double removedVolume = 0.0;
    // The longest stretch it took off any one ray.
    double deepestCut = 0.0;
    // The highest stock (machine Z) under the cutter's reach before it cut;
    // -infinity when none.
    double highestMaterial = -1.0e30;
    // Machine Z of the stock's outside straight below the tip's centre before
    // it cut; -infinity when the tip is not above stock.
    double surfaceUnderTip = -1.0e30;
};

class RotaryStock {
public:
    // Stretches of material a ray keeps; a ray cut into more pieces fills
    // its narrowest gap (counted in OverflowCount).
    static constexpr int kRaySpans = 4;
    // Most rays a stock holds (memory); a finer step is coarsened to fit.
    static constexpr std::int64_t kMaxRays = 2000000;

    // threads 0: one per core.
    explicit RotaryStock(int threads = 0);

    // A new uncut cylinder from xMin to xMax of that radius, columns and
    // rays (at the outside) about step apart. False with the reason for a
    // cylinder that is empty or not finite.
    bool Setup(double xMin, double xMax, double radius, double step, std::string& error);
    bool Ready() const { return columns_ > 0; }
    // No cylinder (frees the rays).
    void Clear();
    // The checks of Setup alone.
    static bool Valid(double xMin, double xMax, double radius, std::string& error);
    void SetCutter(const RotaryCutter& cutter) { cutter_ = cutter; }
    const RotaryCutter& Cutter() const { return cutter_; }

    // Cuts at every position in order. A position whose A differs from the
    // one before by more than TurnStep is reached through turning steps in
    // between (X, Y, Z and A moving together). With cuts, it is resized to
    // count and entry k tells what position k (with the steps leading to
    // it) did.
    void Cut(const GLPoint* positions, std::size_t count, std::vector<RotaryCut>* cuts = nullptr);
    // The next position is not joined to the last one (a new run).
    void ForgetLastPosition() { hasLast_ = false; }

    double XMin() const { return xMin_; }
    double XMax() const { return xMax_; }
    double Radius() const { return radius_; }
    int Columns() const { return columns_; }
    int Rays() const { return rays_; }
    double ColumnWidth() const { return dx_; }
    // Angle between neighbouring rays, radians.
    double RayAngle() const { return dTheta_; }
    // Largest turn of A, degrees, between two cut positions.
    double TurnStep() const;
    // Centre of column i along X, and the stock angle of ray j (radians).
    double ColumnX(int i) const { return xMin_ + (i + 0.5) * dx_; }
    double RayTheta(int j) const { return (j + 0.5) * dTheta_; }

    // Distance from the axis of the ray's outermost material, 0 when empty.
    float OuterRadius(int column, int ray) const;
    // The ray's stretches as (from, to) pairs, from the axis out.
    std::vector<float> Spans(int column, int ray) const;
    double Volume() const;
    double InitialVolume() const;
    double RemovedVolume() const { return InitialVolume() - Volume(); }
    // Gaps filled because a ray ran out of room.
    std::int64_t OverflowCount() const;
    // Changes whenever the stock does (set up, cut, cleared).
    unsigned Revision() const { return revision_; }
    // Cut positions, turning steps included, since Setup.
    std::int64_t PositionsCut() const { return positionsCut_; }

private:
    struct Step {
        double x, y, z;
        double cosA, sinA; // of A in radians
        int firstColumn, lastColumn;
        int firstRay, rayCount; // ray indexes wrap
        int origin;             // index of the position it belongs to
        std::size_t dirs;       // where its rays' machine directions start in dirs_
    };
    struct Band;

    void PlanStep(const GLPoint& p, int origin);
    void CutBand(int band, bool figures);
    // Takes [c0, c1] out of a ray; the volume it removed and the longest piece.
    double Subtract(std::size_t ray, float c0, float c1, double& longest);

    double xMin_ = 0.0, xMax_ = 0.0, radius_ = 0.0;
    int columns_ = 0, rays_ = 0;
    double dx_ = 0.0, dTheta_ = 0.0;
    // kRaySpans (from, to) pairs per ray, column by column.
    std::vector<float> spans_;
    std::vector<std::uint8_t> counts_;
    // Each ray's outermost material (0 when empty), kept apart from the
    // spans: most rays a position reaches are passed over on it alone.
    std::vector<float> outer_;
    std::vector<double> rayCos_, raySin_;
    std::vector<std::int64_t> overflow_;
    RotaryCutter cutter_;
    std::vector<Step> steps_;
    std::vector<RayDir> dirs_;
    // Per band and step: volume, deepest, highest, surface.
    std::vector<std::vector<RotaryCut>> bandCuts_;
    bool hasLast_ = false;
    GLPoint last_;
    std::int64_t positionsCut_ = 0;
    unsigned revision_ = 0;
    WorkerPool pool_;
};
