// The job model's side of the crash check: after the stock block's tick it
// pairs every point the tick was handed with its move and with what the
// block measured there, and reports each new finding on the status panel
// (red) and in the host log. Playback goes on: a finding never stops it.
#include "sim/SimJob.h"

void CSimJob::SetCrashCheck(bool on) {
    m_check.enabled = on;
    m_stock.MeasureCuts(on);
}

void CSimJob::CheckCut(std::size_t n) {
    if (!m_check.enabled || n == 0 || m_pointOrigins.size() != n)
        return;
    const CheckTool tool = m_stock.ToolInUse();
    if (m_points.empty()) {
        // The block cut them: one measurement per point, in their order.
        const std::vector<PositionCut>& cuts = m_stock.LastCuts();
        if (cuts.size() == n)
            for (std::size_t i = 0; i < n; ++i)
                m_check.Check(m_pointOrigins[i], cuts[i], tool);
    } else if (tool.number < 0 && !m_stock.IsBuilding()) {
        // Not cut because the crib has no tool of the number asked for.
        // Only positions below the stock's top would have cut: moves in the
        // air before the job's first tool change are no finding.
        const int asked = m_view.GetRequestedTool();
        for (const StepOrigin& step : m_pointOrigins)
            if (step.at.z() < 0.0)
                m_check.MissingTool(step, asked);
    }
    for (std::size_t index : m_check.TakeNew()) {
        const Finding& f = m_check.Findings()[index];
        m_view.ShowStatus(FindingMessage(f), kFindingColour);
        m_host.LogToHost(FindingLogLine(f));
    }
}
