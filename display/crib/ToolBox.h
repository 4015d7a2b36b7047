// CToolBox: the modal "Tool Crib" dialog. The operator browses the crib in a
// tree of unit nodes and kind folders, edits a tool's fields, applies them
// (replacing the tool of that name or, when asked, adding a new one),
// deletes tools, imports and exports the text tool table, and sees the tool
// spin in 3D. Every change is saved to the tool database at once; OK and
// Cancel save nothing. Decisions live in CToolCribModel; this class binds
// them to the controls.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>
#include <wx/imaglist.h>
#include <wx/timer.h>

#include "controls/CherryTree.h"
#include "display/crib/ToolCribModel.h"
#include "geometry/3dObject.h"

class wxButton;
class wxCheckBox;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;
class CNumericEdit;
class CNumSpinCtrl;
class ToolDisplay;

class CToolBox : public wxDialog {
public:
    // Control ids of the dialog's layout.
    enum : int {
        IDC_TREE = 1030,
        IDC_PREVIEW_AREA = 1031,
        IDC_IMPORT = 1032,
        IDC_EXPORT = 1033,
        IDC_TOOL_TYPE = 1034,
        IDC_SPINDLE = 1035,
        IDC_FEED = 1036,
        IDC_PLUNGE = 1037,
        IDC_UNITS = 1038,
        IDC_DIAMETER = 1039,
        IDC_PER_PASS = 1040,
        IDC_STEPOVER = 1041,
        IDC_STEPOVER_PERCENT = 1042,
        IDC_STEPOVER_UNIT = 1043,
        IDC_TAPER = 1044,
        IDC_RADIUS = 1045,
        IDC_FLAT = 1046,
        IDC_FLUTE = 1047,
        IDC_METRIC = 1048,
        IDC_NAME = 1049,
        IDC_DELETE = 1050,
        IDC_PER_PASS_UNIT = 1051,
        IDC_INCLUDED = 1052,
        IDC_TOOL_NUMBER = 1053,
        IDC_TOOL_NUMBER_SPIN = 1054,
        IDC_APPLY = 1055,
        IDC_OK = 1056,
        IDC_CANCEL = 1057,
    };

    // hostDir: the host's directory (the database and the tool profile live
    // in its support folder); startIndex: the simulator's tool in use, shown
    // first when it is a crib index; log: the host log.
    CToolBox(wxWindow* parent, const std::string& hostDir, int startIndex = -1,
             CribLogFn log = nullptr);
    ~CToolBox() override;

    // The crib index of the tool last selected in the tree (or the start
    // index); -1 until one is known. The caller ignores a value outside the
    // crib.
    int GetCurrentIndex() const { return model_.currentIndex; }
    // The start index's tool (the simulator's tool in use) after the
    // deletions: its index now, or -1; and whether it was deleted.
    int InUseIndex() const { return model_.inUseIndex; }
    bool InUseDeleted() const { return model_.inUseDeleted; }
    bool IsClosing() const { return model_.closing; }

    void Load() { model_.Load(); }
    void Save() { model_.Save(); }

    // The operator's side of the dialog, replaceable for tests: a question or
    // message (answers wxYES, wxNO, wxOK) and a file choice (empty when
    // cancelled).
    std::function<int(const wxString& message, long style)> ask;
    std::function<wxString(bool save)> chooseFile;

    // The dialog's state and parts, for the simulator and for tests.
    ToolForm& Form() { return form_; }
    const CToolClass& CurrentTool() const { return model_.current; }
    CCherryTree* Tree() const { return tree_; }
    ToolDisplay* Preview() const { return preview_; }
    C3dObject& PreviewObject() { return previewObject_; }
    wxWindow* Control(int id) const { return FindWindow(id); }

    // The handlers, callable directly.
    void Apply();
    void Delete();
    void Import();
    void Export();
    void FillTree();
    void SelectByName(const std::wstring& name);
    void RefreshToolPreview();
    void ShowTool(const CToolClass& tool);
    void UpdateUnitLabels();
    void Spin();

private:
    void CreateControls();
    wxRect DialogRect(int x, int y, int w, int h) const;
    void WriteCombos();
    void ReadCombos();
    void ShowSaveError();
    void InitDialog();
    bool IsTopItem(CherryTree::ItemId item) const;

    void OnInitDialog(wxInitDialogEvent& event);
    void OnApply(wxCommandEvent&) { Apply(); }
    void OnDelete(wxCommandEvent&) { Delete(); }
    void OnImport(wxCommandEvent&) { Import(); }
    void OnExport(wxCommandEvent&) { Export(); }
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnMetric(wxCommandEvent& event);
    void OnIncluded(wxCommandEvent& event);
    void OnTreeSelection(wxCommandEvent& event);
    void OnTreeActivated(wxCommandEvent&) {}
    void OnStepoverText(wxCommandEvent& event);
    void OnPercentText(wxCommandEvent& event);
    void OnFocusDiameter(wxCommandEvent& event);
    void OnToolNumberText(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    CToolCribModel model_;
    ToolForm form_;
    int startIndex_;
    C3dObject previewObject_;
    wxImageList images_;
    wxTimer timer_;
    bool initialised_ = false;
    bool toolNumberTyped_ = false; // a key reached the tool number field

    CCherryTree* tree_ = nullptr;
    CherryTree::ItemId rootItem_ = CherryTree::kNoItem;
    CherryTree::ItemId metricItem_ = CherryTree::kNoItem;
    CherryTree::ItemId standardItem_ = CherryTree::kNoItem;
    ToolDisplay* preview_ = nullptr;
    wxRect previewRect_;
    wxComboBox* toolType_ = nullptr;
    wxComboBox* units_ = nullptr;
    CNumericEdit* diameter_ = nullptr;
    CNumericEdit* stepover_ = nullptr;
    CNumericEdit* stepoverPercent_ = nullptr;
    wxTextCtrl* toolNumber_ = nullptr;
    CNumSpinCtrl* toolNumberSpin_ = nullptr;
    wxCheckBox* metric_ = nullptr;
    wxStaticText* perPassUnit_ = nullptr;
    wxStaticText* stepoverUnit_ = nullptr;
    wxButton* delete_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
