// Draws the turned stock of a four-axis job as a lit solid in the stock's
// material: the outside mesh (RotaryStockMesh) with a normal per triangle,
// from vertex arrays, remade only when the stock changed.
#pragma once

#include <vector>

class RotaryStock;

class TurnedStockView {
public:
    // In the current context, in the stock's own frame (the caller turns it
    // by A about X); the frame's lights are on.
    void Draw(const RotaryStock& stock, int material);
    // The mesh is made afresh at the next Draw.
    void Forget() {
        revision_ = 0;
        stock_ = nullptr;
    }
    // Triangles of the last mesh (for figures and tests).
    std::size_t Triangles() const { return corners_.size() / 9; }

private:
    const RotaryStock* stock_ = nullptr;
    unsigned revision_ = 0;
    std::vector<float> corners_;
    std::vector<float> normals_;
};
