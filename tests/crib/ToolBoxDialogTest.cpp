// The Tool Crib dialog in a real window over a support folder of its own:
// the tree of units, kinds and tools; selecting a tool shows it; Apply saves
// an edited tool or, when the operator agrees, adds a new one; OK saves
// nothing; Delete asks first and spares folders; import and export; the
// stepover fields follow each other; the preview window draws the tool and
// turns it.
//
// With KERFO_CRIB_SCREENSHOT set to a file name, the first test leaves a
// screenshot of the screen there (ImageMagick's import).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "controls/NumSpinCtrl.h"
#include "controls/NumericEdit.h"
#include "display/crib/ToolBox.h"
#include "display/crib/ToolDisplay.h"
#include "tests/crib/ToolBoxDialogFixture.h"
#include "tests/support/WxTestApp.h"
#include "tools/ToolDatabase.h"
#include "tools/ToolTable.h"

TEST_F(ToolBoxDialog, TreeSelectApplyOkAndThePreview) {
    CToolBox dlg(nullptr, dir.path(), -1, [this](const std::string& l) { log.push_back(l); });
    std::vector<unsigned char> rgb;
    double spinBefore = 0;
    const int result = Run(dlg, [&] {
        CCherryTree* tree = dlg.Tree();
        // Four tools under their units and kinds, every branch open.
        ASSERT_EQ(g_toolCrib.size(), 4u);
        const auto flat = ItemOf(dlg, 0);
        const auto vbit = ItemOf(dlg, 2);
        ASSERT_NE(flat, CherryTree::kNoItem);
        EXPECT_EQ(tree->Model().GetParent(flat), ItemNamed(dlg, "EndMills"));
        EXPECT_EQ(tree->GetItemText(tree->Model().GetParent(tree->Model().GetParent(flat))),
                  "Metric");
        EXPECT_EQ(tree->GetItemText(tree->Model().GetParent(vbit)), "VBits");
        EXPECT_EQ(tree->GetItemText(tree->Model().GetParent(tree->Model().GetParent(vbit))),
                  "Standard");
        EXPECT_EQ(tree->Model().VisibleItems().size(), 10u + 4u);

        // A new metric tool at first.
        EXPECT_EQ(Text(dlg, CToolBox::IDC_DIAMETER), "5");
        EXPECT_EQ(Text(dlg, CToolBox::IDC_FEED), "500");
        EXPECT_EQ(static_cast<wxComboBox*>(dlg.Control(CToolBox::IDC_UNITS))->GetValue(), "mm/sec");
        EXPECT_EQ(Text(dlg, CToolBox::IDC_NAME), "UnNamed");

        // Selecting the ball mill shows it.
        ASSERT_TRUE(tree->SelectItem(ItemOf(dlg, 1)));
        EXPECT_EQ(Text(dlg, CToolBox::IDC_NAME), "Ball10");
        EXPECT_EQ(Text(dlg, CToolBox::IDC_DIAMETER), "10");
        EXPECT_EQ(static_cast<wxComboBox*>(dlg.Control(CToolBox::IDC_TOOL_TYPE))->GetValue(),
                  "BallMill");
        EXPECT_EQ(static_cast<wxStaticText*>(dlg.Control(CToolBox::IDC_STEPOVER_UNIT))->GetLabel(),
                  "mms");
        EXPECT_TRUE(dlg.Control(CToolBox::IDC_DELETE)->IsEnabled());
        EXPECT_EQ(dlg.GetCurrentIndex(), 1);

        // The preview shows it, lit, over the gradient.
        ASSERT_TRUE(dlg.Preview()->RenderFrame(&rgb));
        spinBefore = dlg.PreviewObject().spinAngle;
        // The preview's timer turns the tool.
        EXPECT_TRUE(WaitFor([&] { return dlg.PreviewObject().spinAngle < spinBefore; }, 30000));

        if (const char* shot = std::getenv("KERFO_CRIB_SCREENSHOT")) {
            for (int i = 0; i < 50; ++i) {
                wxMilliSleep(10);
                wxYield();
            }
            EXPECT_EQ(std::system(("import -window root " + std::string(shot)).c_str()), 0);
        }

        // An edited feed, applied under the same name, replaces the tool.
        SetText(dlg, CToolBox::IDC_FEED, "1234.5");
        Click(dlg, CToolBox::IDC_APPLY);
        EXPECT_TRUE(asked.empty());
        // Edited after Apply, then OK: nothing more is saved.
        SetText(dlg, CToolBox::IDC_PLUNGE, "77");
        Click(dlg, CToolBox::IDC_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(dlg.IsClosing());
    EXPECT_EQ(dlg.GetCurrentIndex(), 1);
    ASSERT_EQ(g_toolCrib.size(), 4u);
    EXPECT_EQ(g_toolCrib[1].name, L"Ball10");
    EXPECT_EQ(g_toolCrib[1].feedRate, 1234.5);
    EXPECT_EQ(g_toolCrib[1].plungeRate, 300);
    EXPECT_EQ(OnDisk()[1].feedRate, 1234.5);
    EXPECT_EQ(OnDisk()[1].plungeRate, 300);
    EXPECT_EQ(dlg.Form().plungeRate, 77);
    EXPECT_TRUE(log.empty());

    // The frame: gradient in the corners, the tool in the middle.
    const ToolDisplay* preview = dlg.Preview();
    const int w = preview->ClientWidth();
    const int h = preview->ClientHeight();
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w) * h * 3);
    auto px = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; };
    auto sum = [](const unsigned char* p) { return p[0] + p[1] + p[2]; };
    EXPECT_GT(sum(px(1, 1)), 150);
    EXPECT_GT(sum(px(w - 2, h - 2)), 150);
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* a = px(x, y);
            const unsigned char* edge = px(1, y);
            differing += (std::abs(a[0] - edge[0]) + std::abs(a[1] - edge[1]) +
                          std::abs(a[2] - edge[2])) > 30;
        }
    EXPECT_GT(differing, w * h / 20);
    // The timer turned the tool.
    EXPECT_LT(dlg.PreviewObject().spinAngle, spinBefore);
}

TEST_F(ToolBoxDialog, AddingANewToolAsksFirst) {
    CToolBox dlg(nullptr, dir.path(), 0);
    Run(dlg, [&] {
        EXPECT_EQ(Text(dlg, CToolBox::IDC_NAME), "Flat6");
        EXPECT_EQ(dlg.GetCurrentIndex(), 0);
        SetText(dlg, CToolBox::IDC_NAME, "Drill-6");
        answer = wxNO;
        Click(dlg, CToolBox::IDC_APPLY);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "Add this tool to Database?");
        EXPECT_EQ(g_toolCrib.size(), 4u);
        EXPECT_EQ(Text(dlg, CToolBox::IDC_NAME), "Drill-6");

        answer = wxYES;
        Click(dlg, CToolBox::IDC_APPLY);
        ASSERT_EQ(g_toolCrib.size(), 5u);
        EXPECT_EQ(g_toolCrib[4].name, L"Drill");
        EXPECT_EQ(Text(dlg, CToolBox::IDC_NAME), "Drill");
        EXPECT_EQ(dlg.Tree()->GetSelection(), ItemOf(dlg, 4));
        EXPECT_EQ(dlg.GetCurrentIndex(), 4);
        Click(dlg, CToolBox::IDC_CANCEL);
    });
    EXPECT_EQ(OnDisk().size(), 5u);
    EXPECT_EQ(OnDisk()[4].name, L"Drill");
}

TEST_F(ToolBoxDialog, DeleteAsksAndSparesFolders) {
    CToolBox dlg(nullptr, dir.path(), -1);
    Run(dlg, [&] {
        CCherryTree* tree = dlg.Tree();
        // Nothing selected.
        dlg.Delete();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "No Tool Selected");
        // A folder: asked, then nothing is deleted; the blank spacer behaves
        // like a folder.
        tree->SelectAny(ItemNamed(dlg, "EndMills"));
        EXPECT_FALSE(dlg.Control(CToolBox::IDC_DELETE)->IsEnabled());
        dlg.Delete();
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1], "Delete Tool: Are you sure?");
        EXPECT_EQ(g_toolCrib.size(), 4u);
        tree->SelectAny(ItemNamed(dlg, " "));
        EXPECT_FALSE(dlg.Control(CToolBox::IDC_DELETE)->IsEnabled());
        EXPECT_FALSE(tree->SelectItem(ItemNamed(dlg, "VBits")));

        // A tool, answered No, then Yes.
        ASSERT_TRUE(tree->SelectItem(ItemOf(dlg, 2)));
        answer = wxNO;
        Click(dlg, CToolBox::IDC_DELETE);
        EXPECT_EQ(g_toolCrib.size(), 4u);
        answer = wxYES;
        Click(dlg, CToolBox::IDC_DELETE);
        ASSERT_EQ(g_toolCrib.size(), 3u);
        EXPECT_EQ(g_toolCrib[2].name, L"Quarter");
        EXPECT_EQ(tree->GetSelection(), CherryTree::kNoItem);
        EXPECT_FALSE(dlg.Control(CToolBox::IDC_DELETE)->IsEnabled());
        Click(dlg, CToolBox::IDC_OK);
    });
    EXPECT_EQ(OnDisk().size(), 3u);
}

TEST_F(ToolBoxDialog, StepoverFieldsFollowEachOther) {
    CToolBox dlg(nullptr, dir.path(), -1);
    Run(dlg, [&] {
        EXPECT_EQ(Text(dlg, CToolBox::IDC_DIAMETER), "5");
        SetText(dlg, CToolBox::IDC_STEPOVER, "10");
        EXPECT_EQ(Text(dlg, CToolBox::IDC_STEPOVER_PERCENT), "200.000");
        SetText(dlg, CToolBox::IDC_STEPOVER_PERCENT, "50");
        EXPECT_EQ(Text(dlg, CToolBox::IDC_STEPOVER), "2.500");
        // The metric box switches the unit labels.
        auto* metric = static_cast<wxCheckBox*>(dlg.Control(CToolBox::IDC_METRIC));
        metric->SetValue(false);
        wxCommandEvent click(wxEVT_CHECKBOX, CToolBox::IDC_METRIC);
        click.SetEventObject(metric);
        metric->ProcessWindowEvent(click);
        EXPECT_EQ(static_cast<wxStaticText*>(dlg.Control(CToolBox::IDC_PER_PASS_UNIT))->GetLabel(),
                  "inches");
        Click(dlg, CToolBox::IDC_CANCEL);
    });
}

TEST_F(ToolBoxDialog, ImportAndExport) {
    CToolBox dlg(nullptr, dir.path(), -1);
    const std::string table = dir / "mytools.txt";
    Run(dlg, [&] {
        dlg.chooseFile = [](bool) { return wxString(); };
        dlg.Export();
        dlg.Import();
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0], "Tool export failed on file creation.");
        EXPECT_EQ(asked[1], "Tool Import failed on file open.");

        dlg.chooseFile = [&](bool) { return wxString::FromUTF8(table); };
        dlg.Export();
        dlg.Import();
        EXPECT_EQ(g_toolCrib.size(), 8u);
        // Every tool is in the tree twice now.
        EXPECT_NE(ItemOf(dlg, 7), CherryTree::kNoItem);
        EXPECT_EQ(dlg.Tree()->GetSelection(), CherryTree::kNoItem);
        Click(dlg, CToolBox::IDC_OK);
    });
    EXPECT_EQ(OnDisk().size(), 8u);
    EXPECT_EQ(readFile(table).substr(0, 2), "4,");
}

TEST_F(ToolBoxDialog, NumberFieldsFilterKeysAndPastesAndTheSpinSteps) {
    CToolBox dlg(nullptr, dir.path(), -1);
    Run(dlg, [&] {
        auto* diameter = static_cast<CNumericEdit*>(dlg.Control(CToolBox::IDC_DIAMETER));
        EXPECT_EQ(diameter->maxFractionDigits(), 4);
        EXPECT_EQ(
            static_cast<CNumericEdit*>(dlg.Control(CToolBox::IDC_SPINDLE))->maxFractionDigits(), 0);
        diameter->ChangeValue("1.2345");
        diameter->SetInsertionPointEnd();
        EXPECT_EQ(diameter->FilterKey('5', false), NumericRules::KeyVerdict::Reject);
        diameter->SetInsertionPoint(0);
        EXPECT_EQ(diameter->FilterKey('5', false), NumericRules::KeyVerdict::Accept);
        EXPECT_EQ(diameter->FilterKey(VirtualKeyFromWx('q'), false),
                  NumericRules::KeyVerdict::Drop);
        EXPECT_EQ(diameter->FilterKey(VirtualKeyFromWx(WXK_SPACE), false),
                  NumericRules::KeyVerdict::Reject);
        EXPECT_EQ(diameter->FilterKey(VirtualKeyFromWx(WXK_BACK), false),
                  NumericRules::KeyVerdict::Accept);

        diameter->ChangeValue("");
        EXPECT_TRUE(diameter->PasteText("  12.3456789abc"));
        EXPECT_EQ(diameter->GetValue(), "12.3456");
        EXPECT_FALSE(diameter->PasteText("-3"));
        EXPECT_EQ(diameter->GetValue(), "12.3456");

        // The tool number's spin: 0 to 50 by 1.
        auto* spin = static_cast<CNumSpinCtrl*>(dlg.Control(CToolBox::IDC_TOOL_NUMBER_SPIN));
        EXPECT_EQ(spin->GetPositionCount(), 50);
        SetText(dlg, CToolBox::IDC_TOOL_NUMBER, "49");
        spin->Click(1);
        EXPECT_EQ(Text(dlg, CToolBox::IDC_TOOL_NUMBER), "50");
        spin->Click(1);
        EXPECT_EQ(Text(dlg, CToolBox::IDC_TOOL_NUMBER), "50");
        EXPECT_EQ(spin->GetPosition(), 50);
        SetText(dlg, CToolBox::IDC_TOOL_NUMBER, "0");
        spin->Click(-1);
        EXPECT_EQ(Text(dlg, CToolBox::IDC_TOOL_NUMBER), "0");

        // A spin click sends the focus on to the diameter; typing into the
        // tool number keeps it there, digit after digit.
        wxWindow* number = dlg.Control(CToolBox::IDC_TOOL_NUMBER);
        wxWindow* diameterField = dlg.Control(CToolBox::IDC_DIAMETER);
        number->SetFocus();
        for (int i = 0; i < 50 && !number->HasFocus(); ++i) {
            wxMilliSleep(10);
            wxYield();
        }
        if (number->HasFocus()) {
            for (const char* digit : {"1", "2"}) {
                wxKeyEvent typed(wxEVT_CHAR);
                typed.m_keyCode = digit[0];
                number->GetEventHandler()->ProcessEvent(typed);
                static_cast<wxTextCtrl*>(number)->AppendText(digit);
            }
            EXPECT_TRUE(number->HasFocus());
            EXPECT_EQ(Text(dlg, CToolBox::IDC_TOOL_NUMBER), "012");
            spin->Click(1);
            EXPECT_TRUE(diameterField->HasFocus());
        }
        Click(dlg, CToolBox::IDC_CANCEL);
    });
}

TEST_F(ToolBoxDialog, TreeRowsAsDrawnAndTheHotParents) {
    CToolBox dlg(nullptr, dir.path(), -1);
    Run(dlg, [&] {
        CCherryTree* tree = dlg.Tree();
        tree->Refresh();
        tree->Update();
        const auto metric = ItemNamed(dlg, "Metric");
        const auto endMills = ItemNamed(dlg, "EndMills");
        const auto flat = ItemOf(dlg, 0);
        const CherryTree::ItemLayout* m = tree->Model().Layout(metric);
        const CherryTree::ItemLayout* e = tree->Model().Layout(endMills);
        const CherryTree::ItemLayout* f = tree->Model().Layout(flat);
        ASSERT_TRUE(m && e && f);
        // Nodes at 20, folders and their tools at 40; the tool's icon comes
        // before its text, the folder's button before the folder.
        EXPECT_EQ(m->labelRect.left, 20);
        EXPECT_EQ(e->labelRect.left, 40);
        EXPECT_EQ(f->leftImagesRect.left, 40);
        EXPECT_EQ(f->labelRect.left, 40 + 32 + 2);
        EXPECT_EQ(m->buttonRect.right, 18);
        EXPECT_EQ(m->labelRect.top, tree->GetRowHeight());

        auto middle = [](const CherryTree::Rect& r) {
            return wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        };
        tree->TrackCursor(middle(m->labelRect));
        EXPECT_EQ(tree->GetHotItem(), metric);
        tree->TrackCursor(middle(f->labelRect));
        EXPECT_EQ(tree->GetHotItem(), CherryTree::kNoItem);

        // A click on a folder's label: the control's own selection refuses
        // it, the tree's standard one takes it; on its button, it closes.
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetPosition(middle(e->labelRect));
        tree->ProcessWindowEvent(down);
        EXPECT_EQ(tree->GetSelection(), endMills);
        EXPECT_FALSE(dlg.Control(CToolBox::IDC_DELETE)->IsEnabled());
        down.SetPosition(middle(e->buttonRect));
        tree->ProcessWindowEvent(down);
        EXPECT_FALSE(tree->Model().IsExpanded(endMills));
        Click(dlg, CToolBox::IDC_CANCEL);
    });
}

TEST_F(ToolBoxDialog, KeyPressesPassThroughTheFieldsFilter) {
    CToolBox dlg(nullptr, dir.path(), -1);
    Run(dlg, [&] {
        auto* flute = static_cast<CNumericEdit*>(dlg.Control(CToolBox::IDC_FLUTE));
        flute->ChangeValue("12.345");
        flute->SetInsertionPointEnd();
        // A key the filter takes goes on to the field (the handler skips
        // it); one it refuses or drops ends there.
        auto swallowed = [&](int keyCode) {
            wxKeyEvent down(wxEVT_KEY_DOWN);
            down.m_keyCode = keyCode;
            down.SetEventObject(flute);
            return flute->GetEventHandler()->ProcessEvent(down);
        };
        EXPECT_TRUE(swallowed('6'));
        EXPECT_TRUE(swallowed('X'));
        EXPECT_TRUE(swallowed(WXK_SPACE));
        EXPECT_FALSE(swallowed(WXK_BACK));
        EXPECT_FALSE(swallowed(WXK_LEFT));
        flute->SetInsertionPoint(1);
        EXPECT_FALSE(swallowed('6'));
        Click(dlg, CToolBox::IDC_CANCEL);
    });
}
