// The Tool Crib's layout with the platform's theme and font: every control
// lies inside the dialog, none overlaps another, the controls of a group box
// lie within it, and every text is shown whole: labels, buttons and boxes at
// their best size, number fields wide enough for a value of their decimals.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "tests/crib/ToolBoxDialogFixture.h"
#include "tests/support/WxTestApp.h"

namespace {

std::string Describe(const wxWindow* w) {
    std::ostringstream out;
    const wxRect r = w->GetRect();
    out << w->GetClassInfo()->GetClassName() << " " << w->GetId() << " \""
        << w->GetLabel().ToStdString() << "\" at " << r.x << "," << r.y << " " << r.width << "x"
        << r.height;
    return out.str();
}

// The longest text a field shows for a tool of ordinary size, rounded to the
// field's decimals.
const std::map<int, const char*> kFieldSamples = {
    {CToolBox::IDC_DIAMETER, "12.3456"},   {CToolBox::IDC_PER_PASS, "12.345"},
    {CToolBox::IDC_STEPOVER, "12.345"},    {CToolBox::IDC_STEPOVER_PERCENT, "100.000"},
    {CToolBox::IDC_TAPER, "45.5"},         {CToolBox::IDC_RADIUS, "12.3456"},
    {CToolBox::IDC_FLAT, "12.3456"},       {CToolBox::IDC_FLUTE, "152.400"},
    {CToolBox::IDC_SPINDLE, "60000"},      {CToolBox::IDC_FEED, "12345.67"},
    {CToolBox::IDC_PLUNGE, "12345.67"},    {CToolBox::IDC_TOOL_NUMBER, "50"},
    {CToolBox::IDC_NAME, "EndMill 6mm 2F"}};

} // namespace

TEST_F(ToolBoxDialog, EveryTextIsShownWholeAndNoControlOverlapsAnother) {
    CToolBox dlg(nullptr, dir.path(), 2);
    Run(dlg, [&] {
        const wxRect client(dlg.GetClientSize());
        std::vector<wxWindow*> controls;
        std::vector<wxStaticBox*> boxes;
        for (wxWindow* w : dlg.GetChildren()) {
            if (!w->IsShown())
                continue;
            if (auto* box = dynamic_cast<wxStaticBox*>(w))
                boxes.push_back(box);
            else
                controls.push_back(w);
        }
        for (wxWindow* w : dlg.GetChildren()) {
            if (w->IsShown()) {
                EXPECT_TRUE(client.Contains(w->GetRect())) << Describe(w);
            }
        }

        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i]->GetRect().Intersects(controls[j]->GetRect()))
                    << Describe(controls[i]) << " overlaps " << Describe(controls[j]);

        // A control that reaches into a group box lies wholly inside it,
        // below its caption.
        for (wxStaticBox* box : boxes) {
            int top = 0;
            int other = 0;
            box->GetBordersForSizer(&top, &other);
            const wxRect r = box->GetRect();
            const wxRect inside(r.x + other, r.y + top, r.width - 2 * other,
                                r.height - top - other);
            for (wxWindow* w : controls) {
                if (w->GetRect().Intersects(r)) {
                    EXPECT_TRUE(inside.Contains(w->GetRect()))
                        << Describe(w) << " is not inside " << Describe(box);
                }
            }
            for (wxStaticBox* b : boxes) {
                if (b != box) {
                    EXPECT_FALSE(b->GetRect().Intersects(r)) << Describe(b) << Describe(box);
                }
            }
        }

        for (wxWindow* w : controls) {
            const wxSize size = w->GetSize();
            wxSize need = w->GetBestSize();
            if (auto* text = dynamic_cast<wxTextCtrl*>(w)) {
                auto sample = kFieldSamples.find(w->GetId());
                ASSERT_NE(sample, kFieldSamples.end()) << Describe(w);
                // GTK's best height of a shown field is more than a line
                // needs; a line of text and the field's frame is enough.
                need = wxSize(text->GetSizeFromText(sample->second).x, text->GetCharHeight() + 8);
            } else if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
                int widest = 0;
                for (const wxString& s : combo->GetStrings())
                    widest = std::max(widest, combo->GetTextExtent(s).x);
                need.x = combo->GetSizeFromTextSize(widest).x;
                need.y = combo->GetCharHeight() + 8;
            } else if (dynamic_cast<wxStaticText*>(w) == nullptr &&
                       dynamic_cast<wxButton*>(w) == nullptr &&
                       dynamic_cast<wxCheckBox*>(w) == nullptr) {
                continue; // the tree, the spin and the preview draw themselves
            }
            EXPECT_GE(size.x, need.x) << Describe(w) << " needs " << need.x << " wide";
            EXPECT_GE(size.y, need.y) << Describe(w) << " needs " << need.y << " high";
        }
        Click(dlg, CToolBox::IDC_CANCEL);
    });
}
