// CCherryTree: a tree that draws every row itself: per-item text colour and
// fonts, an indent per level, its own expand and collapse buttons, images
// left and right of the text, a hot item under a hand cursor, and its own
// horizontal scrolling. Items, selection rules, layout and hit testing live in
// CherryTree::TreeModel; this control paints, scrolls and routes input.
//
// The parent hears of a new selection through EVT_CHERRYTREE_SEL_CHANGED and
// of a double click through EVT_CHERRYTREE_ITEM_ACTIVATED (a command event;
// GetInt() is the item, GetExtraLong() its data).
#pragma once

#include <array>

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/font.h>

#include "controls/CherryTreeModel.h"

class wxImageList;
class wxDC;

wxDECLARE_EVENT(EVT_CHERRYTREE_SEL_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(EVT_CHERRYTREE_ITEM_ACTIVATED, wxCommandEvent);

class CCherryTree : public wxControl {
public:
    using ItemId = CherryTree::ItemId;

    CCherryTree(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~CCherryTree() override;

    // Items.
    ItemId InsertItem(const wxString& text, ItemId parent = CherryTree::kNoItem, long data = 0);
    void DeleteAllItems();
    wxString GetItemText(ItemId item) const;
    long GetItemData(ItemId item) const { return model_.GetItemData(item); }
    void SetItemData(ItemId item, long data) { model_.SetItemData(item, data); }
    void Expand(ItemId item, bool expand = true);
    ItemId GetFirstItem() const { return model_.GetFirstItem(); }
    ItemId GetNextItemInOrder(ItemId item) const { return model_.GetNextItemInOrder(item); }
    ItemId GetNextVisible(ItemId item) const { return model_.GetNextVisible(item); }
    // The first item shown at the top: scrolls so that item is there.
    void SetFirstVisible(ItemId item);
    ItemId GetFirstVisible() const;

    // Selection. SelectItem is the control's own and refuses structural
    // items (data 999); SelectAny is the tree's standard selection. Both tell
    // the parent when the selection changed.
    ItemId GetSelection() const { return model_.GetSelection(); }
    bool SelectItem(ItemId item);
    bool SelectAny(ItemId item);
    bool SetMultiSelect(bool on);

    // Decoration.
    bool SetTreeFont(const wxFont& font);
    wxColour SetBkColor(const wxColour& colour);
    bool SetButtonBitmaps(const wxBitmap& expanded, const wxBitmap& collapsed);
    void SetDefaultIndent(int pixels) { model_.defaultIndent = pixels; }
    bool SetItemTextColour(ItemId item, const wxColour& colour);
    int AddItemImage(ItemId item, int imageIndex, int place);
    // The image list the item images come from (not owned).
    void SetImageList(wxImageList* images) { images_ = images; }
    wxImageList* GetImageList() const { return images_; }
    // The tree's own style bits (CherryTree::kStyleTrackSelect, kStyleHotParents).
    void SetCherryStyle(long style) { cherryStyle_ = style; }
    long GetCherryStyle() const { return cherryStyle_; }

    ItemId GetHotItem() const { return hotItem_; }
    int GetRowHeight() const { return model_.rowHeight; }
    int GetScrollX() const { return scrollX_; }
    bool HorizontalScrollShown() const { return hScrollShown_; }
    // The row layout as last drawn (for tests and the parent's hit tests).
    const CherryTree::TreeModel& Model() const { return model_; }
    // Where a point lands, as the control's own hit test sees it.
    CherryTree::TreeModel::Hit HitTest(const wxPoint& p) const;
    // The hot-tracking step of a cursor at p (what mouse motion runs).
    void TrackCursor(const wxPoint& p);
    // Draws every visible row into dc (what a paint runs), then updates the
    // horizontal scroll bar.
    void DrawRows(wxDC& dc);

    // Colours; wxNullColour: the default.
    wxColour selectedBackColour, selectedInactiveBackColour, hotTextColour, selectedTextColour,
        selectedInactiveTextColour;
    int spacing = 2;

private:
    void DrawRow(wxDC& dc, ItemId item, int rowTop, int width);
    wxColour BackColour() const;
    void UpdateScrollBars();
    void RefreshLabel(ItemId item);
    void NotifySelection();
    int VisibleRowCount() const;

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    CherryTree::TreeModel model_;
    bool multiSelect_ = true;
    ItemId hotItem_ = CherryTree::kNoItem;
    ItemId notified_ = CherryTree::kNoItem;
    std::array<wxFont, 4> fonts_; // normal, bold, italic, bold italic
    wxBitmap collapsedButton_, expandedButton_, leafButton_;
    wxColour backColour_;
    wxImageList* images_ = nullptr;
    long cherryStyle_ = 0;
    int scrollX_ = 0;
    bool hScrollShown_ = false;

    wxDECLARE_EVENT_TABLE();
};
