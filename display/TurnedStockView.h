// Draws the turned stock of a four-axis job as a lit solid in the stock's
// material: the outside of every ray as a tube closed by a disc at each end
// (the shape RotaryStockMesh exports), from indexed vertex arrays with a
// normal per vertex, remade only when the stock changed.
#pragma once

#include <cstdint>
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
    std::size_t Triangles() const { return indices_.size() / 3; }

private:
    void Build(const RotaryStock& stock);

    const RotaryStock* stock_ = nullptr;
    unsigned revision_ = 0;
    std::vector<float> positions_;
    std::vector<float> normals_;
    std::vector<std::uint32_t> indices_;
};
