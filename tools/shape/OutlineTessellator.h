// Triangulates a closed outline in the XY plane with the GLU tessellator (odd
// winding, so a self-crossing outline is resolved through the points GLU
// creates where edges cross).
#pragma once

#include <deque>
#include <vector>

#include "geometry/GLPoint.h"

// True when the outline turns counter-clockwise seen from +Z: over every cyclic
// triple of consecutive points the left turns outnumber the right turns.
bool IsCounterClockwise(const Polydata& outline);

class OutlineTessellator {
public:
    // One vertex record: coordinates and its position in the store.
    struct Record {
        double x;
        double y;
        double z;
        double index;
    };

    // False for fewer than 3 points, a point that is not finite, or an error
    // reported by the tessellator; the results are then empty. A
    // counter-clockwise outline is tessellated in reverse order.
    bool Tessellate(const Polydata& outline);

    // The outline's points first, in the order tessellated, then the points
    // the tessellator created.
    const std::deque<Record>& Vertices() const { return store_; }
    // Index triples into Vertices().
    const std::vector<int>& Triangles() const { return triangles_; }

    // The callbacks of the GLU tessellator.
    void OnBegin(unsigned int type);
    void OnVertex(const Record* record);
    Record* OnCombine(const double coords[3]);
    void OnError(unsigned int error);

private:
    void emit(int a, int b, int c);

    // A deque, so the records GLU holds pointers to stay put as it grows.
    std::deque<Record> store_;
    std::vector<int> triangles_;
    unsigned int type_ = 0;
    int pending_[2] = {-1, -1};
    int pendingCount_ = 0;
    bool oddStrip_ = false;
    unsigned int error_ = 0;
};
