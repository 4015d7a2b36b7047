// The crash check in the real simulator dialog: each fixture job of
// tests/data/crash-check/ holds one deliberate fault at a known line, read
// by the stand-in host core and played at full speed with the shipped tool
// crib. The fault must show as a red status message on the display and as
// one host-log line, and playback must run on to the end of the job; the
// clean job must give neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <wx/checkbox.h>
#include <wx/image.h>

#include "sim/dialog/KerfoDlg.h"
#include "tests/sim/TarskHostLink.h"
#include "tests/support/WxTestApp.h"

namespace {

struct FixtureJob {
    const char* file;
    const char* message; // as the finding opens; "" for the clean job
    int lastLine;        // of the finding once played
};

const FixtureJob kJobs[] = {
    {"clean.nc", "", 0},
    {"rapid-into-stock.nc", "Rapid into stock at line 10", 10},
    {"plunge-too-fast.nc", "Plunge too fast at line 7", 7},
    {"deeper-than-flutes.nc", "Cut deeper than the flutes at line 7", 7},
    {"cut-with-no-feed.nc", "Cut with no feed at line 7", 7},
    // On the display: the tool's number and the cure, as playback meets it;
    // in the log: the finding at its first line (the positions below the
    // top go on to line 13).
    {"tool-not-in-crib.nc", "Tool not in the crib (T20) at line 11", 13},
};

class CrashCheckDlgTest : public ::testing::TestWithParam<FixtureJob> {
protected:
    void SetUp() override { g_toolCrib.clear(); }
    void TearDown() override {
        delete dlg_;
        dlg_ = nullptr;
        pump_.For(50);
        tarskUnloadJob();
    }

    // The finding lines of the host log.
    std::vector<std::string> FindingLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : host_->log)
            if (line.rfind("Kerfo finding: ", 0) == 0)
                lines.push_back(line);
        return lines;
    }
    // What the display shows of the finding.
    static std::string Shown(const std::string& message) {
        return message.rfind("Tool not in the crib (T20)", 0) == 0 ? MissingToolMessage(20)
                                                                   : message;
    }
    bool ShowsInRed(const std::string& text) const {
        const auto& messages = dlg_->m_pDisplay->overlay.messages;
        return std::any_of(messages.begin(), messages.end(), [&](const timemess& m) {
            return m.text == text && m.colour == kFindingColour;
        });
    }

    // The display's frame, beside the test binary for a look by eye.
    void SaveFrame(const std::string& name) {
        std::vector<unsigned char> rgb;
        int w = 0, h = 0;
        dlg_->m_pDisplay->PaintNow();
        if (!dlg_->m_pDisplay->CaptureFrame(rgb, w, h))
            return;
        wxImage image(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &rgb[(static_cast<size_t>(h - 1 - y) * w + x) * 3];
                image.SetRGB(x, y, p[0], p[1], p[2]);
            }
        image.SaveFile(name, wxBITMAP_TYPE_PNG);
    }

    WxPump pump_;
    std::unique_ptr<TarskHostLink> host_;
    CKerfoDlg* dlg_ = nullptr;
};

TEST_P(CrashCheckDlgTest, TheFaultShowsInRedAndInTheHostLog) {
    const FixtureJob& fixture = GetParam();
    const std::string path = std::string(KERFO_TEST_DATA_DIR) + "/crash-check/" + fixture.file;
    ASSERT_EQ(tarskLoadJob(path.c_str()), 0) << path;
    host_ = std::make_unique<TarskHostLink>();
    dlg_ = new CKerfoDlg(nullptr, *host_, KERFO_HOST_DIR);
    dlg_->Show();
    dlg_->InitDialog();
    CSimJob& job = *dlg_->Job();
    ASSERT_TRUE(job.m_bJobValid);
    ASSERT_TRUE(pump_.Until([&] { return !dlg_->m_pDisplay->stock.building; }, 30000))
        << "the stock's cells were never made";

    job.OnSpeed(100);
    auto* pause = dynamic_cast<wxCheckBox*>(dlg_->FindWindow(IDC_PAUSE));
    pause->SetValue(false);
    wxCommandEvent click(wxEVT_CHECKBOX, IDC_PAUSE);
    click.SetEventObject(pause);
    click.SetInt(0);
    pause->GetEventHandler()->ProcessEvent(click);
    ASSERT_EQ(job.m_bPause, 0);

    const std::string message = fixture.message;
    if (!message.empty()) {
        // The message is added the tick the finding opens; it fades only
        // once the messages before it have gone.
        EXPECT_TRUE(pump_.Until([&] { return ShowsInRed(Shown(message)); }, 60000))
            << "no red \"" << Shown(message) << "\" on the display";
        SaveFrame(std::string("crash-check-") + fixture.file + ".png");
    }
    // A finding never stops playback: the job plays to its end.
    ASSERT_TRUE(pump_.Until([&] { return job.m_bPause != 0; }, 60000))
        << "playback did not reach the end; at record " << job.m_index << " of " << job.m_count;
    pump_.For(50);

    const std::vector<std::string> lines = FindingLines();
    if (message.empty()) {
        EXPECT_TRUE(lines.empty()) << lines.front();
        EXPECT_TRUE(job.m_check.Findings().empty());
        return;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Kerfo finding: " + message + " (interpreter line ", 0), 0u)
        << lines[0];
    ASSERT_EQ(job.m_check.Findings().size(), 1u);
    EXPECT_EQ(job.m_check.Findings()[0].lastFileLine, fixture.lastLine);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CrashCheckDlgTest, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<FixtureJob>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
