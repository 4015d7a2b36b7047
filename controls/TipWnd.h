// CTipWnd: the slider's value balloon. A borderless pop-up that never takes
// the focus, shaped as a light yellow rounded balloon with a pointer at the
// thumb, showing the caption (when there is one) and "Val = " with the value.
#pragma once

#include <string>

#include <wx/popupwin.h>

#include "controls/SliderLook.h"

namespace SliderGdi {

class CTipWnd : public wxPopupWindow {
public:
    // owner: the slider; sizingText: the longest text the balloon will show
    // (it keeps that size while the value changes); twoLines: a caption line
    // comes first.
    CTipWnd(wxWindow* owner, const std::wstring& sizingText, bool twoLines);

    // Places the balloon at the channel (screen pixels) with its pointer at
    // the thumb centre's x, and shows the caption and value.
    void Update(const RectF& channelOnScreen, double thumbX, const std::wstring& caption,
                const std::wstring& value);

    const TipPlacement& Placement() const { return placement_; }
    const std::wstring& ValueLine() const { return valueLine_; }
    const std::wstring& CaptionLine() const { return caption_; }

private:
    void OnPaint(wxPaintEvent& event);
    void Reshape();

    wxFont font_;
    bool twoLines_;
    int textWidth_ = 0;
    int fontHeight_ = 0;
    int balloonHeight_ = 0;
    std::wstring caption_;
    std::wstring valueLine_;
    TipPlacement placement_;
};

} // namespace SliderGdi
