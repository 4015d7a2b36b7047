// Reference screenshots of the Tool Crib, one for each kind of tool
// selected: the dialog as the X server shows it (the spinning preview
// masked) and the preview's own frame at a fixed turn. A change of layout,
// text or drawing shows as a mismatch with the committed picture
// (tests/support/ReferenceImage.h; scripts/update-references.sh build
// ToolCribReference takes new ones).
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/image.h>

#include "tests/crib/ToolBoxDialogFixture.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/WxTestApp.h"

namespace {

class ToolCribReference : public ToolBoxDialog {};

} // namespace

TEST_F(ToolCribReference, EachKindOfToolSelected) {
    const struct {
        long index;
        const char* name;
    } kinds[] = {{0, "toolcrib-endmill"}, {1, "toolcrib-ballmill"}, {2, "toolcrib-vbit"}};
    CToolBox dlg(nullptr, dir.path(), -1);
    Run(dlg, [&] {
        ToolDisplay* preview = dlg.Preview();
        for (const auto& kind : kinds) {
            ASSERT_TRUE(dlg.Tree()->SelectItem(ItemOf(dlg, kind.index)));
            // Drawn, with the focus where a click on the tool leaves it.
            dlg.Tree()->SetFocus();
            WaitFor([] { return false; }, 300);
            ImageTolerance tol;
            const wxRect shown = preview->GetRect();
            tol.masks.push_back({shown.x, shown.y, shown.width, shown.height});
            EXPECT_REFERENCE(CaptureWindow(&dlg), kind.name, tol);

            std::vector<unsigned char> rgb;
            dlg.PreviewObject().spinAngle = 0.5;
            ASSERT_TRUE(preview->RenderFrame(&rgb));
            EXPECT_REFERENCE(
                RgbImage::FromGlRows(rgb, preview->ClientWidth(), preview->ClientHeight()),
                std::string(kind.name) + "-preview");
        }
        Click(dlg, CToolBox::IDC_CANCEL);
    });
}
