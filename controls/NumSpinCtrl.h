// CNumSpinCtrl: an up-down control that steps a floating-point value shown in
// its buddy edit, between limits, by a step, optionally wrapping round, in a
// number format of its own. The stepping and formatting rules are
// NumericRules::SpinModel; this control draws the two arrows and reads and
// writes the buddy.
#pragma once

#include <wx/control.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "controls/NumericEditRules.h"

#include <wx/textctrl.h>

// Style bits of the control.
enum : long {
    kSpinWrap = 0x0001,      // stepping past a limit continues at the other
    kSpinArrowKeys = 0x0002, // the buddy's Up and Down keys step too
};

class CNumSpinCtrl : public wxControl {
public:
    CNumSpinCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long spinStyle = kSpinArrowKeys);
    ~CNumSpinCtrl() override;

    void SetBuddy(wxTextCtrl* buddy);
    wxTextCtrl* GetBuddy() const { return buddy_; }

    void SetDecimals(int n) { model_.decimals = n; }
    void SetValueFormat(const char* format) { model_.valueFormat = format ? format : ""; }
    void SetTrimZeros(bool on) { model_.trimZeros = on; }
    void SetLimits(double min, double max, double step);
    void SetWrap(bool on) { model_.wrap = on; }

    // The buddy's text as a number; 0 without a buddy.
    double GetValue() const;
    // The integer position that stands for v.
    void SyncPosition(double v);
    int GetPosition() const { return position_; }
    int GetPositionCount() const { return model_.positionCount; }
    std::string FormatNumber(double v) const { return model_.FormatNumber(v); }
    // The buddy shows v.
    void ShowValue(double v);
    // One click up (delta > 0) or down.
    void Click(int delta);

    const NumericRules::SpinModel& Model() const { return model_; }

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnRepeat(wxTimerEvent& event);
    void OnBuddyKey(wxKeyEvent& event);
    void StopRepeat();

    NumericRules::SpinModel model_;
    // The buddy may go first when the parent destroys its children.
    wxWeakRef<wxTextCtrl> buddy_;
    long spinStyle_;
    int position_ = 0;
    int pressed_ = 0; // +1 upper half held, -1 lower half held
    wxTimer repeat_;

    wxDECLARE_EVENT_TABLE();
};
