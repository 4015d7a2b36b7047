// The job model's side of the crash check: before the stock block's tick it
// marks the points that can give a finding, so that only ticks holding such
// points are measured; after it, it pairs every point with its move and with
// what the block measured there, and reports each new finding on the status
// panel (red) and in the host log. Playback goes on: a finding never stops it.
#include "sim/SimJob.h"

#include "geometry/TextFormat.h"

void CSimJob::PrepareCheck() {
    m_measure.assign(m_points.size(), kMeasureNothing);
    if (!m_check.enabled || m_pointOrigins.size() != m_points.size()) {
        m_stock.MeasureNextTick(m_measure);
        return;
    }
    const CheckTool tool = m_stock.ToolInUse();
    // The tick changes the tool before it cuts: not knowing the new tool's
    // rates, every point that can cut at all is measured.
    const bool changing = tool.number != m_view.GetRequestedTool();
    const double top = m_stock.StockTop();
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const StepOrigin& step = m_pointOrigins[i];
        m_measure[i] = changing ? (step.at.z() < top ? kMeasureTip | kMeasureCut : kMeasureNothing)
                                : m_check.Measures(step, tool, top);
    }
    m_stock.MeasureNextTick(m_measure);
}

void CSimJob::CheckCut(std::size_t n) {
    if (!m_check.enabled || n == 0 || m_pointOrigins.size() != n)
        return;
    const CheckTool tool = m_stock.ToolInUse();
    if (m_points.empty()) {
        // The block cut them. A point it did not measure can give no finding.
        const std::vector<PositionCut>& cuts = m_stock.LastCuts();
        const PositionCut none;
        for (std::size_t i = 0; i < n; ++i)
            m_check.Check(m_pointOrigins[i], cuts.size() == n ? cuts[i] : none, tool);
    } else if (tool.number < 0 && !m_stock.IsBuilding()) {
        // Not cut because the crib has no tool of the number asked for.
        // Only positions below the stock's top would have cut: moves in the
        // air before the job's first tool change are no finding.
        const int asked = m_view.GetRequestedTool();
        const double top = m_stock.StockTop();
        for (const StepOrigin& step : m_pointOrigins)
            if (step.at.z() < top)
                m_check.MissingTool(step, asked);
    }
    for (std::size_t index : m_check.TakeNew()) {
        const Finding& f = m_check.Findings()[index];
        // A missing tool is told on the panel once, with its cure, as
        // playback meets it (TellMissingTool); the log has every stretch.
        if (f.kind != FindingKind::ToolNotInCrib) {
            // A group that grows says so in place: one line per group.
            const std::string text = m_check.GroupMessage(index);
            std::string& shown = m_groupShown[m_check.GroupOf(index)];
            if (shown.empty())
                m_view.ShowStatus(text, kFindingColour);
            else
                m_view.ReplaceStatus(shown, text, kFindingColour);
            shown = text;
        }
        m_host.LogToHost(FindingLogLine(f));
    }
}

std::string MissingToolMessage(int tool) {
    return FormatText("Tool T%d is not in the Tool Crib: nothing is cut. To cut with another tool, "
                      "check Use \"what if\" tools and pick one in the Tool Crib.",
                      tool);
}
