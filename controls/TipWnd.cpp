/*
 * A borderless pop-up balloon that shows a caption and the value beside a slider's channel. The
 * constructor measures the sizing text once in the tip's font, and that fixes the text width and
 * balloon height for the window's life. Update sets the lines and asks PlaceTip for a spot inside
 * the work area of the parent's display. It then resizes the window and cuts it to the balloon
 * outline. OnPaint draws that same outline and the lines from placement_, so Update must run
 * before a paint shows anything.
 */
#include "controls/TipWnd.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/graphics.h>

namespace SliderGdi {

namespace {

const wxColour kBalloon(255, 255, 224);

// The balloon with its pointer, as the window's outline.
wxGraphicsPath BalloonPath(wxGraphicsRenderer* renderer, const TipPlacement& p) {
    wxGraphicsPath path = renderer->CreatePath();
    const double top = p.balloonTop;
    const double bottom = p.balloonTop + p.balloonHeight - 1;
    path.AddRoundedRectangle(0, top, p.w - 1, p.balloonHeight - 1, 5);
    // The pointer's base spans 48% to 52% of the width; its tip is clamped into the window, so a
    // thumb beyond the balloon slants the pointer instead.
    const double baseLeft = 0.48 * p.w;
    const double baseRight = 0.52 * p.w;
    const double tipX = std::clamp<double>(p.tipX, 0, p.w - 1);
    if (p.above) {
        path.MoveToPoint(baseLeft, bottom);
        path.AddLineToPoint(tipX, p.h - 1);
        path.AddLineToPoint(baseRight, bottom);
    } else {
        path.MoveToPoint(baseLeft, top);
        path.AddLineToPoint(tipX, 0);
        path.AddLineToPoint(baseRight, top);
    }
    path.CloseSubpath();
    return path;
}

} // namespace

CTipWnd::CTipWnd(wxWindow* owner, const std::wstring& sizingText, bool twoLines)
    : wxPopupWindow(owner, wxBORDER_NONE | wxFRAME_SHAPED),
      font_(wxFontInfo(8).FaceName("Verdana").Family(wxFONTFAMILY_SWISS)), twoLines_(twoLines) {
    // The paint background style lets wxAutoBufferedPaintDC draw without a system erase.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CTipWnd::OnPaint, this);
    wxClientDC dc(owner);
    dc.SetFont(font_);
    const wxSize text = dc.GetTextExtent(wxString(sizingText));
    const int fontHeight = dc.GetCharHeight();
    textWidth_ = text.x;
    fontHeight_ = fontHeight;
    balloonHeight_ = twoLines ? static_cast<int>(std::ceil(2 * 1.1 * text.y + 0.5))
                              : static_cast<int>(std::ceil(1.5 * fontHeight + 0.5));
}

void CTipWnd::Update(const RectF& channel, double thumbX, const std::wstring& caption,
                     const std::wstring& value) {
    caption_ = caption;
    valueLine_ = L"Val = " + value;
    // A parent on no display falls back to display 0; GetRight is inclusive, hence the + 1 below.
    const int displayIndex = wxDisplay::GetFromWindow(GetParent());
    const wxRect work =
        wxDisplay(displayIndex == wxNOT_FOUND ? 0u : static_cast<unsigned>(displayIndex))
            .GetClientArea();
    const int width = TipWidth(channel.w, textWidth_, fontHeight_);
    placement_ =
        PlaceTip(channel, work.x, work.y, work.GetRight() + 1, width, balloonHeight_, thumbX);
    SetSize(placement_.x, placement_.y, placement_.w, placement_.h);
    // The window shape is rebuilt from the new placement_, so it follows every move and resize.
    Reshape();
    if (!IsShown())
        Show();
    Raise();
    Refresh(false);
}

void CTipWnd::Reshape() {
    wxGraphicsRenderer* renderer = wxGraphicsRenderer::GetDefaultRenderer();
    SetShape(BalloonPath(renderer, placement_));
}

void CTipWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kBalloon));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // Without a graphics context the balloon stays a plain coloured area.
    if (!gc)
        return;
    gc->SetBrush(wxBrush(kBalloon));
    gc->SetPen(wxPen(*wxBLACK, 1));
    gc->DrawPath(BalloonPath(gc->GetRenderer(), placement_));
    gc->SetFont(font_, *wxBLACK);
    std::vector<wxString> lines;
    if (twoLines_)
        lines.push_back(wxString(caption_));
    lines.push_back(wxString(valueLine_));
    // The balloon height is split evenly among the lines, each centred in its slot: a height of 30
    // with a caption gives two slots of 15.
    const double lineHeight = static_cast<double>(placement_.balloonHeight) / lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        double w = 0, h = 0;
        gc->GetTextExtent(lines[i], &w, &h);
        gc->DrawText(lines[i], (placement_.w - w) / 2,
                     placement_.balloonTop + i * lineHeight + (lineHeight - h) / 2);
    }
}

} // namespace SliderGdi
