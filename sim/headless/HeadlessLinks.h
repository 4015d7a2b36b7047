// The links that let the job model and the stock block run with no dialog and
// no window: the host link over the stand-in host core and one object
// standing in for the simulator dialog and its stock display (the stock link
// is sim/SimBlockLink.h). kerfo-sim plays a job through them exactly as the
// playback timer does on screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineLinks.h"
#include "sim/SimLinks.h"

// The job model's host operations answered by the stand-in host core (host
// instance 0). Log lines are kept, not printed.
class CoreHostLink : public HostLink {
public:
    CoreHostLink();
    ~CoreHostLink() override;
    CoreHostLink(const CoreHostLink&) = delete;
    CoreHostLink& operator=(const CoreHostLink&) = delete;

    int ToolPathGetExecution(int index, const void** record) override;
    int CntlGetPoundVar(int variable, double* value) override;
    void LogToHost(const std::string& text) override;

    // The host log since this link was made (the core's own lines included).
    std::vector<std::string> log;

private:
    static void Listen(const char* line, void* context);
};

// The simulator dialog and its stock display as the job model and the engine
// see them: the requested tool is shared by both, status messages are kept,
// everything that would repaint does nothing.
class HeadlessView : public SimViewLink, public EngineDisplayLink, public EngineDialogLink {
public:
    explicit HeadlessView(int resolution) : resolution_(resolution) {}

    // SimViewLink
    void ShowStatus(const std::string& text, std::uint32_t colour) override;
    void UpdateData(bool /*saveAndValidate*/) override {}
    int GetResolution() const override { return resolution_; }
    int GetRequestedTool() const override { return requestedTool_; }
    void SetRequestedTool(int tool) override { requestedTool_ = tool; }
    void SetRebuildPath(bool /*rebuild*/) override {}
    void SetExtents(const GLBox& extents) override { extents_ = extents; }
    void SetToolPosition(const GLPoint& /*position*/) override {}
    void FadeStep() override {}
    void Invalidate() override {}

    // EngineDisplayLink (SetTool keeps the default conversion to job units)
    GLBox GetExtents() const override { return extents_; }
    void RequestRepaint(bool /*erase*/) override {}

    // EngineDialogLink
    void LogToHost(const std::string& text) override { engineLog.push_back(text); }
    void SetCribIndex(int index) override { cribIndex = index; }
    void RequestRepaint() override {}

    struct Status {
        std::string text;
        std::uint32_t colour;
    };
    std::vector<Status> status;
    std::vector<std::string> engineLog;
    int cribIndex = -1;

private:
    int resolution_;
    int requestedTool_ = 0;
    GLBox extents_;
};
