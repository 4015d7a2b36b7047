/*
 * Turns the Tool Crib form into tools and back, and carries out the crib edits on the shared crib
 * vector. Apply builds the current tool from the form, then either replaces the tool of the
 * entered name or leaves the add to AddCurrent. It normalises every dimension for a new tool's
 * form, and only the edited ones when there is a shown form. Apply's replace, AddCurrent, Delete
 * and Import each end with Save, so the database follows every change. StartForm sets shown,
 * currentIndex and inUseIndex; Select sets current and currentIndex; Delete clears currentIndex
 * and moves inUseIndex.
 */
#include "display/crib/ToolCribModel.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "geometry/TextFormat.h"
#include "tools/ToolDatabase.h"
#include "tools/ToolTable.h"

// The defaults follow the job's units: a metric job gets a 5 mm diameter with a 2.5 stepover, an
// inch job 0.25 with 0.125, so both are 50 percent of the diameter.
ToolForm NewToolForm(bool jobMetric) {
    ToolForm f;
    f.metric = jobMetric;
    f.toolType = kToolEndMill;
    f.diameter = jobMetric ? 5.0 : 0.25;
    f.perPass = jobMetric ? 3.0 : 0.2;
    f.stepover = jobMetric ? 2.5 : 0.125;
    f.stepoverPercent = 50;
    f.taper = 0;
    f.fluteLength = jobMetric ? 10.0 : 0.5;
    f.bottomFlat = 0;
    f.bottomRad = 0;
    f.included = false;
    f.spindleRpm = 1750;
    f.tNumber = 0;
    f.feedRate = jobMetric ? 500 : 60;
    f.plungeRate = jobMetric ? 250 : 30;
    f.feedType = jobMetric ? kFeedMmPerSec : kFeedInPerMin;
    f.name = L"UnNamed";
    return f;
}

ToolForm FormFromTool(const CToolClass& tool) {
    ToolForm f;
    f.name = tool.name;
    f.bottomFlat = tool.bottomFlat;
    f.diameter = tool.diameter;
    f.metric = tool.metric;
    f.perPass = tool.perPass;
    f.toolType = tool.toolType;
    f.tNumber = tool.tNumber;
    f.stepover = tool.stepover;
    // The percent is derived, not stored: a stepover of 0.125 on a 0.25 diameter gives 50.
    f.stepoverPercent = StepoverToPercent(tool.stepover, tool.diameter);
    f.taper = tool.taper;
    f.bottomRad = tool.bottomRad;
    f.fluteLength = tool.fluteLength;
    f.spindleRpm = tool.spindleRpm;
    f.feedRate = tool.feedRate;
    f.plungeRate = tool.plungeRate;
    // The form's included box is the tool's favorite flag.
    f.included = tool.favorite;
    f.feedType = tool.feedType;
    return f;
}

namespace {

// The tool the form describes, its dimensions taken as they are.
CToolClass ToolOfForm(const ToolForm& form) {
    CToolClass tool;
    tool.toolType = form.toolType;
    tool.bottomFlat = form.bottomFlat;
    tool.fluteLength = form.fluteLength;
    tool.diameter = form.diameter;
    tool.metric = form.metric;
    tool.perPass = form.perPass;
    tool.feedType = form.feedType;
    tool.tNumber = form.tNumber;
    tool.stepover = form.stepover;
    tool.taper = form.taper;
    tool.bottomRad = form.bottomRad;
    tool.spindleRpm = form.spindleRpm;
    tool.feedRate = form.feedRate;
    tool.plungeRate = form.plungeRate;
    tool.favorite = form.included;
    // The part after a dash is the operator's note, not the tool's name.
    tool.name = form.name.substr(0, form.name.find(L'-'));
    return tool;
}

} // namespace

CToolClass ToolFromForm(ToolForm& form) {
    // normalizeGeometry gets the form's own dimension fields, so whatever it changes is what the
    // form then holds.
    normalizeGeometry(form.toolType, form.diameter, form.taper, form.bottomRad, form.bottomFlat,
                      form.fluteLength);
    return ToolOfForm(form);
}

CToolClass ToolFromForm(ToolForm& form, const ToolForm& shown) {
    // A copy is normalised so that each derived field is taken from it only when the tests below
    // ask, leaving the rest of the form as entered.
    ToolForm normal = form;
    normalizeGeometry(normal.toolType, normal.diameter, normal.taper, normal.bottomRad,
                      normal.bottomFlat, normal.fluteLength);
    // These are exact comparisons: a field counts as edited only when its value differs from the
    // shown one.
    const bool type = form.toolType != shown.toolType;
    const bool diameter = form.diameter != shown.diameter;
    const bool taper = form.taper != shown.taper;
    const bool radius = form.bottomRad != shown.bottomRad;
    const bool flat = form.bottomFlat != shown.bottomFlat;
    // Each derived value with what it is derived from.
    if (type || diameter || radius) {
        // For example, changing only the taper renews the flute length and the taper but keeps the
        // radius and flat as they were shown.
        form.bottomRad = normal.bottomRad;
        form.bottomFlat = normal.bottomFlat;
    }
    if (type || diameter || taper || flat)
        form.fluteLength = normal.fluteLength;
    if (type || taper)
        form.taper = normal.taper;
    return ToolOfForm(form);
}

double StepoverToPercent(double stepover, double diameter) {
    return stepover / diameter * 100;
}

// The inverse of StepoverToPercent: 50 percent of a 0.25 diameter gives 0.125.
double PercentToStepover(double percent, double diameter) {
    return diameter * percent / 100;
}

std::string FieldText(double value, int decimals) {
    // Infinity, NaN and magnitudes from 1e15 up skip fixed notation, which would print every
    // integer digit.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return FormatText("%.15g", value);
    // Decimals are clamped to 0..15, so a negative count prints a whole number.
    std::string text = FormatText("%.*f", std::clamp(decimals, 0, 15), value);
    // Zeros are cut only when there is a point, so "100" keeps its zeros; "6.000" becomes "6." and
    // then "6".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    // A small negative value rounds to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

std::string StepoverText(double value) {
    return FormatText("%.3f", value);
}

const char* UnitLabel(bool metric) {
    return metric ? "mms" : "inches";
}

bool IsPositiveNumber(const std::wstring& text) {
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    // wcstod skips leading blanks itself, and the loop allows trailing ones: " 5 " passes, while
    // "5mm", "0", "-1" and "inf" fail.
    const double value = std::wcstod(begin, &end);
    if (end == begin)
        return false;
    while (*end == L' ' || *end == L'\t')
        ++end;
    return *end == L'\0' && std::isfinite(value) && value > 0;
}

// Only end mills, ball mills and V-bits get a folder, numbered by their type value; any other type
// keeps -1 and is listed directly under its unit node.
ToolFolder FolderOf(const CToolClass& tool) {
    ToolFolder f;
    f.metric = tool.metric;
    if (tool.toolType == kToolEndMill || tool.toolType == kToolBallMill ||
        tool.toolType == kToolVBit)
        f.folder = tool.toolType;
    return f;
}

CToolCribModel::CToolCribModel(std::string databasePath, std::vector<CToolClass>& crib,
                               CribLogFn log)
    : path_(std::move(databasePath)), crib_(crib), log_(std::move(log)) {}

void CToolCribModel::Log(const std::string& line) const {
    if (log_)
        log_(line);
}

void CToolCribModel::Load() {
    loadToolDatabase(path_, crib_);
}

bool CToolCribModel::Save() {
    std::string error;
    if (saveToolDatabase(path_, crib_, &error)) {
        saveError_.clear();
        return true;
    }
    // An empty error text from the database still gives the operator a reason that names the path.
    saveError_ = error.empty() ? "cannot write " + path_ : error;
    Log("Tool Crib: the tool database " + path_ + " was not saved: " + saveError_);
    return false;
}

CToolCribModel::ApplyResult CToolCribModel::Apply(ToolForm& form) {
    // shown then becomes the applied form, so the next Apply compares against what is now
    // displayed.
    current = shown ? ToolFromForm(form, *shown) : ToolFromForm(form);
    shown = form;
    const int found = FindByName(form.name);
    if (found < 0)
        return ApplyResult::AskToAdd;
    // A match is overwritten in place and keeps its index; Save's result is not returned, and a
    // failure is left in SaveError.
    crib_[static_cast<size_t>(found)] = current;
    Save();
    return ApplyResult::Replaced;
}

int CToolCribModel::AddCurrent() {
    // current is the tool the last Apply built, so AddCurrent must follow an Apply that answered
    // AskToAdd.
    crib_.push_back(current);
    const int index = static_cast<int>(crib_.size()) - 1;
    Save();
    return index;
}

int CToolCribModel::FindByName(const std::wstring& name) const {
    return findToolByName(crib_, name);
}

bool CToolCribModel::Delete(long index) {
    if (!ValidIndex(index))
        return false;
    crib_.erase(crib_.begin() + index);
    crib_.shrink_to_fit();
    currentIndex = -1;
    // For example, with the in-use tool at 4: deleting 2 moves it to 3, deleting 4 marks it
    // deleted, and deleting 6 leaves it at 4.
    if (index == inUseIndex) {
        inUseIndex = -1;
        inUseDeleted = true;
    } else if (index < inUseIndex) {
        --inUseIndex;
    }
    Save();
    return true;
}

bool CToolCribModel::Export(const std::string& path) const {
    if (exportToolTable(path, crib_))
        return true;
    Log("Tool Crib: the tool table " + path + " could not be written.");
    return false;
}

bool CToolCribModel::Import(const std::string& path) {
    const bool read = importToolTable(path, crib_);
    if (!read)
        Log("Tool Crib: the tool table " + path + " could not be read.");
    Save();
    return read;
}

bool CToolCribModel::Select(long data) {
    // Folder items carry 999, which ValidIndex alone would accept once the crib holds more than
    // 999 tools.
    if (data == kCribFolderData || !ValidIndex(data))
        return false;
    current = crib_[static_cast<size_t>(data)];
    // While closing, the tool is still copied, but the index that GetCurrentIndex reports stays as
    // it was.
    if (!closing)
        currentIndex = static_cast<int>(data);
    return true;
}

ToolForm CToolCribModel::StartForm(int startIndex, bool jobMetric) {
    // For example, start index 2 in a crib of 5 shows tool 2 and follows it as the tool in use; -1
    // or 5 gives a new tool's form and clears shown.
    if (ValidIndex(startIndex)) {
        currentIndex = startIndex;
        inUseIndex = startIndex;
        shown = FormFromTool(crib_[static_cast<size_t>(startIndex)]);
        return *shown;
    }
    shown.reset();
    return NewToolForm(jobMetric);
}
