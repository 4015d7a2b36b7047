// ToolDisplay: the Tool Crib's small OpenGL window that shows the tool being
// edited, lit and spinning, over a gradient. It draws whatever object the
// dialog gives it; the dialog owns, rebuilds and turns the object.
#pragma once

#include <GL/glew.h>

#include <memory>
#include <vector>

#include <wx/glcanvas.h>

#include "display/crib/ToolPreviewGL.h"

class ToolDisplay : public wxGLCanvas {
public:
    ToolDisplay(wxWindow* parent, const wxRect& rect);
    ~ToolDisplay() override;

    void SetObject(C3dObject* obj) { object_ = obj; }
    C3dObject* GetObject() const { return object_; }

    int ClientWidth() const { return width_; }
    int ClientHeight() const { return height_; }
    const PreviewAspect& Aspect() const { return aspect_; }

    // Draws a frame now, as a paint does; with rgb, the frame is read back
    // (bottom row first, 3 bytes a pixel) before it is shown. False when there
    // is no usable context.
    bool RenderFrame(std::vector<unsigned char>* rgb = nullptr);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}

    std::unique_ptr<wxGLContext> context_;
    C3dObject* object_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    PreviewAspect aspect_;

    wxDECLARE_EVENT_TABLE();
};
