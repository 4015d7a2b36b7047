// The fixture of the Tool Crib dialog tests: a host directory whose support
// folder holds the four starter tools, the dialog run modally with its
// questions answered by the test, and helpers that click, read and write its
// controls and find tree items.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "display/crib/ToolBox.h"
#include "display/crib/ToolDisplay.h"
#include "tests/crib/CribTestSupport.h"

// A host directory whose support folder holds a crib of four tools and the
// shipped tool profile.
class ToolBoxDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok);
        g_toolCrib.clear();
        g_bMetric = true;
    }

    // Runs the dialog modally; steps runs inside its loop once the window is
    // on the screen, and ends the dialog (Cancel when the steps did not).
    int Run(CToolBox& dlg, const std::function<void()>& steps) {
        dlg.ask = [this](const wxString& message, long) {
            asked.push_back(message.ToStdString());
            return answer;
        };
        dlg.CallAfter([&dlg, steps] {
            for (int i = 0; i < 300 && !(dlg.Preview() && dlg.Preview()->IsShownOnScreen()); ++i) {
                wxMilliSleep(10);
                wxYield();
            }
            steps();
            // A failed assertion leaves the steps early: the dialog still ends.
            if (dlg.IsModal())
                dlg.EndModal(wxID_CANCEL);
        });
        return dlg.ShowModal();
    }

    // Handles events until done() holds or ms have passed; done()'s answer.
    template <class Done> static bool WaitFor(Done done, int ms = 5000) {
        for (int waited = 0; waited < ms && !done(); waited += 5) {
            wxMilliSleep(5);
            wxYield();
        }
        return done();
    }
    static void Click(CToolBox& dlg, int id) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(dlg.Control(id));
        dlg.Control(id)->ProcessWindowEvent(click);
    }
    static wxString Text(CToolBox& dlg, int id) {
        return static_cast<wxTextCtrl*>(dlg.Control(id))->GetValue();
    }
    static void SetText(CToolBox& dlg, int id, const wxString& text) {
        static_cast<wxTextCtrl*>(dlg.Control(id))->SetValue(text);
    }
    // The first tree item, in order, that the test accepts.
    static CherryTree::ItemId Find(CToolBox& dlg,
                                   const std::function<bool(CherryTree::ItemId)>& test) {
        CCherryTree* tree = dlg.Tree();
        for (auto i = tree->GetFirstItem(); i != CherryTree::kNoItem;
             i = tree->GetNextItemInOrder(i))
            if (test(i))
                return i;
        return CherryTree::kNoItem;
    }
    static CherryTree::ItemId ItemOf(CToolBox& dlg, long data) {
        return Find(dlg, [&](CherryTree::ItemId i) { return dlg.Tree()->GetItemData(i) == data; });
    }
    static CherryTree::ItemId ItemNamed(CToolBox& dlg, const wxString& text) {
        return Find(dlg, [&](CherryTree::ItemId i) { return dlg.Tree()->GetItemText(i) == text; });
    }
    std::vector<CToolClass> OnDisk() const { return host.OnDisk(); }

    CribHostDir host{CribStarterTools()};
    TempDir& dir = host.dir;
    const std::string& database = host.database;
    std::vector<std::string> asked;
    std::vector<std::string> log;
    int answer = wxYES;
};
