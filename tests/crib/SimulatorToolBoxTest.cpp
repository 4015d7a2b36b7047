// The simulator's ToolBox button: it runs the Tool Crib modally over the
// host's support folder, starting at the simulator's tool in use; with
// "what if" tools on, the tool picked there becomes the simulator's tool.
#include <gtest/gtest.h>

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "display/crib/ToolBox.h"
#include "display/crib/ToolDisplay.h"
#include "sim/dialog/KerfoDlg.h"
#include "tests/crib/CribTestSupport.h"
#include "tests/support/WxTestApp.h"

namespace {

// A host with no job loaded; log lines are kept.
class NoJobHost : public HostLink {
public:
    int ToolPathGetExecution(int, const void**) override { return -1; }
    int CntlGetPoundVar(int, double* value) override {
        *value = 210.0;
        return 0;
    }
    void LogToHost(const std::string& text) override { log.push_back(text); }
    std::vector<std::string> log;
};

class SimulatorToolBox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok);
        dlg = new CKerfoDlg(nullptr, link, host.path());
        dlg->Show();
        dlg->InitDialog();
        ASSERT_NE(dlg->Job(), nullptr);
        ASSERT_EQ(g_toolCrib.size(), 4u);
    }
    void TearDown() override {
        dlg->Destroy();
        pump.For(50);
    }

    // Presses ToolBox; inside the crib's own modal run, picks the tool of
    // crib index pick (none: -1), deletes it when asked to, and closes the
    // crib with OK. Returns the index the crib started on.
    int PressToolBox(long pick, bool deletePick = false, int closeWith = CToolBox::IDC_OK) {
        int started = -2;
        dlg->CallAfter([&] {
            CToolBox* crib = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if ((crib = dynamic_cast<CToolBox*>(w)) != nullptr)
                    break;
            ASSERT_NE(crib, nullptr);
            started = crib->GetCurrentIndex();
            CCherryTree* tree = crib->Tree();
            for (auto i = tree->GetFirstItem(); pick >= 0 && i != CherryTree::kNoItem;
                 i = tree->GetNextItemInOrder(i))
                if (tree->GetItemData(i) == pick)
                    tree->SelectItem(i);
            if (deletePick) {
                crib->ask = [](const wxString&, long) { return wxYES; };
                crib->Delete();
            }
            wxCommandEvent close(wxEVT_BUTTON, closeWith);
            crib->FindWindow(closeWith)->GetEventHandler()->ProcessEvent(close);
        });
        wxWindow* button = dlg->FindWindow(IDC_TOOLBOX);
        EXPECT_TRUE(button->IsEnabled());
        wxCommandEvent click(wxEVT_BUTTON, IDC_TOOLBOX);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        return started;
    }

    CribHostDir host{CribStarterTools()};
    NoJobHost link;
    WxPump pump;
    CKerfoDlg* dlg = nullptr;
};

} // namespace

TEST_F(SimulatorToolBox, WhatIfToolsTakeTheCribsPick) {
    dlg->Job()->m_cribIndex = 1;
    dlg->Job()->m_bWhatIf = 1;
    EXPECT_EQ(PressToolBox(2), 1);
    EXPECT_EQ(dlg->Job()->m_cribIndex, 2);
    EXPECT_EQ(dlg->GetRequestedTool(), 3);
}

TEST_F(SimulatorToolBox, WithoutWhatIfTheJobKeepsItsTool) {
    dlg->Job()->m_cribIndex = 0;
    dlg->Job()->m_bWhatIf = 0;
    const int requested = dlg->GetRequestedTool();
    EXPECT_EQ(PressToolBox(3), 0);
    EXPECT_EQ(dlg->Job()->m_cribIndex, 0);
    EXPECT_EQ(dlg->GetRequestedTool(), requested);
}

TEST_F(SimulatorToolBox, WhatIfToolsAfterADeleteKeepTheirTool) {
    dlg->Job()->m_cribIndex = 1;
    dlg->Job()->m_bWhatIf = 1;
    const int requested = dlg->GetRequestedTool();
    // The tool of index 2 goes; index 2 is then Quarter, which nobody picked.
    EXPECT_EQ(PressToolBox(2, true), 1);
    ASSERT_EQ(g_toolCrib.size(), 3u);
    EXPECT_EQ(dlg->Job()->m_cribIndex, 1);
    EXPECT_EQ(dlg->GetRequestedTool(), requested);
}

// The tool in use deleted with "what if" tools on: the simulator says so and
// takes no tool; the crib then opens with nothing selected, and OK with
// nothing selected or Cancel leave it so, until a tool is picked with OK.
TEST_F(SimulatorToolBox, TheToolInUseDeletedLeavesNoToolUntilOneIsPicked) {
    dlg->Job()->m_bWhatIf = 1;
    EXPECT_EQ(PressToolBox(2), 0);
    ASSERT_EQ(dlg->GetRequestedTool(), 3);
    ASSERT_EQ(dlg->Job()->m_cribIndex, 2);
    EXPECT_EQ(PressToolBox(2, true), 2);
    ASSERT_EQ(g_toolCrib.size(), 3u);
    EXPECT_TRUE(dlg->Job()->NoToolChosen());
    EXPECT_EQ(dlg->GetRequestedTool(), -1);
    const auto& messages = dlg->m_pDisplay->overlay.messages;
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const timemess& m) {
        return m.text.rfind("The tool in use was deleted", 0) == 0;
    }));
    // Nothing selected on opening; OK with nothing selected changes nothing.
    EXPECT_EQ(PressToolBox(-1), -1);
    EXPECT_TRUE(dlg->Job()->NoToolChosen());
    // Cancel with a tool selected changes nothing either.
    EXPECT_EQ(PressToolBox(0, false, CToolBox::IDC_CANCEL), -1);
    EXPECT_TRUE(dlg->Job()->NoToolChosen());
    EXPECT_EQ(dlg->GetRequestedTool(), -1);
    // Picked with OK: that tool is in use, and the crib opens on it.
    EXPECT_EQ(PressToolBox(0), -1);
    EXPECT_FALSE(dlg->Job()->NoToolChosen());
    EXPECT_EQ(dlg->GetRequestedTool(), 1);
    EXPECT_EQ(PressToolBox(-1, false, CToolBox::IDC_CANCEL), 0);
}

TEST_F(SimulatorToolBox, CancelNeverChangesTheToolInUse) {
    dlg->Job()->m_cribIndex = 1;
    dlg->Job()->m_bWhatIf = 1;
    dlg->SetRequestedTool(2);
    EXPECT_EQ(PressToolBox(3, false, CToolBox::IDC_CANCEL), 1);
    EXPECT_EQ(dlg->Job()->m_cribIndex, 1);
    EXPECT_EQ(dlg->GetRequestedTool(), 2);
}
