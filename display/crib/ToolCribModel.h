// What the Tool Crib dialog decides, without a window: the form's values for
// a new tool and for a crib tool, Apply's normalising and its find, replace
// and add, Delete, the stepover fields, the tree's folders, import and
// export, and saving the crib (with a host-log line when that fails). The
// dialog (ToolBox.h) binds the form to its controls and asks the operator.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/ToolClass.h"

// One line to the host's log.
using CribLogFn = std::function<void(const std::string&)>;

// The dialog's bound members.
struct ToolForm {
    double diameter = 0;
    double perPass = 0;
    double stepover = 0;
    double stepoverPercent = 0;
    double taper = 0;
    double bottomRad = 0;
    double spindleRpm = 0;
    double feedRate = 0;
    double plungeRate = 0;
    double bottomFlat = 0;
    double fluteLength = 0;
    int tNumber = 0;
    std::wstring name = L"UnNamed";
    bool metric = false;
    bool included = false;
    int toolType = kToolEndMill;  // the tool type combo's selection
    int feedType = kFeedMmPerMin; // the units combo's selection
};

// The form for a new tool in a metric or an inch job.
ToolForm NewToolForm(bool jobMetric);
// The form showing a tool (stepover percent = stepover / diameter * 100).
ToolForm FormFromTool(const CToolClass& tool);
// Apply's first half: normalises the form's dimensions in place (the operator
// sees the result) and returns the tool they describe, named by the entered
// name up to its first '-'.
CToolClass ToolFromForm(ToolForm& form);
// The same for a form that was shown as `shown` and then edited: a value
// derived from others (a V-bit's flute length from its angle, an end mill's
// flat from its diameter and radius) is worked out again only when one of
// the values it comes from was edited, so that a tool applied unedited is
// saved exactly as it was.
CToolClass ToolFromForm(ToolForm& form, const ToolForm& shown);

// What a number field shows for a value: rounded to the field's decimals,
// without trailing zeros ("5.196" for 5.196152422706632 with 3, "6" for
// 6.000000000000001). Values too large for a plain figure keep 15 digits.
std::string FieldText(double value, int decimals);

// The stepover fields: percent of the diameter and back, and their text.
double StepoverToPercent(double stepover, double diameter);
double PercentToStepover(double percent, double diameter);
std::string StepoverText(double value);
// The unit labels beside the stepover and depth: "mms" or "inches".
const char* UnitLabel(bool metric);

// Whether a field's text is wholly a number above 0 (blanks around it
// allowed): what a diameter must be.
bool IsPositiveNumber(const std::wstring& text);

// Where the tree lists a tool: under "Metric" or "Standard", in the folder of
// its kind, or directly under the node for any other kind (folder -1).
struct ToolFolder {
    bool metric = false;
    int folder = -1; // 0 EndMills, 1 BallMills, 2 VBits, -1 none
};
ToolFolder FolderOf(const CToolClass& tool);

// Item data of the tree's structural items.
inline constexpr int kCribFolderData = 999;

class CToolCribModel {
public:
    // databasePath: Tools.dat in the support folder; crib: the list edited
    // (g_toolCrib in the program); log: the host log.
    CToolCribModel(std::string databasePath, std::vector<CToolClass>& crib,
                   CribLogFn log = nullptr);

    const std::string& DatabasePath() const { return path_; }
    std::vector<CToolClass>& Crib() { return crib_; }
    bool ValidIndex(long index) const {
        return index >= 0 && static_cast<size_t>(index) < crib_.size();
    }

    // Replaces the crib with the database file (kept as it is when the file
    // cannot be read).
    void Load();
    // Writes the crib to the database and reads it back; on failure the file
    // is untouched, the crib stays as edited and the host log says why.
    bool Save();
    // Why the last save failed, for the operator; empty after a good one.
    const std::string& SaveError() const { return saveError_; }

    // Apply: normalises the form and fills the current tool. The result tells
    // the dialog what follows: an existing tool of the entered name (dash part
    // and all) was replaced and saved, or there is none and the operator must
    // be asked whether to add the tool.
    enum class ApplyResult { Replaced, AskToAdd };
    ApplyResult Apply(ToolForm& form);
    // After Apply asked and the operator said Yes: appends the current tool
    // and saves. Returns its index.
    int AddCurrent();
    // The index of the first tool named name, or -1.
    int FindByName(const std::wstring& name) const;

    // Delete: removes tool i and saves. False (nothing changes) for an index
    // outside the crib, such as a folder's 999. No tool is selected
    // afterwards, so there is no current index until the next selection:
    // the old one would name whichever tool moved into its place.
    bool Delete(long index);

    // Export: the table at path. Import: appends the table's tools and saves
    // (the save runs even when the file cannot be opened, as the tree is
    // refilled either way). False when the file could not be written or read.
    bool Export(const std::string& path) const;
    bool Import(const std::string& path);

    // A tree selection of item data: copies the tool and, unless the dialog
    // is closing, makes it the current index. False for structural items.
    bool Select(long data);

    // The form a dialog opens with: the given start index's tool when it is
    // valid (and it becomes the current index), else a new tool's form.
    ToolForm StartForm(int startIndex, bool jobMetric);

    // The simulator's tool in use (the start index), followed through the
    // deletions: its index now, or -1; and whether it was deleted.
    int inUseIndex = -1;
    bool inUseDeleted = false;

    CToolClass current;
    // The form as the dialog last showed a tool: Apply compares with it to
    // tell what the operator edited. None for a new tool's form, whose
    // values all count as entered.
    std::optional<ToolForm> shown;
    int currentIndex = -1;
    bool closing = false;

private:
    void Log(const std::string& line) const;

    std::string path_;
    std::vector<CToolClass>& crib_;
    CribLogFn log_;
    std::string saveError_;
};
