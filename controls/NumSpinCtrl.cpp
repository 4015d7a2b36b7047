/*
 * Draws the up-down control as two stacked push buttons with arrow triangles, and turns mouse
 * presses and the buddy's Up and Down keys into clicks. A held button repeats its click from a
 * one-shot timer. Each click reads the buddy's text as a number, asks the SpinModel for the
 * stepped value, writes that back formatted and updates the integer position. pressed_ is shared
 * by the mouse handlers, the timer and painting: it is nonzero only while a half is held. It goes
 * back to zero on release or on losing the capture.
 */
#include "controls/NumSpinCtrl.h"

#include <clocale>

#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

namespace {
// A held button steps once at once, again after 400 ms, then every 80 ms; the timer is one-shot
// and is rearmed on each tick.
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 80;
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CNumSpinCtrl, wxControl)
    EVT_PAINT(CNumSpinCtrl::OnPaint)
    EVT_LEFT_DOWN(CNumSpinCtrl::OnLeftDown)
    EVT_LEFT_DCLICK(CNumSpinCtrl::OnLeftDown)
    EVT_LEFT_UP(CNumSpinCtrl::OnLeftUp)
    EVT_MOUSE_CAPTURE_LOST(CNumSpinCtrl::OnCaptureLost)
    EVT_TIMER(wxID_ANY, CNumSpinCtrl::OnRepeat)
wxEND_EVENT_TABLE()
    // clang-format on

    CNumSpinCtrl::CNumSpinCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long spinStyle)
    : wxControl(parent, id, pos, size, wxBORDER_NONE), spinStyle_(spinStyle), repeat_(this) {
    // wxAutoBufferedPaintDC needs this style; OnPaint clears the background itself with the
    // parent's colour.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    model_.wrap = (spinStyle & kSpinWrap) != 0;
    // The model's decimal point becomes the first character of the C locale's point, when the
    // locale gives one; otherwise the model's own default stays.
    const std::lconv* lc = std::localeconv();
    if (lc && lc->decimal_point && lc->decimal_point[0])
        model_.decimalPoint = lc->decimal_point[0];
    // The range is taken when the control is made.
    SetLimits(model_.minValue, model_.maxValue, model_.step);
}

// The timer is stopped and the key handler unbound, so neither can reach this object after it is
// gone.
CNumSpinCtrl::~CNumSpinCtrl() {
    StopRepeat();
    if (buddy_)
        buddy_->Unbind(wxEVT_KEY_DOWN, &CNumSpinCtrl::OnBuddyKey, this);
}

wxSize CNumSpinCtrl::DoGetBestSize() const {
    // A 16 x 24 size in device-independent pixels, scaled to the window's DPI.
    return FromDIP(wxSize(16, 24));
}

void CNumSpinCtrl::SetBuddy(wxTextCtrl* buddy) {
    // The old buddy is unbound first, so a replaced buddy keeps no handler into this control. The
    // key handler is bound only with kSpinArrowKeys.
    if (buddy_)
        buddy_->Unbind(wxEVT_KEY_DOWN, &CNumSpinCtrl::OnBuddyKey, this);
    buddy_ = buddy;
    if (buddy_ && (spinStyle_ & kSpinArrowKeys))
        buddy_->Bind(wxEVT_KEY_DOWN, &CNumSpinCtrl::OnBuddyKey, this);
    // The position follows the new buddy's text, or 0 when there is no buddy.
    SyncPosition(GetValue());
}

void CNumSpinCtrl::SetLimits(double min, double max, double step) {
    // With a zero step the model stores the limits but returns false, so the position is left as
    // it was.
    if (model_.SetLimits(min, max, step))
        SyncPosition(GetValue());
}

double CNumSpinCtrl::GetValue() const {
    if (!buddy_)
        return 0;
    return NumericRules::TextValue(buddy_->GetValue().ToStdWstring());
}

void CNumSpinCtrl::SyncPosition(double v) {
    // With no range, min equal to max, the position is kept as it is.
    if (model_.minValue == model_.maxValue)
        return;
    position_ = model_.PositionOf(v);
}

void CNumSpinCtrl::ShowValue(double v) {
    if (!buddy_)
        return;
    buddy_->SetValue(wxString::FromUTF8(model_.ValueText(v)));
}

void CNumSpinCtrl::Click(int delta) {
    // For example, the buddy shows "1.5", the step is 0.5 and delta is 1: the model gives 2, the
    // buddy shows it in the model's format and the position moves to match.
    const double v = model_.Clicked(GetValue(), delta);
    ShowValue(v);
    SyncPosition(v);
}

void CNumSpinCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    wxRendererNative& renderer = wxRendererNative::Get();
    // For a height of 25, the upper button takes rows 0 to 11 and the lower one takes the 13 rows
    // from 12.
    const int half = size.y / 2;
    const wxRect up(0, 0, size.x, half);
    const wxRect down(0, half, size.x, size.y - half);
    renderer.DrawPushButton(this, dc, up, pressed_ > 0 ? int(wxCONTROL_PRESSED) : 0);
    renderer.DrawPushButton(this, dc, down, pressed_ < 0 ? int(wxCONTROL_PRESSED) : 0);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(IsEnabled() ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)
                                    : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)));
    // The arrow's half-width is at least 2, otherwise the smaller of a quarter of the width and a
    // third of a half. At 16 x 24: half is 12, min(4, 4) = 4, so each triangle is 8 wide and
    // centred in its half.
    const int a = std::max(2, std::min(size.x / 4, half / 3));
    const int cx = size.x / 2;
    const int cyUp = half / 2;
    const int cyDown = half + (size.y - half) / 2;
    const wxPoint upArrow[] = {
        {cx - a, cyUp + a / 2}, {cx + a, cyUp + a / 2}, {cx, cyUp - a / 2 - 1}};
    const wxPoint downArrow[] = {
        {cx - a, cyDown - a / 2}, {cx + a, cyDown - a / 2}, {cx, cyDown + a / 2 + 1}};
    dc.DrawPolygon(3, upArrow);
    dc.DrawPolygon(3, downArrow);
}

void CNumSpinCtrl::OnLeftDown(wxMouseEvent& event) {
    // The upper half steps up (+1) and the lower half steps down (-1). A double-click comes here
    // too, so a quick second press still steps.
    pressed_ = event.GetY() < GetClientSize().y / 2 ? 1 : -1;
    if (!HasCapture())
        CaptureMouse();
    Click(pressed_);
    repeat_.StartOnce(kFirstRepeatMs);
    Refresh();
}

void CNumSpinCtrl::StopRepeat() {
    repeat_.Stop();
    pressed_ = 0;
}

void CNumSpinCtrl::OnLeftUp(wxMouseEvent&) {
    if (HasCapture())
        ReleaseMouse();
    StopRepeat();
    Refresh();
}

void CNumSpinCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) {
    StopRepeat();
    Refresh();
}

// A tick that arrives after release finds pressed_ at zero and does nothing.
void CNumSpinCtrl::OnRepeat(wxTimerEvent&) {
    if (pressed_ == 0)
        return;
    Click(pressed_);
    repeat_.StartOnce(kRepeatMs);
}

void CNumSpinCtrl::OnBuddyKey(wxKeyEvent& event) {
    // Up and Down are consumed, so the edit does not also act on them; every other key is skipped
    // on to the edit.
    if (event.GetKeyCode() == WXK_UP || event.GetKeyCode() == WXK_NUMPAD_UP)
        Click(1);
    else if (event.GetKeyCode() == WXK_DOWN || event.GetKeyCode() == WXK_NUMPAD_DOWN)
        Click(-1);
    else
        event.Skip();
}
