// The Tool Crib as its operator meets it: Apply saves only what was edited,
// refuses a diameter that is no positive number and says when the database
// could not be written; after Delete, OK hands back the selected tool or
// none; every way text enters a number field goes through the same rules;
// the arrow keys browse the tree without the focus leaving it. Real keys and
// clicks come through the X server (xdotool).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/dataobj.h>

#include "controls/NumericEdit.h"
#include "tests/crib/ToolBoxDialogFixture.h"
#include "tests/support/WxTestApp.h"
#include "tests/support/XInput.h"

namespace {

CToolClass WithStepover(CToolClass tool, double stepover) {
    tool.stepover = stepover;
    return tool;
}

// Tools whose stepovers no three-decimal text or fifteen-digit text holds.
class ToolBoxUneditedApply : public ToolBoxDialog {
protected:
    void SetUp() override {
        ToolBoxDialog::SetUp();
        std::vector<CToolClass> tools = {
            WithStepover(CribTool(L"Odd", kToolEndMill, true, 6, 1), 1.2345),
            WithStepover(CribTool(L"Third", kToolBallMill, true, 6.5, 2), 0.1 + 0.2),
            // V-bits whose flute lengths are written to three decimals, not
            // as their angles give them (5.196152422706632,
            // 0.21650635094610968, 6.000000000000001).
            VBit(L"V60", true, 6, 30, 5.196), VBit(L"V60in", false, 0.25, 30, 0.217),
            VBit(L"V90", true, 12, 45, 6.0)};
        ASSERT_TRUE(saveToolDatabase(database, tools));
    }
    static CToolClass VBit(const wchar_t* name, bool metric, double d, double taper, double flute) {
        CToolClass t = CribTool(name, kToolVBit, metric, d, 3);
        t.taper = taper;
        t.fluteLength = flute;
        return t;
    }
};

CNumericEdit* Field(CToolBox& dlg, int id) {
    return static_cast<CNumericEdit*>(dlg.Control(id));
}

} // namespace

TEST_F(ToolBoxUneditedApply, ApplyingTwiceWithoutAnEditSavesTheToolAsItWas) {
    const std::vector<CToolClass> before = OnDisk();
    ASSERT_EQ(before.size(), 5u);
    CToolBox dlg(nullptr, dir.path(), -1);
    Run(dlg, [&] {
        for (long index : {0L, 1L, 2L, 3L, 4L}) {
            ASSERT_TRUE(dlg.Tree()->SelectItem(ItemOf(dlg, index)));
            Click(dlg, CToolBox::IDC_APPLY);
            Click(dlg, CToolBox::IDC_APPLY);
        }
        EXPECT_TRUE(asked.empty());
        Click(dlg, CToolBox::IDC_OK);
    });
    const std::vector<CToolClass> after = OnDisk();
    ASSERT_EQ(after.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(after[i].stepover, before[i].stepover) << i;
        EXPECT_EQ(after[i].diameter, before[i].diameter) << i;
        EXPECT_EQ(after[i].perPass, before[i].perPass) << i;
        EXPECT_EQ(after[i].fluteLength, before[i].fluteLength) << i;
        EXPECT_EQ(after[i].taper, before[i].taper) << i;
        EXPECT_EQ(after[i].bottomFlat, before[i].bottomFlat) << i;
    }
}

// The fields show the values rounded to the decimals they hold; the value
// saved stays exact unless the field is edited; an edited angle works the
// flute length out again.
TEST_F(ToolBoxUneditedApply, FieldsShowRoundedValuesAndAnEditedAngleRecomputesTheFlutes) {
    CToolBox dlg(nullptr, dir.path(), -1);
    Run(dlg, [&] {
        const struct {
            long index;
            const char* flute;
            const char* percent;
            const char* perPass;
        } shown[] = {{0, "18", "20.57", "2"},
                     {1, "19.5", "4.62", "2.167"},
                     {2, "5.196", "50", "2"},
                     {3, "0.217", "50", "0.083"},
                     {4, "6", "50", "4"}};
        for (const auto& s : shown) {
            ASSERT_TRUE(dlg.Tree()->SelectItem(ItemOf(dlg, s.index)));
            EXPECT_EQ(Text(dlg, CToolBox::IDC_FLUTE), s.flute) << s.index;
            EXPECT_EQ(Text(dlg, CToolBox::IDC_STEPOVER_PERCENT), s.percent) << s.index;
            EXPECT_EQ(Text(dlg, CToolBox::IDC_PER_PASS), s.perPass) << s.index;
        }
        ASSERT_TRUE(dlg.Tree()->SelectItem(ItemOf(dlg, 2)));
        SetText(dlg, CToolBox::IDC_TAPER, "45");
        Click(dlg, CToolBox::IDC_APPLY);
        EXPECT_EQ(Text(dlg, CToolBox::IDC_FLUTE), "3");
        Click(dlg, CToolBox::IDC_OK);
    });
    EXPECT_DOUBLE_EQ(OnDisk()[2].fluteLength, 3.0);
    EXPECT_EQ(OnDisk()[2].taper, 45.0);
}

TEST_F(ToolBoxDialog, AfterDeleteOkHandsBackTheSelectedToolOrNone) {
    CToolBox dlg(nullptr, dir.path(), 1);
    Run(dlg, [&] {
        EXPECT_EQ(dlg.GetCurrentIndex(), 1);
        ASSERT_TRUE(dlg.Tree()->SelectItem(ItemOf(dlg, 2)));
        Click(dlg, CToolBox::IDC_DELETE);
        ASSERT_EQ(g_toolCrib.size(), 3u);
        // Nothing is selected: no tool to hand back, not the one that
        // moved into the deleted one's place.
        EXPECT_EQ(dlg.GetCurrentIndex(), -1);
        Click(dlg, CToolBox::IDC_DELETE); // "No Tool Selected"
        ASSERT_TRUE(dlg.Tree()->SelectItem(ItemOf(dlg, 0)));
        Click(dlg, CToolBox::IDC_DELETE);
        ASSERT_TRUE(dlg.Tree()->SelectItem(ItemOf(dlg, 1)));
        Click(dlg, CToolBox::IDC_OK);
    });
    ASSERT_EQ(g_toolCrib.size(), 2u);
    EXPECT_EQ(dlg.GetCurrentIndex(), 1);
    EXPECT_EQ(g_toolCrib[1].name, L"Quarter");
}

TEST_F(ToolBoxDialog, ApplyRefusesADiameterThatIsNoPositiveNumber) {
    const std::string before = readFile(database);
    CToolBox dlg(nullptr, dir.path(), 1);
    Run(dlg, [&] {
        SetText(dlg, CToolBox::IDC_FEED, "999");
        for (const char* diameter : {"", "0", ".", "0.0000"}) {
            asked.clear();
            Field(dlg, CToolBox::IDC_DIAMETER)->ChangeValue(diameter);
            Click(dlg, CToolBox::IDC_APPLY);
            ASSERT_EQ(asked.size(), 1u) << diameter;
            EXPECT_EQ(asked[0], "Diam must be a number greater than 0; nothing was saved.");
            // Refused before anything was read: the field keeps what was typed.
            EXPECT_EQ(Text(dlg, CToolBox::IDC_DIAMETER), diameter);
        }
        EXPECT_EQ(g_toolCrib[1].feedRate, 800);
        Click(dlg, CToolBox::IDC_CANCEL);
    });
    EXPECT_EQ(readFile(database), before);
}

TEST_F(ToolBoxDialog, AFailedSaveIsShownToTheOperator) {
    CToolBox dlg(nullptr, dir.path(), 1, [this](const std::string& l) { log.push_back(l); });
    Run(dlg, [&] {
        // The database's place is taken by a folder: no save can succeed,
        // whoever runs the test.
        std::filesystem::remove(database);
        std::filesystem::create_directory(database);
        SetText(dlg, CToolBox::IDC_FEED, "999");
        Click(dlg, CToolBox::IDC_APPLY);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].rfind("The tool database was not saved: ", 0), 0u) << asked[0];
        EXPECT_NE(asked[0].find("Tools.dat"), std::string::npos) << asked[0];
        // The edit stays in memory.
        EXPECT_EQ(g_toolCrib[1].feedRate, 999);

        ASSERT_TRUE(dlg.Tree()->SelectItem(ItemOf(dlg, 0)));
        Click(dlg, CToolBox::IDC_DELETE);
        EXPECT_EQ(asked.size(), 3u); // the question, then the failure
        Click(dlg, CToolBox::IDC_CANCEL);
    });
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(ToolBoxDialog, TextInsertedAnyWayFollowsTheFieldsRules) {
    CToolBox dlg(nullptr, dir.path(), -1);
    Run(dlg, [&] {
        CNumericEdit* diameter = Field(dlg, CToolBox::IDC_DIAMETER);
        // Inserted text is a paste of it where it lands.
        diameter->ChangeValue("");
        diameter->WriteText("0.25VBit 60deg");
        EXPECT_EQ(diameter->GetValue(), "0.25");
        diameter->SetInsertionPointEnd();
        diameter->WriteText("7.5");
        EXPECT_EQ(diameter->GetValue(), "0.257");
        // Text with no number in it changes nothing.
        diameter->WriteText("VBit");
        EXPECT_EQ(diameter->GetValue(), "0.257");
        // A number too long for the field's four decimals is cut.
        diameter->ChangeValue("1.2");
        diameter->SetInsertionPoint(3);
        diameter->WriteText("34567");
        EXPECT_EQ(diameter->GetValue(), "1.2345");
        // The stepover follows what the rules let in.
        auto* stepover = Field(dlg, CToolBox::IDC_STEPOVER);
        stepover->ChangeValue("");
        stepover->WriteText("2.5mm");
        EXPECT_EQ(stepover->GetValue(), "2.5");
        EXPECT_EQ(Text(dlg, CToolBox::IDC_STEPOVER_PERCENT), "50.000");
        Click(dlg, CToolBox::IDC_CANCEL);
    });
}

TEST_F(ToolBoxDialog, RealKeysAndTheMiddleButtonFollowTheFieldsRules) {
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    CToolBox dlg(nullptr, dir.path(), -1);
    Run(dlg, [&] {
        CNumericEdit* diameter = Field(dlg, CToolBox::IDC_DIAMETER);
        diameter->ChangeValue("");
        ASSERT_TRUE(XClickAt(diameter, 1));
        ASSERT_TRUE(WaitFor([&] { return diameter->HasFocus(); }));
        // Shift with the digit keys types punctuation: none of it lands.
        ASSERT_TRUE(XKeys("1 shift+1 shift+2 shift+3 shift+4 shift+5 shift+6 shift+7 shift+8 "
                          "shift+9 shift+0 period 5"));
        // Keys arrive in order: once the last one has landed, every one before
        // it has been handled.
        ASSERT_TRUE(WaitFor([&] {
            const wxString v = diameter->GetValue();
            return !v.empty() && v.Last() == '5';
        }));
        EXPECT_EQ(diameter->GetValue(), "1.5");

        // The middle button pastes the primary selection: only its number.
        wxTheClipboard->UsePrimarySelection(true);
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTheClipboard->SetData(new wxTextDataObject("0.25VBit 60deg"));
        wxTheClipboard->Close();
        wxTheClipboard->UsePrimarySelection(false);
        diameter->ChangeValue("");
        ASSERT_TRUE(XClickAt(diameter, 2));
        ASSERT_TRUE(WaitFor([&] { return !diameter->GetValue().empty(); }));
        // A key sent after the click lands after all that the click did.
        ASSERT_TRUE(XKeys("Home"));
        ASSERT_TRUE(WaitFor([&] { return diameter->GetInsertionPoint() == 0; }));
        EXPECT_EQ(diameter->GetValue(), "0.25");
        // The selection's text is given back: wx holds it until cleared.
        wxTheClipboard->UsePrimarySelection(true);
        if (wxTheClipboard->Open()) {
            wxTheClipboard->Clear();
            wxTheClipboard->Close();
        }
        wxTheClipboard->UsePrimarySelection(false);
        Click(dlg, CToolBox::IDC_CANCEL);
    });
}

// Ctrl+A selects the whole text, so that what is typed next replaces it,
// in the number fields and the name alike.
TEST_F(ToolBoxDialog, CtrlASelectsTheWholeTextAndTypingReplacesIt) {
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    CToolBox dlg(nullptr, dir.path(), 0);
    Run(dlg, [&] {
        const struct {
            int id;
            const char* keys;
            const char* text;
        } fields[] = {{CToolBox::IDC_FLUTE, "7", "7"},
                      {CToolBox::IDC_DIAMETER, "3 period 5", "3.5"},
                      {CToolBox::IDC_SPINDLE, "9", "9"},
                      {CToolBox::IDC_NAME, "X", "X"}};
        for (const auto& f : fields) {
            auto* field = static_cast<wxTextCtrl*>(dlg.Control(f.id));
            ASSERT_FALSE(field->GetValue().empty());
            ASSERT_TRUE(XClickAt(field, 1));
            ASSERT_TRUE(WaitFor([&] { return field->HasFocus(); }));
            // The caret where the click left it, nothing selected.
            field->SetSelection(field->GetLastPosition(), field->GetLastPosition());
            ASSERT_TRUE(XKeys("ctrl+a"));
            EXPECT_TRUE(WaitFor([&] {
                long from = 0, to = 0;
                field->GetSelection(&from, &to);
                return from == 0 && to == field->GetLastPosition();
            })) << f.id;
            ASSERT_TRUE(XKeys(f.keys));
            EXPECT_TRUE(WaitFor([&] { return field->GetValue() == f.text; }))
                << f.id << ": " << field->GetValue();
        }
        Click(dlg, CToolBox::IDC_CANCEL);
    });
}

TEST_F(ToolBoxDialog, ArrowKeysBrowseTheToolsAndTheFocusStaysInTheTree) {
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    CToolBox dlg(nullptr, dir.path(), -1);
    Run(dlg, [&] {
        CCherryTree* tree = dlg.Tree();
        const CherryTree::ItemLayout* flat = tree->Model().Layout(ItemOf(dlg, 0));
        ASSERT_NE(flat, nullptr);
        ASSERT_TRUE(XClickAt(
            tree, 1,
            wxPoint((flat->labelRect.left + flat->labelRect.right) / 2, flat->labelRect.top + 3)));
        ASSERT_TRUE(WaitFor([&] { return Text(dlg, CToolBox::IDC_NAME) == "Flat6"; }));
        ASSERT_TRUE(WaitFor([&] { return tree->HasFocus(); }));
        // Flat6, then its folders' neighbours down to the ball mill.
        ASSERT_TRUE(XKeys("Down Down"));
        ASSERT_TRUE(WaitFor([&] { return Text(dlg, CToolBox::IDC_NAME) == "Ball10"; }));
        EXPECT_TRUE(tree->HasFocus());
        ASSERT_TRUE(XKeys("Up Up"));
        ASSERT_TRUE(WaitFor([&] { return Text(dlg, CToolBox::IDC_NAME) == "Flat6"; }));
        EXPECT_TRUE(tree->HasFocus());
        EXPECT_EQ(dlg.GetCurrentIndex(), 0);
        Click(dlg, CToolBox::IDC_CANCEL);
    });
}

TEST_F(ToolBoxDialog, TypingIntoTheUnitsBoxIsNotCutShort) {
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    CToolBox dlg(nullptr, dir.path(), 1);
    Run(dlg, [&] {
        auto* units = static_cast<wxComboBox*>(dlg.Control(CToolBox::IDC_UNITS));
        ASSERT_TRUE(XClickAt(units, 1, wxPoint(10, units->GetClientSize().y / 2)));
        ASSERT_TRUE(XKeys("ctrl+a i n slash m i n"));
        ASSERT_TRUE(WaitFor([&] { return units->GetValue() == "in/min"; })) << units->GetValue();
        // Typed in full, the unit counts as chosen.
        Click(dlg, CToolBox::IDC_APPLY);
        EXPECT_EQ(g_toolCrib[1].feedType, kFeedInPerMin);
        Click(dlg, CToolBox::IDC_CANCEL);
    });
}
