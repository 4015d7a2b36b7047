// The job model's stock link over the turned stock of a four-axis job: the
// cylinder is set up from the user's size or from the job (RotaryCylinder),
// the tool the job asks for is taken from the crib, and every tick cuts the
// stepped positions with A turning the stock. What the crash check asks for
// is measured as the positions cut.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/RotaryStock.h"
#include "sim/RotaryCylinder.h"
#include "sim/SimLinks.h"
#include "tools/ToolClass.h"

class RotaryStockLink : public StockLink {
public:
    RotaryStockLink(HostLink& host, SimViewLink& view, int threads = 0);

    // The cylinder to cut instead of the one the job gives; false with the
    // reason for one that is empty or not finite.
    bool SetCylinder(const RotaryCylinder& cylinder, std::string& error);
    bool HasGivenCylinder() const { return given_; }
    // The cylinder of the last Setup, and why it failed when it did.
    const RotaryCylinder& Cylinder() const { return cylinder_; }
    const std::string& SetupError() const { return setupError_; }

    void Tick(std::vector<GLPoint>& points) override;
    bool IsBuilding() const override { return false; }
    double GetCellSize() const override;
    void SetBottom(double) override {}
    void SetResolution(int index) override { resolution_ = index; }
    void Setup(const GLBox& extents) override;
    void MeasureNextTick(const std::vector<char>& wanted) override { wanted_ = wanted; }
    const std::vector<PositionCut>& LastCuts() const override { return cuts_; }
    CheckTool ToolInUse() const override;
    double StockTop() const override { return cylinder_.radius; }
    bool HasTool() const override { return toolInUse_ >= 0; }
    void DropTool() override;

    RotaryStock& Stock() { return stock_; }
    const RotaryStock& Stock() const { return stock_; }
    // G-code number of the tool cut with, -1 when the crib lacks it.
    int ToolNumber() const { return toolInUse_; }
    // The tool cut with, in job units (meaningful while ToolNumber() >= 0).
    const CToolClass& Tool() const { return tool_; }
    // Seconds spent cutting, over all ticks since Setup.
    double cutSeconds = 0.0;

private:
    void SelectTool(int number);

    HostLink& host_;
    SimViewLink& view_;
    RotaryStock stock_;
    RotaryCylinder cylinder_;
    bool given_ = false;
    std::string setupError_;
    int resolution_ = 1;
    int toolInUse_ = -2; // -2: none chosen yet
    CToolClass tool_;
    std::vector<char> wanted_;
    std::vector<RotaryCut> rotaryCuts_;
    std::vector<PositionCut> cuts_;
};
