// The self-drawn horizontal slider of the simulator's speed setting: a
// rounded gradient body, a channel with the caption, a box with the value and
// a glassy thumb, drawn with wxGraphicsContext into a buffer. It tells its
// parent about changes with EVT_SLIDERGDI events whose GetInt() is the code:
// 5 on every change the mouse or a key makes, 4 when such a change ends.
#pragma once

#include <memory>

#include <wx/event.h>
#include <wx/window.h>

#include "controls/SliderModel.h"
#include "controls/TipWnd.h"

wxDECLARE_EVENT(EVT_SLIDERGDI, wxCommandEvent);

namespace SliderGdi {

class CSliderGdiCtrl : public wxWindow {
public:
    CSliderGdiCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    bool SetupRange(double min, double max, int precision, double value, bool redraw);
    void SetCaption(const std::wstring& text, bool redraw);
    double GetRawValue() const { return model.value; }
    // The value balloon while it is shown (the right button toggles it).
    CTipWnd* Tip() const { return tip_.get(); }
    // The thumb's centre in screen pixels.
    wxPoint ThumbCentreOnScreen() const;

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
    void OnRightDown(wxMouseEvent& event);
    void OnMove(wxMoveEvent& event);
    void EndTracking();
    // While a stepping key is held, the mouse is not listened to.
    static bool SteppingKeyHeld();
    bool CursorOver(const RectF& r) const;
    void Repainted();
    void UpdateTip();
    void DestroyTip();

    std::unique_ptr<CTipWnd, void (*)(CTipWnd*)> tip_{nullptr, [](CTipWnd* t) { t->Destroy(); }};

    wxDECLARE_EVENT_TABLE();
};

// The slider over one kind of value; the simulator uses whole numbers.
template <class T> class CSliderGdiCtrlT : public CSliderGdiCtrl {
public:
    using CSliderGdiCtrl::CSliderGdiCtrl;
    T GetValue() const { return static_cast<T>(model.GetValue()); }
};

} // namespace SliderGdi
