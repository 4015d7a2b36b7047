// Which stock the job model cuts: the flat block, or the turned cylinder
// when the job turns A (its extents differ in A) or a cylinder was given.
// Chosen afresh at every Setup (load, Reset, Reload, resolution change).
#pragma once

#include "sim/RotaryStockLink.h"
#include "sim/SimLinks.h"

class StockChooser : public StockLink {
public:
    StockChooser(StockLink& flat, RotaryStockLink& rotary) : flat_(flat), rotary_(rotary) {}

    bool Rotary() const { return rotaryActive_; }
    StockLink& Active() const { return rotaryActive_ ? static_cast<StockLink&>(rotary_) : flat_; }

    bool Turned(const GLBox& extents) const override {
        return rotary_.HasGivenCylinder() || extents.min.a() != extents.max.a();
    }
    void Setup(const GLBox& extents) override {
        rotaryActive_ = Turned(extents);
        Active().Setup(extents);
    }
    void SetBottom(double z) override {
        flat_.SetBottom(z);
        rotary_.SetBottom(z);
    }
    void SetResolution(int index) override {
        flat_.SetResolution(index);
        rotary_.SetResolution(index);
    }
    void Tick(std::vector<GLPoint>& points) override { Active().Tick(points); }
    bool IsBuilding() const override { return Active().IsBuilding(); }
    double GetCellSize() const override { return Active().GetCellSize(); }
    void MeasureNextTick(const std::vector<char>& wanted) override {
        Active().MeasureNextTick(wanted);
    }
    const std::vector<PositionCut>& LastCuts() const override { return Active().LastCuts(); }
    CheckTool ToolInUse() const override { return Active().ToolInUse(); }
    double StockTop() const override { return Active().StockTop(); }
    bool HasTool() const override { return Active().HasTool(); }
    void DropTool() override {
        flat_.DropTool();
        rotary_.DropTool();
    }

private:
    StockLink& flat_;
    RotaryStockLink& rotary_;
    bool rotaryActive_ = false;
};
