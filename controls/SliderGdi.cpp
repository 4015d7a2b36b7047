/*
 * Draws the slider and turns mouse, key, focus, move and size events into changes of the shared
 * SliderModel, which holds the value, the laid-out rectangles and the trackState that every
 * handler reads and sets. Each paint lays the model out for the current size and font, then draws
 * the body, the value box, the channel text and a thumb rasterised by PaintThumb. Size, move and
 * caption changes mark the layout pending, so the next paint measures again and decides whether
 * the cursor makes the slider hot. Changes reach the parent through Notify, and UpdateTip keeps
 * the optional balloon over the thumb.
 */
#include "controls/SliderGdi.h"

#include <algorithm>
#include <memory>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/utils.h>

#include "controls/SliderLook.h"

wxDEFINE_EVENT(EVT_SLIDERGDI, wxCommandEvent);

namespace SliderGdi {

namespace {

const wxColour kBase(91, 122, 202, 255);
constexpr double kRadius = 5.0;

// The font is sized by pixel height, with width 0 so the font picks its own, and is never below 1
// px.
wxFont SliderFont(float px) {
    // The slider's serif face; the platform picks the nearest it has.
    return wxFont(wxFontInfo(wxSize(0, std::max(1, static_cast<int>(px))))
                      .Family(wxFONTFAMILY_ROMAN)
                      .FaceName("Palatino Linotype"));
}

void RoundedRect(wxGraphicsContext& gc, const RectF& r) {
    // Nothing is drawn for an empty or inverted rectangle.
    if (r.w <= 0 || r.h <= 0)
        return;
    // The corner radius is capped at half the shorter side, so a rectangle 8 high gets 4 and its
    // arcs never overlap.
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
    EVT_RIGHT_DOWN(CSliderGdiCtrl::OnRightDown)
    EVT_MOVE(CSliderGdiCtrl::OnMove)
wxEND_EVENT_TABLE()
    // clang-format on

    CSliderGdiCtrl::CSliderGdiCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size)
    : wxWindow(parent, id, pos, size, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE) {
    // wxAutoBufferedPaintDC needs this style; OnPaint clears and fills the whole client itself, so
    // no background erase comes first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

bool CSliderGdiCtrl::SetupRange(double min, double max, int precision, double value, bool redraw) {
    // When the model refuses the range, this returns false and does not repaint.
    if (!model.SetupRange(min, max, precision, value))
        return false;
    if (redraw)
        Refresh(false);
    return true;
}

void CSliderGdiCtrl::SetCaption(const std::wstring& text, bool redraw) {
    model.caption = text;
    // A new caption changes the layout, so the next paint measures it again.
    model.trackState = kLayoutPending;
    if (redraw)
        Refresh(false);
}

void CSliderGdiCtrl::Notify(int code) {
    // The event carries the control's id and the code in GetInt(); as a command event it travels
    // up to the parent when this window does not handle it.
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
    // The font grows with the height, bounded to 8..18 pt at 96 dpi (about 10.7..24 px). A 30 px
    // high slider gets (45 - 6) * 0.3 = 11.7 px; a 20 px one would get 7.2 and is raised to 10.7.
    const float fontPx = std::clamp((size.y * 1.5f - 6) * 0.3f, 8 * 96 / 72.0f, 18 * 96 / 72.0f);
    const wxFont font = SliderFont(fontPx);
    dc.SetFont(font);
    auto measure = [&](const std::wstring& text) {
        return static_cast<float>(dc.GetTextExtent(wxString(text)).x);
    };
    // Layout needs the text widths in this DC's font, so the lambda measures only after SetFont.
    model.Layout(static_cast<float>(size.x), static_cast<float>(size.y), fontPx, measure);
    if (model.trackState == kLayoutPending) {
        // Hot when the cursor is over the channel already; otherwise the
        // next paint lays out again.
        if (CursorOver(model.channel))
            model.trackState = kHot;
        UpdateTip();
    }
    model.CentreThumb();

    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // Without a graphics context, only the cleared background is shown.
    if (!gc)
        return;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    gc->SetPen(wxPen(*wxBLACK, 1));
    const RectF& c = model.clientRect;

    // Body: the base colour at the edges, white at 0.35 of the height.
    wxGraphicsGradientStops stops(kBase, kBase);
    // The stops run from kBase at 0, through white at 0.35, back to kBase at 1, from the top of
    // the client rectangle to its bottom.
    stops.Add(wxColour(255, 255, 255), 0.35f);
    gc->SetBrush(gc->CreateLinearGradientBrush(c.x, c.y, c.x, c.y + c.h, stops));
    RoundedRect(*gc, c);

    const wxColour glass(255, 255, 255, 180);
    gc->SetFont(font, *wxBLACK);
    auto centred = [&](const RectF& r, const wxString& text) {
        double w = 0, h = 0;
        gc->GetTextExtent(text, &w, &h);
        // Text that is too wide or too tall for the rectangle is not drawn, and false tells the
        // caller to try a shorter text.
        if (w > r.w || h > r.h)
            return false;
        gc->DrawText(text, r.x + (r.w - w) / 2, r.y + (r.h - h) / 2);
        return true;
    };
    // When the value box has no width, the value is written into the channel text instead.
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
        // Caption Speed and value 7 give "Speed, Val = 7". If that is too wide, only "Speed" is
        // tried; with no caption, nothing is drawn.
        if (!centred(model.channel, full) && !model.caption.empty())
            centred(model.channel, wxString(model.caption));
    }

    // Thumb: a glassy drop, its path gradient from the centre colour out
    // to the outline's colours, which tell the state.
    const RectF& t = model.thumb;
    const bool focused = HasFocus();
    const int tw = static_cast<int>(std::lround(t.w));
    const int th = static_cast<int>(std::lround(t.h));
    if (tw > 0 && th > 0) {
        // The colours depend on trackState, focus and enabled. The pixels come row by row from the
        // top, hence the index y * tw + x below.
        const std::vector<Argb> pixels =
            PaintThumb(tw, th, ThumbColoursFor(model.trackState, focused, IsEnabled()));
        wxImage image(tw, th);
        // InitAlpha gives the image an alpha channel, so the thumb's translucent pixels blend over
        // the channel.
        image.InitAlpha();
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const Argb& p = pixels[static_cast<size_t>(y) * tw + x];
                image.SetRGB(x, y, p.r, p.g, p.b);
                image.SetAlpha(x, y, p.a);
            }
        // The bitmap is drawn at the thumb's fractional position but at its rounded size, which is
        // the size PaintThumb was asked for.
        gc->DrawBitmap(wxBitmap(image), t.x, t.y, tw, th);
    }
    gc->SetBrush(*wxTRANSPARENT_BRUSH);
    // The thumb is outlined with the 1 px black pen set earlier; the transparent brush keeps the
    // bitmap visible.
    RoundedRect(*gc, t);
    if (focused) {
        const RectF cue = t.Shrunk(3, 3);
        // The dashed focus cue is left out when the inset rectangle is smaller than 5 x 5.
        if (cue.w >= 5 && cue.h >= 5) {
            gc->SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SHORT_DASH));
            gc->SetBrush(*wxTRANSPARENT_BRUSH);
            RoundedRect(*gc, cue);
        }
    }
}

bool CSliderGdiCtrl::SteppingKeyHeld() {
    // This polls the keys' current state, so it answers even for keys whose events went to another
    // window.
    for (wxKeyCode key : {WXK_LEFT, WXK_RIGHT, WXK_PAGEUP, WXK_PAGEDOWN, WXK_HOME, WXK_END})
        if (wxGetKeyState(key))
            return true;
    return false;
}

bool CSliderGdiCtrl::CursorOver(const RectF& r) const {
    const wxPoint p = ScreenToClient(wxGetMousePosition());
    return r.Contains(p.x, p.y);
}

wxPoint CSliderGdiCtrl::ThumbCentreOnScreen() const {
    const RectF& t = model.thumb;
    // The x comes from the value through XOfValue, not from the thumb rectangle; the y is the
    // thumb's middle.
    return ClientToScreen(wxPoint(static_cast<int>(std::lround(model.XOfValue(model.value))),
                                  static_cast<int>(std::lround(t.y + t.h / 2))));
}

void CSliderGdiCtrl::Repainted() {
    // This repaints, moves the balloon to the new thumb position, then tells the parent of the
    // change.
    Refresh(false);
    UpdateTip();
    Notify(kCodeChanged);
}

void CSliderGdiCtrl::OnLeftDown(wxMouseEvent& event) {
    // Presses are ignored while a stepping key is down and unless the slider is hot, a state set
    // by motion inside the client or by the paint after a layout.
    if (SteppingKeyHeld() || model.trackState != kHot)
        return;
    SetFocus();
    const wxPoint p = event.GetPosition();
    if (model.channel.Contains(p.x, p.y)) {
        if (!HasCapture())
            CaptureMouse();
        if (model.thumb.Contains(p.x, p.y)) {
            // The drag holds the thumb by its centre.
            const wxPoint centre = ScreenToClient(ThumbCentreOnScreen());
            WarpPointer(centre.x, centre.y);
        } else {
            // A press elsewhere on the channel moves the value to the press at once and reports
            // it.
            model.TrackTo(p.x);
            Notify(kCodeChanged);
            UpdateTip();
        }
    }
    // Tracking starts here whatever was hit, so the motion and button-up handlers treat the
    // following events as a drag.
    model.trackState = kTracking;
    Refresh(false);
}

void CSliderGdiCtrl::EndTracking() {
    if (HasCapture())
        ReleaseMouse();
}

void CSliderGdiCtrl::OnLeftUp(wxMouseEvent& event) {
    if (SteppingKeyHeld())
        return;
    const bool tracking = model.trackState == kTracking;
    // Only a tracked change ends with kCodeChangeEnded; a release without one sends nothing.
    if (tracking)
        Notify(kCodeChangeEnded);
    EndTracking();
    const wxPoint p = event.GetPosition();
    // After the release, the state follows the pointer: hot inside the channel, normal outside.
    model.trackState = model.channel.Contains(p.x, p.y) ? kHot : kNormal;
    Refresh(false);
}

void CSliderGdiCtrl::OnMotion(wxMouseEvent& event) {
    if (SteppingKeyHeld())
        return;
    wxPoint p = event.GetPosition();
    if (model.trackState == kTracking) {
        // The cursor is kept inside the channel while the button is held.
        const RectF& c = model.channel;
        // The allowed range is the channel rounded inward to whole pixels. For x 10.4 and width
        // 100, the cursor x is held within 11..109.
        const wxPoint inside(std::clamp(p.x, static_cast<int>(std::ceil(c.x)),
                                        static_cast<int>(std::floor(c.x + c.w)) - 1),
                             std::clamp(p.y, static_cast<int>(std::ceil(c.y)),
                                        static_cast<int>(std::floor(c.y + c.h)) - 1));
        if (inside != p) {
            // The pointer is moved back only while the mouse is captured; the tracked x is clamped
            // either way.
            if (HasCapture())
                WarpPointer(inside.x, inside.y);
            p = inside;
        }
        model.TrackTo(p.x);
        Repainted();
        return;
    }
    // Outside a drag, motion only switches between normal and hot. Each switch repaints and
    // notifies; motion that keeps the state does nothing.
    if (!model.clientRect.Contains(p.x, p.y)) {
        model.trackState = kNormal;
        Repainted();
    } else if (model.trackState != kHot) {
        model.trackState = kHot;
        Repainted();
    }
}

void CSliderGdiCtrl::OnLeave(wxMouseEvent& /*event*/) {
    if (model.trackState == kTracking)
        return; // the drag holds the mouse
    // Leaving the window also hides the balloon.
    DestroyTip();
    model.trackState = kNormal;
    Refresh(false);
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
    case WXK_SPACE:
        // Eaten: a dialog would otherwise press whichever button or box it
        // takes the key to be meant for.
        return;
    default:
        event.Skip();
        return;
    }
    // Marking the state as tracking makes the key's release send kCodeChangeEnded through OnKeyUp.
    model.Step(key);
    model.trackState = kTracking;
    // The cursor follows the thumb, so the mouse takes over where the keys
    // left it.
    const wxPoint centre = ScreenToClient(ThumbCentreOnScreen());
    WarpPointer(centre.x, centre.y);
    Repainted();
    // Handled here and not passed on: the default handling of the arrows and
    // the page keys moves the focus to the next control, and the slider
    // would take no second key.
}

void CSliderGdiCtrl::OnKeyUp(wxKeyEvent& event) {
    // Any key's release ends a tracked change and leaves the slider hot.
    if (model.trackState == kTracking) {
        Notify(kCodeChangeEnded);
        model.trackState = kHot;
        Refresh(false);
    }
    // The event is skipped so that other handlers still see the release.
    event.Skip();
}

void CSliderGdiCtrl::OnFocus(wxFocusEvent& event) {
    if (event.GetEventType() == wxEVT_KILL_FOCUS) {
        // Losing the focus ends any drag. The state becomes hot when the cursor is over the track;
        // otherwise kLayoutPending is kept, so the next paint still lays out.
        if (CursorOver(model.track))
            model.trackState = kHot;
        else if (model.trackState != kLayoutPending)
            model.trackState = kNormal;
        EndTracking();
    }
    // Both gaining and losing the focus repaint, since the thumb's colours and its dashed cue
    // depend on HasFocus.
    Refresh(false);
    event.Skip();
}

void CSliderGdiCtrl::OnMove(wxMoveEvent& event) {
    // A move changes the screen position that the hot test and the balloon rely on, so the next
    // paint lays out and tests the cursor again.
    model.trackState = kLayoutPending;
    Refresh(false);
    event.Skip();
}

void CSliderGdiCtrl::OnRightDown(wxMouseEvent& /*event*/) {
    if (SteppingKeyHeld())
        return;
    // The right button toggles the balloon: a second press closes it.
    if (tip_) {
        DestroyTip();
        return;
    }
    const wxPoint centre = GetParent()->ScreenToClient(ThumbCentreOnScreen());
    // No balloon opens when the thumb's centre lies outside the parent's client area.
    if (!wxRect(GetParent()->GetClientSize()).Contains(centre))
        return;
    const std::wstring val = L"Val = " + model.RangeText();
    const bool twoLines = !model.caption.empty();
    // With a caption, the balloon shows two lines and is sized by whichever of caption and value
    // text has more characters; without one, it is sized by the value text.
    const std::wstring sizing =
        twoLines && model.caption.size() >= val.size() ? model.caption : val;
    // The focus first: taking it raises the dialog, which would cover the
    // balloon shown before it.
    SetFocus();
    tip_.reset(new CTipWnd(this, sizing, twoLines));
    UpdateTip();
}

void CSliderGdiCtrl::UpdateTip() {
    if (!tip_)
        return;
    const wxPoint centre = GetParent()->ScreenToClient(ThumbCentreOnScreen());
    if (!wxRect(GetParent()->GetClientSize()).Contains(centre)) {
        DestroyTip();
        return;
    }
    // CTipWnd works in screen pixels, so the channel is shifted by the client origin.
    const wxPoint origin = ClientToScreen(wxPoint(0, 0));
    RectF channel = model.channel;
    channel.x += origin.x;
    channel.y += origin.y;
    tip_->Update(channel, ThumbCentreOnScreen().x, model.caption, model.ValueText(model.value));
}

void CSliderGdiCtrl::DestroyTip() {
    tip_.reset();
}

void CSliderGdiCtrl::OnSize(wxSizeEvent& event) {
    // The rectangles depend on the client size, so the next paint lays everything out again.
    model.trackState = kLayoutPending;
    Refresh(false);
    event.Skip();
}

void CSliderGdiCtrl::OnCaptureLost(wxMouseCaptureLostEvent& /*event*/) {
    // A lost capture ends the drag without kCodeChangeEnded; other states stay as they are.
    if (model.trackState == kTracking)
        model.trackState = kNormal;
}

} // namespace SliderGdi
