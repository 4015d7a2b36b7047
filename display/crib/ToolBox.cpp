/*
 * The Tool Crib dialog shows the tool database as a tree, a form of one tool's fields, a spinning
 * 3D preview, and buttons to apply, delete, import and export. Each field is bound to a member of
 * form_ by a validator, so TransferDataToWindow and TransferDataFromWindow move values between
 * form_ and the controls. The combo boxes are copied separately by WriteCombos and ReadCombos.
 * model_ holds the crib, the current and shown tools and saving. InitDialog runs once: it loads,
 * fills the tree, writes the start form, creates the preview and starts a 100 ms timer that spins
 * it. OK, Cancel and Close set model_.closing, which stops later selection events from rewriting
 * the form or preview.
 */
#include "display/crib/ToolBox.h"

#include <algorithm>
#include <cwchar>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/validate.h>

#include "controls/NumSpinCtrl.h"
#include "controls/NumericEdit.h"
#include "display/crib/CribArt.h"
#include "display/crib/ToolDisplay.h"
#include "display/crib/ToolPreviewGL.h"
#include "tools/ToolDatabase.h"
#include "tools/shape/ToolProfile.h"

using CherryTree::ItemId;
using CherryTree::kNoItem;

namespace {

// This must match the id in the EVT_TIMER entry of the event table.
constexpr int kTimerId = 0;
constexpr int kTimerPeriodMs = 100;
// The step is subtracted from the preview's spinAngle on every 100 ms tick.
constexpr double kSpinStep = 0.21;

// The dialog's size and its controls' places are given in dialog units of
// its 8-point font; wx turns them into pixels.
constexpr int kDialogW = 460;
constexpr int kDialogH = 347;

// Keeps the two stepover fields from updating each other round and round.
bool g_stepoverGuard = false;

// Index order here is the toolType and feedType number used by WriteCombos and ReadCombos. It is
// also the image order added in InitDialog.
const char* kToolTypes[] = {"EndMill", "BallMill", "VBit"};
const char* kFeedUnits[] = {"mm/sec", "mm/min", "in/min"};
// The folder names, indexed by ToolFolder::folder in FillTree.
const char* const kFolders[] = {"EndMills", "BallMills", "VBits"};

// Copies a control's text to a member and back, as the dialog's binding
// does: numbers are written in the shortest exact-enough form and read with
// the C conversion (text that is no number reads 0). Writing is quiet (no
// text event), so what the program shows never counts as typed.
class BindValidator : public wxValidator {
public:
    BindValidator(std::function<void(wxWindow*)> toWindow,
                  std::function<void(wxWindow*)> fromWindow)
        : toWindow_(std::move(toWindow)), fromWindow_(std::move(fromWindow)) {}
    // wx stores a clone of the validator given to a control; this copies both callables.
    wxObject* Clone() const override { return new BindValidator(*this); }
    // Every value is accepted; the only check is the diameter check in Apply.
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override {
        toWindow_(GetWindow());
        return true;
    }
    bool TransferFromWindow() override {
        fromWindow_(GetWindow());
        return true;
    }

private:
    std::function<void(wxWindow*)> toWindow_;
    std::function<void(wxWindow*)> fromWindow_;
};

// A number field's binding. The field shows the value rounded to the
// decimals it holds; a field still showing the text it was given gives back
// the value it was given, not that text read again, so that a tool applied
// unedited is saved as it was.
class NumberValidator : public wxValidator {
public:
    // The member must outlive the control, since both transfers write through this pointer.
    explicit NumberValidator(double* member) : member_(member) {}
    wxObject* Clone() const override { return new NumberValidator(*this); }
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override {
        auto* field = static_cast<CNumericEdit*>(GetWindow());
        shownValue_ = *member_;
        // The value is rounded to the field's maximum decimals, which are set by numeric before
        // any transfer.
        shownText_ = FieldText(shownValue_, field->maxFractionDigits());
        shown_ = true;
        field->ChangeValue(shownText_);
        return true;
    }
    bool TransferFromWindow() override {
        const wxString text = static_cast<wxTextCtrl*>(GetWindow())->GetValue();
        *member_ = shown_ && text == shownText_ ? shownValue_ : std::wcstod(text.wc_str(), nullptr);
        return true;
    }

private:
    double* member_;
    bool shown_ = false;
    double shownValue_ = 0;
    wxString shownText_;
};

BindValidator BindInt(int* member) {
    return BindValidator(
        [member](wxWindow* w) {
            static_cast<wxTextCtrl*>(w)->ChangeValue(wxString::Format("%d", *member));
        },
        [member](wxWindow* w) {
            *member = static_cast<int>(
                std::wcstol(static_cast<wxTextCtrl*>(w)->GetValue().wc_str(), nullptr, 10));
        });
}

BindValidator BindText(std::wstring* member) {
    return BindValidator(
        [member](wxWindow* w) { static_cast<wxTextCtrl*>(w)->ChangeValue(wxString(*member)); },
        [member](wxWindow* w) {
            *member = static_cast<wxTextCtrl*>(w)->GetValue().ToStdWstring();
        });
}

BindValidator BindCheck(bool* member) {
    return BindValidator(
        [member](wxWindow* w) { static_cast<wxCheckBox*>(w)->SetValue(*member); },
        [member](wxWindow* w) { *member = static_cast<wxCheckBox*>(w)->GetValue(); });
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CToolBox, wxDialog)
    EVT_INIT_DIALOG(CToolBox::OnInitDialog)
    EVT_BUTTON(IDC_APPLY, CToolBox::OnApply)
    EVT_BUTTON(IDC_DELETE, CToolBox::OnDelete)
    EVT_BUTTON(IDC_IMPORT, CToolBox::OnImport)
    EVT_BUTTON(IDC_EXPORT, CToolBox::OnExport)
    EVT_BUTTON(IDC_OK, CToolBox::OnOK)
    EVT_BUTTON(IDC_CANCEL, CToolBox::OnCancel)
    EVT_BUTTON(wxID_CANCEL, CToolBox::OnCancel)
    EVT_CLOSE(CToolBox::OnClose)
    EVT_CHECKBOX(IDC_METRIC, CToolBox::OnMetric)
    EVT_CHECKBOX(IDC_INCLUDED, CToolBox::OnIncluded)
    EVT_COMMAND(IDC_TREE, EVT_CHERRYTREE_SEL_CHANGED, CToolBox::OnTreeSelection)
    EVT_COMMAND(IDC_TREE, EVT_CHERRYTREE_ITEM_ACTIVATED, CToolBox::OnTreeActivated)
    EVT_TEXT(IDC_STEPOVER, CToolBox::OnStepoverText)
    EVT_TEXT(IDC_STEPOVER_PERCENT, CToolBox::OnPercentText)
    EVT_COMBOBOX(IDC_TOOL_TYPE, CToolBox::OnFocusDiameter)
    EVT_COMBOBOX(IDC_UNITS, CToolBox::OnFocusDiameter)
    EVT_TEXT(IDC_TOOL_NUMBER, CToolBox::OnToolNumberText)
    EVT_TIMER(kTimerId, CToolBox::OnTimer)
wxEND_EVENT_TABLE()
    // clang-format on

    CToolBox::CToolBox(wxWindow* parent, const std::string& hostDir, int startIndex, CribLogFn log)
    : wxDialog(parent, wxID_ANY, "Tool Crib", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      model_(toolDatabasePath(hostDir), g_toolCrib, std::move(log)), startIndex_(startIndex),
      images_(32, 32, true), timer_(this, kTimerId) {
    // Every question the dialog asks goes through this callable, so its answer (such as wxYES)
    // drives Apply and Delete.
    ask = [this](const wxString& message, long style) {
        return wxMessageBox(message, wxMessageBoxCaptionStr, style, this);
    };
    // An empty string means the operator cancelled; Import and Export treat that as failure.
    chooseFile = [this](bool save) -> wxString {
        if (save) {
            wxFileDialog dialog(this, wxFileSelectorPromptStr, wxEmptyString, "mytools.txt",
                                "ToolTable IO Files(mytools.txt)|*.txt",
                                wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
            if (dialog.ShowModal() != wxID_OK)
                return wxString();
            // The table's extension is added when the operator gives none.
            wxString path = dialog.GetPath();
            // "tools" becomes "tools.txt", while "tools.csv" is kept as it is.
            if (wxFileName(path).GetExt().empty())
                path += ".txt";
            return path;
        }
        wxFileDialog dialog(this, wxFileSelectorPromptStr, wxEmptyString, "*.txt",
                            "ToolTable IO Files(*.txt)|*.txt", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
    };
    // If no profile loads, previewObject_ has no contours and RefreshToolPreview then does
    // nothing.
    LoadToolProfile(previewObject_, ToolProfilePath(hostDir));
    SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
    // Dialog units depend on the font, so SetFont must come first for this size and every
    // DialogRect in CreateControls to use the 8-point metrics.
    SetClientSize(DialogRect(0, 0, kDialogW, kDialogH).GetSize());
    CreateControls();
    SetEscapeId(IDC_CANCEL);
    SetAffirmativeId(IDC_OK);
    CentreOnParent();
}

CToolBox::~CToolBox() {
    // Stopping the timer first prevents a tick from reaching Spin once the preview is gone.
    timer_.Stop();
    // The preview's display list belongs to the preview window's context,
    // which goes before the object it draws.
    if (preview_ != nullptr) {
        delete preview_;
        preview_ = nullptr;
    }
    if (tree_ != nullptr)
        tree_->SetImageList(nullptr);
}

wxRect CToolBox::DialogRect(int x, int y, int w, int h) const {
    // Both the corner and the size are converted, so a rect in dialog units maps wholly to pixels.
    return wxRect(ConvertDialogToPixels(wxPoint(x, y)), ConvertDialogToPixels(wxSize(w, h)));
}

// The controls keep the places of the dialog's design where GTK's controls
// fit them; where its labels, fields and buttons are taller or wider, the
// rows below move down and the fields widen just enough (see
// ToolBoxLayoutTest).
void CToolBox::CreateControls() {
    // A control keeps its place's top-left corner; it is given the size the
    // platform needs for its text when that is more.
    auto place = [this](wxWindow* w, int x, int y, int cx, int cy, const char* sample = nullptr) {
        wxRect r = DialogRect(x, y, cx, cy);
        wxSize need = w->GetBestSize();
        // Before the field is on the screen GTK leaves its inner margins out
        // of the size for a text; a character and a half covers them and the
        // caret.
        if (sample != nullptr)
            need.x =
                static_cast<wxControl*>(w)->GetSizeFromText(sample).x + w->GetCharWidth() * 3 / 2;
        // Design sizes only ever grow; they are never shrunk to the best size.
        r.width = std::max(r.width, need.x);
        r.height = std::max(r.height, need.y);
        w->SetSize(r);
        return w;
    };
    auto label = [&](const char* text, int x, int y, int id = wxID_ANY, int cx = 0, int cy = 8) {
        auto* t = new wxStaticText(this, id, text);
        const wxRect r = DialogRect(x, y, cx, cy);
        t->SetPosition(r.GetPosition());
        // Only labels given a width are sized; the others keep their natural size at the given
        // corner.
        if (cx > 0)
            t->SetSize(std::max(r.width, t->GetBestSize().x), -1);
        return t;
    };
    auto group = [&](const char* text, int x, int y, int cx, int cy) {
        auto* box = new wxStaticBox(this, wxID_ANY, text);
        box->SetSize(DialogRect(x, y, cx, cy));
        return box;
    };
    // sample: the longest value the field shows for a tool of ordinary size,
    // rounded to the field's decimals (a 6 in flute in mm, a feed of over
    // 10 m/min, a 60000 rpm spindle).
    auto numeric = [&](int id, double* member, unsigned short fraction, int x, int y, int cx,
                       const char* sample) {
        auto* e = new CNumericEdit(this, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                   NumberValidator(member));
        // The NumberValidator reads these decimals when it writes the field's text.
        e->SetMaxFractionDigits(fraction);
        place(e, x, y, cx, 12, sample);
        return e;
    };

    // Group boxes first, so that the controls inside them lie above them.
    group("Tool Ops", 183, 51, 116, 43);
    group("Stepover", 183, 95, 122, 31);
    group("Favorites List", 248, 186, 59, 28);
    group("Toolbox operations", 194, 275, 113, 58);

    tree_ = new CCherryTree(this, IDC_TREE);
    tree_->SetSize(DialogRect(17, 7, 149, 321));

    // The preview window takes the place of this hidden frame.
    auto* previewArea = new wxStaticBox(this, IDC_PREVIEW_AREA, wxEmptyString);
    // The rect is kept so InitDialog can create the ToolDisplay in this place.
    previewRect_ = DialogRect(314, 35, 130, 154);
    previewArea->SetSize(previewRect_);
    previewArea->Hide();

    label("Tool Type", 201, 18);
    toolType_ = new wxComboBox(this, IDC_TOOL_TYPE, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               0, nullptr, wxCB_DROPDOWN);
    place(toolType_, 199, 29, 96, 12, "BallMill");

    label("Diam", 190, 62);
    // diameter_ is kept for Apply's check and for every focus move to the diameter.
    diameter_ = numeric(IDC_DIAMETER, &form_.diameter, 4, 188, 73, 29, "12.3456");
    label("Depth Per Pass", 230, 62);
    numeric(IDC_PER_PASS, &form_.perPass, 3, 230, 73, 29, "12.345");
    // The unit labels are rewritten by UpdateUnitLabels from the Metric box.
    perPassUnit_ = label("mm", 269, 77, IDC_PER_PASS_UNIT, 12, 8);

    // The stepover and percent fields update each other through OnStepoverText and OnPercentText.
    stepover_ = numeric(IDC_STEPOVER, &form_.stepover, 3, 188, 106, 29, "12.345");
    stepoverUnit_ = label("mm", 227, 110, IDC_STEPOVER_UNIT, 24, 8);
    stepoverPercent_ =
        numeric(IDC_STEPOVER_PERCENT, &form_.stepoverPercent, 2, 249, 106, 29, "100.000");
    label("%", 292, 110);

    label("Taper", 201, 128);
    numeric(IDC_TAPER, &form_.taper, 1, 198, 139, 37, "45.5");
    label("Flute length", 250, 128);
    numeric(IDC_FLUTE, &form_.fluteLength, 3, 250, 139, 34, "152.400");
    label("Bottom Flat", 201, 157);
    numeric(IDC_FLAT, &form_.bottomFlat, 4, 198, 168, 34, "12.3456");
    metric_ = new wxCheckBox(this, IDC_METRIC, "Metric", wxDefaultPosition, wxDefaultSize, 0,
                             BindCheck(&form_.metric));
    place(metric_, 251, 169, 35, 10);
    label("Radius", 201, 186);
    numeric(IDC_RADIUS, &form_.bottomRad, 4, 198, 197, 37, "12.3456");
    place(new wxCheckBox(this, IDC_INCLUDED, "Included", wxDefaultPosition, wxDefaultSize, 0,
                         BindCheck(&form_.included)),
          253, 198, 43, 10);

    label("Spindle Speed", 194, 217);
    numeric(IDC_SPINDLE, &form_.spindleRpm, 0, 194, 228, 47, "60000");
    label("Feedrate", 262, 217);
    numeric(IDC_FEED, &form_.feedRate, 2, 252, 228, 47, "12345.67");

    label("GCode Tool Number", 186, 246);
    toolNumber_ = new wxTextCtrl(this, IDC_TOOL_NUMBER, wxEmptyString, wxDefaultPosition,
                                 wxDefaultSize, 0, BindInt(&form_.tNumber));
    place(toolNumber_, 208, 257, 19, 14, "50");
    // The key is marked as typed before the text changes, so OnToolNumberText can tell typing from
    // a program write. Skip lets the character reach the field.
    toolNumber_->Bind(wxEVT_CHAR, [this](wxKeyEvent& key) {
        toolNumberTyped_ = true;
        key.Skip();
    });
    toolNumberSpin_ = new CNumSpinCtrl(this, IDC_TOOL_NUMBER_SPIN);
    {
        const wxRect edit = toolNumber_->GetRect();
        // The spin control sits flush right of the field, at its height, 11 dialog units wide.
        toolNumberSpin_->SetSize(edit.GetRight() + 1, edit.y, DialogRect(0, 0, 11, 14).width,
                                 edit.height);
    }
    toolNumberSpin_->SetBuddy(toolNumber_);

    label("Plungerate", 262, 246);
    numeric(IDC_PLUNGE, &form_.plungeRate, 2, 252, 257, 47, "12345.67");

    label("Units", 323, 244);
    const wxArrayString feedUnits(3, kFeedUnits);
    // The initial text is replaced when InitDialog refills the list.
    units_ = new wxComboBox(this, IDC_UNITS, "mm/sec", wxDefaultPosition, wxDefaultSize, feedUnits,
                            wxCB_DROPDOWN);
    place(units_, 308, 255, 48, 12, "mm/min");

    place(new wxButton(this, IDC_IMPORT, "Import"), 196, 286, 50, 14);
    place(new wxButton(this, IDC_EXPORT, "Export"), 249, 286, 50, 14);
    delete_ = new wxButton(this, IDC_DELETE, "Delete");
    place(delete_, 196, 308, 50, 14);
    place(new wxButton(this, IDC_CANCEL, "Cancel"), 393, 286, 50, 14);
    place(new wxButton(this, IDC_APPLY, "Apply"), 338, 307, 48, 17);
    place(new wxButton(this, IDC_OK, "OK"), 393, 307, 50, 17);

    label("Name", 351, 7);
    place(new wxTextCtrl(this, IDC_NAME, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                         BindText(&form_.name)),
          329, 18, 118, 13, "EndMill 6mm 2F");
}

void CToolBox::OnInitDialog(wxInitDialogEvent&) {
    InitDialog();
}

void CToolBox::InitDialog() {
    // Both the init event and a direct call can arrive, so the body runs only once.
    if (initialised_)
        return;
    initialised_ = true;
    Load();

    toolType_->Clear();
    for (const char* text : kToolTypes)
        toolType_->Append(text);
    toolType_->SetSelection(0);

    units_->Clear();
    for (const char* text : kFeedUnits)
        units_->Append(text);
    // mm/min is the default unit until StartForm's values are written by WriteCombos.
    units_->SetSelection(1);

    toolNumberSpin_->SetDecimals(0);
    // Tool numbers run from 0 to 50 in steps of 1.
    toolNumberSpin_->SetLimits(0, 50, 1);
    form_.tNumber = 0;
    form_.name = L"UnNamed";

    tree_->SetTreeFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_ROMAN).FaceName("Book Antiqua")));
    tree_->SetCherryStyle(CherryTree::kStyleHotParents | 0x20000);
    tree_->SetBkColor(wxColour(160, 160, 160));
    for (int kind : {kIconEndMill, kIconBallMill, kIconVBit})
        images_.Add(CribToolIcon(kind));
    tree_->SetImageList(&images_);
    tree_->SetButtonBitmaps(CribButtonBitmap(true), CribButtonBitmap(false));
    tree_->SetMultiSelect(false);

    FillTree();

    // Start values: the simulator's tool in use, or a new tool in the job's
    // units.
    form_ = model_.StartForm(startIndex_, g_bMetric);
    WriteCombos();
    TransferDataToWindow();
    UpdateUnitLabels();

    diameter_->SetFocus();
    TransferDataToWindow();

    // The preview is created only after form_ holds the start values, which RefreshToolPreview
    // uses below.
    preview_ = new ToolDisplay(this, previewRect_);

    // Only visible items are walked; FillTree has expanded every item, so all tools are reached.
    for (ItemId item = tree_->GetFirstItem(); item != kNoItem; item = tree_->GetNextVisible(item))
        if (tree_->GetItemData(item) == model_.currentIndex) {
            tree_->SelectItem(item);
            break;
        }

    RefreshToolPreview();
    // The timer starts last, so Spin never runs before the preview exists.
    timer_.Start(kTimerPeriodMs);
}

void CToolBox::WriteCombos() {
    // A kind outside 0–2 leaves the combo with no selection.
    toolType_->SetSelection(form_.toolType >= 0 && form_.toolType < 3 ? form_.toolType
                                                                      : wxNOT_FOUND);
    units_->SetSelection(form_.feedType >= 0 && form_.feedType < 3 ? form_.feedType : wxNOT_FOUND);
}

void CToolBox::ReadCombos() {
    // A kind or unit typed in full counts as chosen from the list.
    auto chosen = [](wxComboBox* box) {
        const int selection = box->GetSelection();
        // Text matching no entry gives wxNOT_FOUND, which is stored as -1.
        return selection != wxNOT_FOUND ? selection
                                        : box->FindString(box->GetValue().Strip(wxString::both));
    };
    form_.toolType = chosen(toolType_);
    form_.feedType = chosen(units_);
}

void CToolBox::ShowSaveError() {
    // An empty error string means the last save succeeded.
    if (!model_.SaveError().empty())
        ask("The tool database was not saved: " + wxString::FromUTF8(model_.SaveError()),
            wxOK | wxICON_ERROR);
}

void CToolBox::UpdateUnitLabels() {
    // The checkbox is read directly, so the labels follow it even before form_ is updated.
    const char* text = UnitLabel(metric_->GetValue());
    perPassUnit_->SetLabel(text);
    stepoverUnit_->SetLabel(text);
}

void CToolBox::ShowTool(const CToolClass& tool) {
    form_ = FormFromTool(tool);
    // model_.shown records what the form was given, separately from later edits.
    model_.shown = form_;
    WriteCombos();
    TransferDataToWindow();
    UpdateUnitLabels();
}

void CToolBox::FillTree() {
    tree_->DeleteAllItems();
    tree_->SetDefaultIndent(20);
    tree_->SetImageList(&images_);
    // Folder items carry kCribFolderData; tool items carry their index into the crib.
    rootItem_ = tree_->InsertItem("Tools", kNoItem, kCribFolderData);
    metricItem_ = tree_->InsertItem("Metric", rootItem_, kCribFolderData);
    // Folders are indexed as [metric ? 1 : 0][kind].
    ItemId folders[2][3];
    for (int k = 0; k < 3; ++k)
        folders[1][k] = tree_->InsertItem(kFolders[k], metricItem_, kCribFolderData);
    // A blank item used only as a spacer between the Metric and Standard groups.
    tree_->InsertItem(" ", rootItem_, kCribFolderData);
    standardItem_ = tree_->InsertItem("Standard", rootItem_, kCribFolderData);
    for (int k = 0; k < 3; ++k)
        folders[0][k] = tree_->InsertItem(kFolders[k], standardItem_, kCribFolderData);
    tree_->SetFirstVisible(rootItem_);
    tree_->SetItemTextColour(rootItem_, *wxBLACK);

    const std::vector<CToolClass>& crib = model_.Crib();
    for (size_t i = 0; i < crib.size(); ++i) {
        const ToolFolder where = FolderOf(crib[i]);
        const ItemId node = where.metric ? metricItem_ : standardItem_;
        // A tool with no kind folder goes directly under its Metric or Standard node.
        const ItemId parent =
            where.folder >= 0 ? folders[where.metric ? 1 : 0][where.folder] : node;
        const ItemId item = tree_->InsertItem(wxString(crib[i].name), parent, static_cast<long>(i));
        // The image index is the tool type, which matches the order images_ was filled in.
        tree_->AddItemImage(item, crib[i].toolType, CherryTree::kLeftFront);
    }
    for (ItemId item = tree_->GetFirstItem(); item != kNoItem; item = tree_->GetNextVisible(item))
        tree_->Expand(item);
}

bool CToolBox::IsTopItem(ItemId item) const {
    return item == rootItem_ || item == metricItem_ || item == standardItem_;
}

void CToolBox::OnTreeSelection(wxCommandEvent&) {
    // Edits in the fields reach form_ before the selection replaces them.
    TransferDataFromWindow();
    const ItemId item = tree_->GetSelection();
    const long data = item != kNoItem ? tree_->GetItemData(item) : kCribFolderData;
    // Select fails for folder items, which leaves Delete disabled.
    if (item != kNoItem && model_.Select(data)) {
        delete_->Enable();
        // While closing, the selection is recorded but the form and preview are left alone.
        if (!model_.closing) {
            ShowTool(model_.current);
            RefreshToolPreview();
        }
        return;
    }
    delete_->Disable();
}

void CToolBox::SelectByName(const std::wstring& name) {
    const int index = model_.FindByName(name);
    if (index < 0)
        return;
    for (ItemId item = tree_->GetFirstItem(); item != kNoItem;
         item = tree_->GetNextItemInOrder(item)) {
        if (tree_->GetItemData(item) == index) {
            tree_->SelectItem(item);
            // The found tool is copied into model_.current.
            model_.current = model_.Crib()[static_cast<size_t>(index)];
            return;
        }
    }
}

void CToolBox::Apply() {
    // A tool without a diameter cannot cut; nothing is taken from the form.
    if (!IsPositiveNumber(diameter_->GetValue().ToStdWstring())) {
        ask("Diam must be a number greater than 0; nothing was saved.", wxOK | wxICON_ERROR);
        diameter_->SetFocus();
        return;
    }
    TransferDataFromWindow();
    ReadCombos();
    const CToolCribModel::ApplyResult result = model_.Apply(form_);
    TransferDataToWindow();
    UpdateUnitLabels();
    // The name is taken before FillTree, because refilling renumbers the tree's items.
    const std::wstring name = model_.current.name;
    // A replaced tool is already in the crib; any other result asks before adding.
    if (result == CToolCribModel::ApplyResult::Replaced) {
        ShowSaveError();
        SelectByName(name);
        RefreshToolPreview();
        return;
    }
    if (ask("Add this tool to Database?", wxYES_NO) != wxYES)
        return;
    model_.AddCurrent();
    ShowSaveError();
    FillTree();
    SelectByName(name);
}

void CToolBox::Delete() {
    const ItemId item = tree_->GetSelection();
    // Top-level nodes are protected, just like no selection.
    if (item == kNoItem || IsTopItem(item)) {
        ask("No Tool Selected", wxOK);
        return;
    }
    if (ask("Delete Tool: Are you sure?", wxYES_NO) != wxYES)
        return;
    // A failed delete leaves the tree as it is.
    if (!model_.Delete(tree_->GetItemData(item)))
        return;
    ShowSaveError();
    FillTree();
}

void CToolBox::Import() {
    const wxString path = chooseFile(false);
    // Cancelling the file dialog also shows this message.
    if (path.empty()) {
        ask("Tool Import failed on file open.", wxOK);
        return;
    }
    // The crib is saved and the tree filled even when the file would not
    // open: both then show the crib unchanged.
    model_.Import(path.utf8_string());
    ShowSaveError();
    FillTree();
}

void CToolBox::Export() {
    const wxString path = chooseFile(true);
    if (path.empty()) {
        ask("Tool export failed on file creation.", wxOK);
        return;
    }
    model_.Export(path.utf8_string());
}

void CToolBox::RefreshToolPreview() {
    if (model_.closing || previewObject_.contours.empty())
        return;
    // A failed rebuild keeps whatever the preview last showed.
    if (!RebuildPreviewSolid(previewObject_, form_.diameter, form_.taper, form_.fluteLength,
                             form_.bottomFlat, form_.bottomRad, metric_->GetValue(), g_bMetric))
        return;
    if (preview_ != nullptr) {
        preview_->SetObject(&previewObject_);
        preview_->Refresh(true);
    }
}

void CToolBox::Spin() {
    if (preview_ == nullptr || preview_->GetObject() == nullptr)
        return;
    preview_->GetObject()->spinAngle -= kSpinStep;
    // false repaints without erasing the background first.
    preview_->Refresh(false);
}

void CToolBox::OnTimer(wxTimerEvent&) {
    Spin();
}

void CToolBox::OnOK(wxCommandEvent&) {
    // closing is set before the transfer, so no later selection event rewrites the form.
    model_.closing = true;
    TransferDataFromWindow();
    EndModal(wxID_OK);
}

void CToolBox::OnCancel(wxCommandEvent&) {
    model_.closing = true;
    // Cancel skips the transfer, so field edits never reach form_.
    EndModal(wxID_CANCEL);
}

void CToolBox::OnClose(wxCloseEvent&) {
    model_.closing = true;
    // A modeless dialog is only hidden, not ended.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void CToolBox::OnMetric(wxCommandEvent&) {
    // The Metric box's new state goes into form_.metric before the labels follow it.
    TransferDataFromWindow();
    UpdateUnitLabels();
}

void CToolBox::OnIncluded(wxCommandEvent&) {
    TransferDataFromWindow();
}

void CToolBox::OnStepoverText(wxCommandEvent&) {
    // The other field's pointer is null while the controls are still being created.
    if (g_stepoverGuard || stepoverPercent_ == nullptr)
        return;
    g_stepoverGuard = true;
    const double value = std::wcstod(stepover_->GetValue().wc_str(), nullptr);
    // The percent is worked out from form_.diameter as last transferred, not from the diameter
    // field's current text.
    stepoverPercent_->SetValue(StepoverText(StepoverToPercent(value, form_.diameter)));
    g_stepoverGuard = false;
}

void CToolBox::OnPercentText(wxCommandEvent&) {
    if (g_stepoverGuard || stepover_ == nullptr)
        return;
    g_stepoverGuard = true;
    const double value = std::wcstod(stepoverPercent_->GetValue().wc_str(), nullptr);
    // SetValue sends a text event; the guard stops that event from writing back to the stepover
    // field.
    stepover_->SetValue(StepoverText(PercentToStepover(value, form_.diameter)));
    g_stepoverGuard = false;
}

void CToolBox::OnToolNumberText(wxCommandEvent& event) {
    // A number written into the field (a shown tool, a spin click) sends the
    // focus on to the diameter; one being typed keeps it, or its next digit
    // would land in the diameter.
    if (toolNumberTyped_) {
        // The flag covers only the one text change that follows the keystroke.
        toolNumberTyped_ = false;
        event.Skip();
        return;
    }
    OnFocusDiameter(event);
}

void CToolBox::OnFocusDiameter(wxCommandEvent& event) {
    // Focus is never moved during setup, before initialised_ is set.
    if (diameter_ != nullptr && initialised_)
        diameter_->SetFocus();
    event.Skip();
}
