// The self-drawn horizontal slider of the simulator's speed setting: a
// rounded gradient body, a channel with the caption, a box with the value and
// a glassy thumb, drawn with wxGraphicsContext into a buffer. It tells its
// parent about changes with EVT_SLIDERGDI events whose GetInt() is the code:
// 5 on every change the mouse or a key makes, 4 when such a change ends.
#pragma once

#include <wx/event.h>
#include <wx/window.h>

#include "controls/SliderModel.h"

wxDECLARE_EVENT(EVT_SLIDERGDI, wxCommandEvent);

namespace SliderGdi {

class CSliderGdiCtrl : public wxWindow {
public:
    CSliderGdiCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    bool SetupRange(double min, double max, int precision, double value, bool redraw);
    void SetCaption(const std::wstring& text, bool redraw);
    double GetRawValue() const { return model.value; }

    SliderModel model;

protected:
    void Notify(int code);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void EndTracking();

    wxDECLARE_EVENT_TABLE();
};

// The slider over one kind of value; the simulator uses whole numbers.
template <class T> class CSliderGdiCtrlT : public CSliderGdiCtrl {
public:
    using CSliderGdiCtrl::CSliderGdiCtrl;
    T GetValue() const { return static_cast<T>(model.GetValue()); }
};

} // namespace SliderGdi
