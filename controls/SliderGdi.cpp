#include "controls/SliderGdi.h"

#include <algorithm>
#include <memory>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

wxDEFINE_EVENT(EVT_SLIDERGDI, wxCommandEvent);

namespace SliderGdi {

namespace {

const wxColour kBase(91, 122, 202, 255);
constexpr double kRadius = 5.0;

wxFont SliderFont(float px) {
    // The slider's serif face; the platform picks the nearest it has.
    return wxFont(wxFontInfo(wxSize(0, std::max(1, static_cast<int>(px))))
                      .Family(wxFONTFAMILY_ROMAN)
                      .FaceName("Palatino Linotype"));
}

void RoundedRect(wxGraphicsContext& gc, const RectF& r) {
    if (r.w <= 0 || r.h <= 0)
        return;
    gc.DrawRoundedRectangle(r.x, r.y, r.w, r.h, std::min<double>(kRadius, std::min(r.w, r.h) / 2));
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CSliderGdiCtrl, wxWindow)
    EVT_PAINT(CSliderGdiCtrl::OnPaint)
    EVT_LEFT_DOWN(CSliderGdiCtrl::OnLeftDown)
    EVT_LEFT_UP(CSliderGdiCtrl::OnLeftUp)
    EVT_MOTION(CSliderGdiCtrl::OnMotion)
    EVT_LEAVE_WINDOW(CSliderGdiCtrl::OnLeave)
    EVT_KEY_DOWN(CSliderGdiCtrl::OnKeyDown)
    EVT_KEY_UP(CSliderGdiCtrl::OnKeyUp)
    EVT_KILL_FOCUS(CSliderGdiCtrl::OnFocus)
    EVT_SET_FOCUS(CSliderGdiCtrl::OnFocus)
    EVT_SIZE(CSliderGdiCtrl::OnSize)
    EVT_MOUSE_CAPTURE_LOST(CSliderGdiCtrl::OnCaptureLost)
wxEND_EVENT_TABLE()
    // clang-format on

    CSliderGdiCtrl::CSliderGdiCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size)
    : wxWindow(parent, id, pos, size, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

bool CSliderGdiCtrl::SetupRange(double min, double max, int precision, double value, bool redraw) {
    if (!model.SetupRange(min, max, precision, value))
        return false;
    if (redraw)
        Refresh(false);
    return true;
}

void CSliderGdiCtrl::SetCaption(const std::wstring& text, bool redraw) {
    model.caption = text;
    model.trackState = kLayoutPending;
    if (redraw)
        Refresh(false);
}

void CSliderGdiCtrl::Notify(int code) {
    wxCommandEvent event(EVT_SLIDERGDI, GetId());
    event.SetEventObject(this);
    event.SetInt(code);
    GetEventHandler()->ProcessEvent(event);
}

void CSliderGdiCtrl::OnPaint(wxPaintEvent& /*event*/) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const wxSize size = GetClientSize();
    const float fontPx = std::clamp((size.y * 1.5f - 6) * 0.3f, 8 * 96 / 72.0f, 18 * 96 / 72.0f);
    const wxFont font = SliderFont(fontPx);
    dc.SetFont(font);
    auto measure = [&](const std::wstring& text) {
        return static_cast<float>(dc.GetTextExtent(wxString(text)).x);
    };
    model.Layout(static_cast<float>(size.x), static_cast<float>(size.y), fontPx, measure);
    model.CentreThumb();
    if (model.trackState == kLayoutPending)
        model.trackState = kNormal;

    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc)
        return;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    gc->SetPen(wxPen(*wxBLACK, 1));
    const RectF& c = model.clientRect;

    // Body: the base colour at the edges, white at 0.35 of the height.
    wxGraphicsGradientStops stops(kBase, kBase);
    stops.Add(wxColour(255, 255, 255), 0.35f);
    gc->SetBrush(gc->CreateLinearGradientBrush(c.x, c.y, c.x, c.y + c.h, stops));
    RoundedRect(*gc, c);

    const wxColour glass(255, 255, 255, 180);
    gc->SetFont(font, *wxBLACK);
    auto centred = [&](const RectF& r, const wxString& text) {
        double w = 0, h = 0;
        gc->GetTextExtent(text, &w, &h);
        if (w > r.w || h > r.h)
            return false;
        gc->DrawText(text, r.x + (r.w - w) / 2, r.y + (r.h - h) / 2);
        return true;
    };
    if (model.valueBox.w > 0) {
        gc->SetBrush(wxBrush(glass));
        RoundedRect(*gc, model.valueBox);
        centred(model.valueBox, wxString(model.valueText));
    }
    gc->SetBrush(wxBrush(glass));
    RoundedRect(*gc, model.channel);
    if (model.valueBox.w > 0) {
        if (!model.caption.empty())
            centred(model.channel, wxString(model.caption));
    } else {
        const wxString val = "Val = " + wxString(model.valueText);
        const wxString full = model.caption.empty() ? val : wxString(model.caption) + ", " + val;
        if (!centred(model.channel, full) && !model.caption.empty())
            centred(model.channel, wxString(model.caption));
    }

    // Thumb: a glassy drop whose centre tells the state.
    const RectF& t = model.thumb;
    const bool focused = HasFocus();
    wxColour centre(255, 255, 255, 155);
    wxColour rim(233, 189, 205, 140);
    if (model.trackState == kTracking) {
        centre = wxColour(255, 0, 0, 155);
        rim = wxColour(255, 0, 0, 140);
    } else if (model.trackState == kHot || focused) {
        centre = wxColour(0, 255, 0, 155);
        rim = wxColour(0, 100, 255, 140);
    }
    if (!IsEnabled())
        centre = wxColour(255, 255, 255, 0);
    gc->SetBrush(gc->CreateRadialGradientBrush(t.x + t.w / 2, t.y + t.h / 2, t.x + t.w / 2,
                                               t.y + t.h / 2, std::max(t.w, t.h) / 2, centre,
                                               IsEnabled() ? wxColour(118, 146, 76, 200) : rim));
    RoundedRect(*gc, t);
    if (focused) {
        const RectF cue = t.Shrunk(3, 3);
        if (cue.w >= 5 && cue.h >= 5) {
            gc->SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SHORT_DASH));
            gc->SetBrush(*wxTRANSPARENT_BRUSH);
            RoundedRect(*gc, cue);
        }
    }
}

void CSliderGdiCtrl::OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    const wxPoint p = event.GetPosition();
    if (model.channel.Contains(p.x, p.y)) {
        if (!HasCapture())
            CaptureMouse();
        if (!model.thumb.Contains(p.x, p.y)) {
            model.TrackTo(p.x);
            Notify(kCodeChanged);
        }
        model.trackState = kTracking;
        Refresh(false);
    }
}

void CSliderGdiCtrl::EndTracking() {
    if (HasCapture())
        ReleaseMouse();
}

void CSliderGdiCtrl::OnLeftUp(wxMouseEvent& event) {
    const bool tracking = model.trackState == kTracking;
    EndTracking();
    const wxPoint p = event.GetPosition();
    model.trackState = model.channel.Contains(p.x, p.y) ? kHot : kNormal;
    Refresh(false);
    if (tracking)
        Notify(kCodeChangeEnded);
}

void CSliderGdiCtrl::OnMotion(wxMouseEvent& event) {
    const wxPoint p = event.GetPosition();
    if (model.trackState == kTracking) {
        model.TrackTo(p.x);
        Refresh(false);
        Notify(kCodeChanged);
        return;
    }
    const bool inside = model.clientRect.Contains(p.x, p.y);
    const int state = inside ? kHot : kNormal;
    if (state != model.trackState) {
        model.trackState = state;
        Refresh(false);
        Notify(kCodeChanged);
    }
}

void CSliderGdiCtrl::OnLeave(wxMouseEvent& /*event*/) {
    if (model.trackState != kTracking) {
        model.trackState = kNormal;
        Refresh(false);
    }
}

void CSliderGdiCtrl::OnKeyDown(wxKeyEvent& event) {
    SliderModel::Key key;
    switch (event.GetKeyCode()) {
    case WXK_PAGEUP:
        key = SliderModel::kPageUp;
        break;
    case WXK_PAGEDOWN:
        key = SliderModel::kPageDown;
        break;
    case WXK_HOME:
        key = SliderModel::kHome;
        break;
    case WXK_END:
        key = SliderModel::kEnd;
        break;
    case WXK_LEFT:
        key = SliderModel::kLeft;
        break;
    case WXK_RIGHT:
        key = SliderModel::kRight;
        break;
    default:
        event.Skip();
        return;
    }
    model.Step(key);
    model.trackState = kTracking;
    Refresh(false);
    Notify(kCodeChanged);
}

void CSliderGdiCtrl::OnKeyUp(wxKeyEvent& event) {
    if (model.trackState == kTracking) {
        model.trackState = kHot;
        Refresh(false);
        Notify(kCodeChangeEnded);
    }
    event.Skip();
}

void CSliderGdiCtrl::OnFocus(wxFocusEvent& event) {
    if (event.GetEventType() == wxEVT_KILL_FOCUS && model.trackState != kLayoutPending)
        model.trackState = kNormal;
    EndTracking();
    Refresh(false);
    event.Skip();
}

void CSliderGdiCtrl::OnSize(wxSizeEvent& event) {
    model.trackState = kLayoutPending;
    Refresh(false);
    event.Skip();
}

void CSliderGdiCtrl::OnCaptureLost(wxMouseCaptureLostEvent& /*event*/) {
    if (model.trackState == kTracking)
        model.trackState = kNormal;
}

} // namespace SliderGdi
