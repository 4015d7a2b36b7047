#include "display/crib/ToolDisplay.h"

#include <wx/dcclient.h>
#include <wx/msgdlg.h>

#include "display/GlxRelease.h"

namespace {

// Double-buffered RGBA with as deep a depth buffer as the display offers.
wxGLAttributes PreviewAttributes() {
    for (int depth : {32, 24, 16}) {
        wxGLAttributes attrs;
        attrs.PlatformDefaults().RGBA().MinRGBA(8, 8, 8, 0).DoubleBuffer().Depth(depth).EndList();
        if (wxGLCanvas::IsDisplaySupported(attrs))
            return attrs;
    }
    static bool told = false;
    if (!told) {
        told = true;
        wxMessageBox("ChoosePixelFormat Failed", wxMessageBoxCaptionStr, wxOK);
    }
    wxGLAttributes attrs;
    attrs.PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
    return attrs;
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ToolDisplay, wxGLCanvas)
    EVT_PAINT(ToolDisplay::OnPaint)
    EVT_SIZE(ToolDisplay::OnSize)
    EVT_ERASE_BACKGROUND(ToolDisplay::OnEraseBackground)
wxEND_EVENT_TABLE()
    // clang-format on

    ToolDisplay::ToolDisplay(wxWindow* parent, const wxRect& rect)
    : wxGLCanvas(parent, PreviewAttributes(), wxID_ANY, rect.GetPosition(), rect.GetSize(),
                 wxFULL_REPAINT_ON_RESIZE | wxCLIP_CHILDREN | wxCLIP_SIBLINGS) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxSize size = GetClientSize();
    width_ = size.x;
    height_ = size.y;
    aspect_ = AspectFor(width_, height_);
}

ToolDisplay::~ToolDisplay() {
    // The object's display list belongs to this window's context.
    if (context_ && context_->IsOK() && object_ && IsShownOnScreen() &&
        context_->SetCurrent(*this)) {
        object_->DeleteDisplayList();
        ReleaseGlxContext();
    }
}

void ToolDisplay::OnSize(wxSizeEvent& event) {
    width_ = event.GetSize().x;
    height_ = event.GetSize().y;
    const wxSize client = GetClientSize();
    if (client.x > 0 && client.y > 0) {
        width_ = client.x;
        height_ = client.y;
    }
    aspect_ = AspectFor(width_, height_);
    Refresh(false);
}

bool ToolDisplay::RenderFrame(std::vector<unsigned char>* rgb) {
    if (!IsShownOnScreen())
        return false;
    if (!context_) {
        context_ = std::make_unique<wxGLContext>(this);
        // Said once, after the paint: later paints find no context and draw
        // nothing.
        if (!context_->IsOK())
            CallAfter([] {
                wxMessageBox("SetPixelFormat Failed for Tools", wxMessageBoxCaptionStr, wxOK);
            });
    }
    if (!context_->IsOK() || !context_->SetCurrent(*this))
        return false;
    DrawPreviewFrame(object_, width_, height_, aspect_);
    if (rgb) {
        rgb->assign(static_cast<size_t>(width_) * height_ * 3, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rgb->data());
    }
    SwapBuffers();
    // Other windows' contexts and the depth grid's EGL context take their
    // turns on this thread: none is left current.
    ReleaseGlxContext();
    return true;
}

void ToolDisplay::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    RenderFrame();
}
