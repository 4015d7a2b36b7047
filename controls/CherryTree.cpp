/*
 * Paints a custom tree over a CherryTree::TreeModel and turns wx mouse, wheel, scroll, key and
 * focus events into model calls. Each paint walks the visible rows from the model's topRow, lays
 * each row out through the model at the current horizontal offset, draws it, then recomputes both
 * scroll bars from the layouts just stored. Clicks, hot tracking and label refreshes read those
 * stored layouts, so they match the last paint. Selection changes made here go through
 * NotifySelection, which reports only a changed id. Vertical position is a row index in the model;
 * horizontal position is a pixel offset in scrollX_.
 */
#include "controls/CherryTree.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/settings.h>

using CherryTree::ItemId;
using CherryTree::kNoItem;
using CherryTree::TreeModel;

// Defines the two event types declared in the header; both carry the item in GetInt() and its data
// in GetExtraLong().
wxDEFINE_EVENT(EVT_CHERRYTREE_SEL_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_CHERRYTREE_ITEM_ACTIVATED, wxCommandEvent);

namespace {

// Labels longer than this are cut before they are measured and drawn, so the layout and the
// painted text agree.
constexpr int kMaxTextChars = 254;
// Rows moved per wheel notch; UpdateScrollBars clamps the result afterwards.
constexpr int kWheelRows = 3;

// Rebuilds a colour from the packed value that SetItemTextColour stored with GetRGB, so the two
// conversions are inverses.
wxColour FromRecord(long colour) {
    wxColour c;
    c.SetRGB(static_cast<wxUint32>(colour));
    return c;
}

// The label behind the selection while the tree has no focus: the system's
// inactive caption text colour, which is a light grey where the default black
// text reads on it; where a theme makes it dark, a light grey of that kind.
wxColour InactiveSelectionColour() {
    // A caption colour at or above 0.6 luminance is light enough to sit behind black text;
    // anything else falls back to the fixed grey.
    const wxColour c = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTIONTEXT);
    if (c.IsOk() && c.GetLuminance() >= 0.6)
        return c;
    return wxColour(0xDB, 0xDB, 0xDB);
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CCherryTree, wxControl)
    EVT_PAINT(CCherryTree::OnPaint)
    EVT_SIZE(CCherryTree::OnSize)
    EVT_LEFT_DOWN(CCherryTree::OnMouseDown)
    EVT_RIGHT_DOWN(CCherryTree::OnMouseDown)
    EVT_LEFT_DCLICK(CCherryTree::OnDoubleClick)
    EVT_MOTION(CCherryTree::OnMotion)
    EVT_MOUSEWHEEL(CCherryTree::OnWheel)
    EVT_SCROLLWIN(CCherryTree::OnScroll)
    EVT_KEY_DOWN(CCherryTree::OnKeyDown)
    EVT_SET_FOCUS(CCherryTree::OnFocus)
    EVT_KILL_FOCUS(CCherryTree::OnFocus)
    EVT_CONTEXT_MENU(CCherryTree::OnContextMenu)
wxEND_EVENT_TABLE()
    // clang-format on

    CCherryTree::CCherryTree(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size)
    : wxControl(parent, id, pos, size,
                wxBORDER_SUNKEN | wxWANTS_CHARS | wxVSCROLL | wxHSCROLL |
                    wxFULL_REPAINT_ON_RESIZE) {
    // The paint style is required by the wxAutoBufferedPaintDC in OnPaint, and it keeps wx from
    // erasing the background before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // This row height holds only until SetTreeFont measures a real font.
    model_.rowHeight = GetCharHeight() + 2;
    // Sets the scroll bars once for the empty tree, so they start in a consistent state.
    UpdateScrollBars();
}

// Empties the model's item, record and layout maps; the destructor sends no selection event,
// unlike DeleteAllItems.
CCherryTree::~CCherryTree() {
    model_.DeleteAllItems();
}

ItemId CCherryTree::InsertItem(const wxString& text, ItemId parent, long data) {
    // Only converts the text to the model's wide string. An unknown parent makes the model return
    // kNoItem.
    const ItemId item = model_.InsertItem(text.ToStdWstring(), parent, data);
    Refresh();
    return item;
}

void CCherryTree::DeleteAllItems() {
    model_.DeleteAllItems();
    // The hot item would otherwise name a deleted id and keep its hover colour when ids are looked
    // up again.
    hotItem_ = kNoItem;
    Refresh();
    // Losing the selected item is a selection change, as in any tree.
    NotifySelection();
}

wxString CCherryTree::GetItemText(ItemId item) const {
    return model_.GetItemText(item);
}

void CCherryTree::Expand(ItemId item, bool expand) {
    // The model may move the selection when a branch collapses over it, so the old selection is
    // kept here to detect that.
    const ItemId before = model_.GetSelection();
    model_.Expand(item, expand);
    UpdateScrollBars();
    Refresh();
    if (model_.GetSelection() != before)
        NotifySelection();
}

void CCherryTree::SetFirstVisible(ItemId item) {
    // Only items whose ancestors are all expanded can be placed at the top; any other item leaves
    // the view unchanged.
    const std::vector<ItemId> rows = model_.VisibleItems();
    auto it = std::find(rows.begin(), rows.end(), item);
    if (it == rows.end())
        return;
    model_.topRow = static_cast<int>(it - rows.begin());
    // Clamps the new topRow, so an item near the end of the list may end up lower than the first
    // row.
    UpdateScrollBars();
    Refresh();
}

ItemId CCherryTree::GetFirstVisible() const {
    const std::vector<ItemId> rows = model_.VisibleItems();
    // A topRow past the rows, as on an empty tree, yields kNoItem rather than an out-of-range
    // read.
    if (model_.topRow < 0 || model_.topRow >= static_cast<int>(rows.size()))
        return kNoItem;
    return rows[static_cast<size_t>(model_.topRow)];
}

void CCherryTree::NotifySelection() {
    // Deduplicates against notified_, so several calls during one user action produce at most one
    // event per distinct selection.
    const ItemId now = model_.GetSelection();
    if (now == notified_)
        return;
    notified_ = now;
    wxCommandEvent event(EVT_CHERRYTREE_SEL_CHANGED, GetId());
    event.SetEventObject(this);
    event.SetInt(now);
    // For kNoItem the model returns data 0, so clearing the selection reports item kNoItem with
    // data 0.
    event.SetExtraLong(model_.GetItemData(now));
    ProcessWindowEvent(event);
}

bool CCherryTree::SelectItem(ItemId item) {
    // The model refuses structural items and unknown ids, and then nothing is repainted or
    // reported.
    if (!model_.SelectItem(item))
        return false;
    Refresh();
    NotifySelection();
    return true;
}

bool CCherryTree::SelectAny(ItemId item) {
    if (!model_.SelectAny(item))
        return false;
    // A selected item is brought into view.
    const std::vector<ItemId> rows = model_.VisibleItems();
    auto it = std::find(rows.begin(), rows.end(), item);
    // Scrolls by the fewest rows needed. With topRow 10, 5 rows shown and the item at index 17,
    // topRow becomes 13, so the item is the last row shown.
    if (it != rows.end()) {
        const int index = static_cast<int>(it - rows.begin());
        // At least one row is assumed even when the client is shorter than a row, so the
        // arithmetic never divides the view into zero rows.
        const int shown = std::max(1, VisibleRowCount());
        if (index < model_.topRow)
            model_.topRow = index;
        else if (index >= model_.topRow + shown)
            model_.topRow = index - shown + 1;
        UpdateScrollBars();
    }
    Refresh();
    NotifySelection();
    return true;
}

// Returns the previous setting; turning the mode off reselects the current item through
// SelectItem, which refuses a structural item.
bool CCherryTree::SetMultiSelect(bool on) {
    const bool previous = multiSelect_;
    multiSelect_ = on;
    // One selection is all this tree keeps; switching off keeps the caret
    // item when it is selected.
    if (!on && model_.GetSelection() != kNoItem)
        SelectItem(model_.GetSelection());
    return previous;
}

bool CCherryTree::SetTreeFont(const wxFont& font) {
    if (!font.IsOk())
        return false;
    // The four fonts are indexed normal, bold, italic, bold italic, which DrawRow reads as (italic
    // ? 2 : 0) + (bold ? 1 : 0).
    std::array<wxFont, 4> made;
    made[0] = font;
    made[1] = font.Bold();
    // The heaviest numeric weight replaces the bold weight that Bold() chose, for both bold
    // variants.
    made[1].SetNumericWeight(900);
    made[2] = font.Italic();
    made[3] = made[1].Italic();
    // If any variant is invalid, the fonts and row height stay as they were.
    for (const wxFont& f : made)
        if (!f.IsOk())
            return false;
    fonts_ = made;
    // Text is measured through a memory DC on a 1x1 bitmap; the row height is the text height plus
    // 2 pixels.
    wxBitmap bitmap(1, 1);
    wxMemoryDC dc(bitmap);
    dc.SetFont(fonts_[0]);
    const wxSize text = dc.GetTextExtent("ABCDEFGabcdefg");
    model_.rowHeight = text.y + 2;
    UpdateScrollBars();
    Refresh();
    return true;
}

wxColour CCherryTree::SetBkColor(const wxColour& colour) {
    backColour_ = colour;
    SetBackgroundColour(colour);
    Refresh();
    return colour;
}

bool CCherryTree::SetButtonBitmaps(const wxBitmap& expanded, const wxBitmap& collapsed) {
    expandedButton_ = expanded;
    collapsedButton_ = collapsed;
    Refresh();
    return true;
}

bool CCherryTree::SetItemTextColour(ItemId item, const wxColour& colour) {
    // An invalid colour stores the model's default marker, which DrawRow paints as black.
    if (!model_.SetItemTextColour(item, colour.IsOk() ? static_cast<long>(colour.GetRGB())
                                                      : CherryTree::kDefaultColour))
        return false;
    RefreshLabel(item);
    return true;
}

int CCherryTree::AddItemImage(ItemId item, int imageIndex, int place) {
    const int id = model_.AddItemImage(item, imageIndex, place);
    // The model returns 0 for an unknown item, so only a real insertion repaints the label.
    if (id != 0)
        RefreshLabel(item);
    return id;
}

void CCherryTree::RefreshLabel(ItemId item) {
    const CherryTree::ItemLayout* layout = model_.Layout(item);
    // Without a layout from an earlier paint, or with the item hidden in a collapsed branch, there
    // is nothing on screen to repaint.
    if (!layout || !model_.IsVisible(item))
        return;
    const CherryTree::Rect& r = layout->labelRect;
    // The stored label rect is already in client coordinates because DrawRow moved it to the row's
    // top; the row height is used because text can be shorter than the row.
    const wxRect label(r.left, r.top, r.right - r.left, model_.rowHeight);
    if (label.Intersects(wxRect(GetClientSize())))
        RefreshRect(label, true);
}

wxColour CCherryTree::BackColour() const {
    if (backColour_.IsOk())
        return backColour_;
    return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
}

int CCherryTree::VisibleRowCount() const {
    // Counts only whole rows; a partly visible last row is not included.
    return model_.rowHeight > 0 ? GetClientSize().y / model_.rowHeight : 0;
}

void CCherryTree::DrawRow(wxDC& dc, ItemId item, int rowTop, int width) {
    const int h = model_.rowHeight;
    const CherryTree::ItemRecord* record = model_.Record(item);
    wxString text = GetItemText(item);
    // Truncation happens before GetTextExtent, so the label background is sized to the shortened
    // text.
    if (text.length() > kMaxTextChars)
        text.Truncate(kMaxTextChars);

    const wxColour itemColour = (record && record->textColour != CherryTree::kDefaultColour)
                                    ? FromRecord(record->textColour)
                                    : *wxBLACK;
    // The record's bold flag and the model's per-item bold flag are combined, so either one is
    // enough.
    const bool bold = (record && record->bold) || model_.IsBold(item);
    const bool italic = record && record->italic;
    const wxFont& font = fonts_[(italic ? 2 : 0) + (bold ? 1 : 0)];
    // fonts_ stays invalid until SetTreeFont succeeds; until then the window font is used.
    dc.SetFont(font.IsOk() ? font : GetFont());
    const bool focused = HasFocus();
    const bool selected = model_.GetSelection() == item;

    const wxBitmap* button = nullptr;
    if (model_.HasChildren(item))
        button = model_.IsExpanded(item) ? &expandedButton_ : &collapsedButton_;
    else
        button = &leafButton_;
    // A button with no valid bitmap is neither drawn nor given space in the layout.
    if (!button->IsOk())
        button = nullptr;

    CherryTree::RowMetrics m;
    m.scrollX = scrollX_;
    m.spacing = spacing;
    m.rowHeight = h;
    const wxSize textSize = dc.GetTextExtent(text);
    m.text = {textSize.x, textSize.y};
    if (button)
        m.button = {button->GetWidth(), button->GetHeight()};
    // Returns a zero size for a missing image list or an out-of-range index, as drawImages does,
    // so layout and drawing advance by the same amounts.
    m.imageSize = [this](int index) -> CherryTree::Size {
        int w = 0;
        int ih = 0;
        if (images_ && index >= 0 && index < images_->GetImageCount() &&
            images_->GetSize(index, w, ih))
            return {w, ih};
        return {};
    };
    // The layout is computed with row top 0; MoveLayout at the end shifts it to this row's client
    // y.
    const CherryTree::ItemLayout layout = model_.LayoutRow(item, m);

    // Clipping keeps oversized images or buttons from painting into neighbouring rows.
    wxDCClipper clip(dc, wxRect(0, rowTop, width, h));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(BackColour()));
    dc.DrawRectangle(0, rowTop, width, h);

    if (button)
        dc.DrawBitmap(*button, layout.buttonRect.left, rowTop + layout.buttonRect.top, true);

    wxColour labelBack = BackColour();
    // Selection colour depends on focus: the highlight colour while focused, a light grey
    // otherwise; member colours override either default.
    if (selected && focused)
        labelBack = selectedBackColour.IsOk() ? selectedBackColour
                                              : wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    else if (selected)
        labelBack = selectedInactiveBackColour.IsOk() ? selectedInactiveBackColour
                                                      : InactiveSelectionColour();

    auto drawImages = [&](const std::vector<CherryTree::ItemImage>& list, int x) {
        for (const CherryTree::ItemImage& image : list) {
            int w = 0;
            int ih = 0;
            if (images_ && image.imageIndex >= 0 && image.imageIndex < images_->GetImageCount() &&
                images_->GetSize(image.imageIndex, w, ih))
                images_->Draw(image.imageIndex, dc, x, rowTop, wxIMAGELIST_DRAW_TRANSPARENT);
            // Advances even past an image that was not drawn (width 0, only spacing), matching the
            // x steps in the model's LayoutRow.
            x += w + spacing;
        }
    };
    if (record)
        drawImages(record->leftImages, layout.leftImagesRect.left);

    wxColour textColour = itemColour;
    if (selected && focused)
        textColour = selectedTextColour.IsOk() ? selectedTextColour : *wxWHITE;
    else if (selected)
        textColour = selectedInactiveTextColour.IsOk() ? selectedInactiveTextColour : *wxBLACK;
    else if (item == hotItem_)
        textColour = hotTextColour.IsOk() ? hotTextColour
                                          : wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT);

    const int x = layout.labelRect.left;
    dc.SetBrush(wxBrush(labelBack));
    // The label box is 6 pixels wider than the text and the text starts 2 pixels in, the same
    // width as the model's labelRect.
    dc.DrawRectangle(x, rowTop, textSize.x + 6, h);
    dc.SetTextForeground(textColour);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(text, x + 2, rowTop);

    if (record && !record->rightImages.empty())
        drawImages(record->rightImages, layout.rightImagesRect.left);

    // Stores the layout in client coordinates for hit testing, RefreshLabel and MaxExtent until
    // the next paint lays the row out again.
    model_.MoveLayout(item, 0, rowTop);
}

void CCherryTree::DrawRows(wxDC& dc) {
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(BackColour()));
    dc.Clear();
    const std::vector<ItemId> rows = model_.VisibleItems();
    // Stops at the first row whose top is below the client area, so only rows on screen are laid
    // out and drawn.
    for (int i = std::max(0, model_.topRow); i < static_cast<int>(rows.size()); ++i) {
        const int top = (i - model_.topRow) * model_.rowHeight;
        if (top >= client.y)
            break;
        DrawRow(dc, rows[static_cast<size_t>(i)], top, client.x);
    }
    // The horizontal extent depends on the layouts just stored, so the scroll bars are updated
    // after drawing; if the horizontal bar disappears while scrolled, this also requests another
    // paint.
    UpdateScrollBars();
}

void CCherryTree::UpdateScrollBars() {
    const wxSize client = GetClientSize();
    const int rows = static_cast<int>(model_.VisibleItems().size());
    const int shown = std::max(1, VisibleRowCount());
    // Clamps topRow to the range [0, rows - shown]. With 20 rows and 8 shown, topRow can be at
    // most 12; with fewer rows than fit, it is 0.
    model_.topRow = std::max(0, std::min(model_.topRow, rows - shown));
    SetScrollbar(wxVERTICAL, model_.topRow, shown, rows);

    const int maxExtent = model_.MaxExtent(client.x, client.y);
    // A horizontal bar appears only when the widest on-screen row extends past the client width.
    const bool show = client.x < maxExtent;
    if (!show && scrollX_ != 0) {
        // When the bar disappears while scrolled, stored layouts shift back by the old offset, so
        // hit tests match the unscrolled drawing.
        model_.MoveAllLayouts(scrollX_, 0);
        scrollX_ = 0;
        Refresh();
    }
    hScrollShown_ = show;
    if (show)
        SetScrollbar(wxHORIZONTAL, scrollX_, client.x, maxExtent);
    else
        SetScrollbar(wxHORIZONTAL, 0, 0, 0);
}

CherryTree::TreeModel::Hit CCherryTree::HitTest(const wxPoint& p) const {
    const wxSize client = GetClientSize();
    // Passes the client size, so points outside the client area hit no item.
    return model_.HitTest(p.x, p.y, client.x, client.y);
}

void CCherryTree::TrackCursor(const wxPoint& p) {
    // Hot tracking happens only for styles that TreeModel::TracksCursor accepts; otherwise motion
    // changes neither cursor nor hot item.
    if (!TreeModel::TracksCursor(cherryStyle_))
        return;
    const wxSize client = GetClientSize();
    const ItemId hot = model_.HotItemAt(p.x, p.y, client.x, client.y, cherryStyle_);
    SetCursor(hot != kNoItem ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    // Both the new and the old hot labels are repainted, so one gains and the other loses the
    // hover colour.
    if (hot != hotItem_) {
        const ItemId previous = hotItem_;
        hotItem_ = hot;
        RefreshLabel(hot);
        RefreshLabel(previous);
    }
}

void CCherryTree::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    DrawRows(dc);
}

void CCherryTree::OnSize(wxSizeEvent& event) {
    UpdateScrollBars();
    Refresh();
    // Skipped, so wx's own size handling still runs after the scroll bars are updated.
    event.Skip();
}

void CCherryTree::OnMouseDown(wxMouseEvent& event) {
    // A click on a row focuses the tree, so the selection is painted in the focused colours.
    SetFocus();
    const TreeModel::Hit hit = HitTest(event.GetPosition());
    if (hit.item == kNoItem)
        return;
    // The control's own selection first; it refuses structural items.
    SelectItem(hit.item);
    if (!event.LeftDown())
        return;
    // Then what any tree does with the click: a click on the button opens or
    // closes the branch, one on the label or an image selects the item.
    const CherryTree::ItemLayout* layout = model_.Layout(hit.item);
    const int x = event.GetX();
    // The button zone is the defaultIndent pixels just left of the label, and left of any left
    // images; only items with children react there.
    if (layout && model_.HasChildren(hit.item) && x < layout->labelRect.left &&
        (layout->leftImagesRect.Empty() || x < layout->leftImagesRect.left) &&
        x >= layout->labelRect.left - model_.defaultIndent) {
        Expand(hit.item, !model_.IsExpanded(hit.item));
        return;
    }
    // A click elsewhere in the row keeps SelectItem's result, while one on the label or an image
    // also selects structural items through SelectAny.
    if (hit.onLabelOrImage)
        SelectAny(hit.item);
}

void CCherryTree::OnDoubleClick(wxMouseEvent& event) {
    const TreeModel::Hit hit = HitTest(event.GetPosition());
    if (hit.item == kNoItem)
        return;
    wxCommandEvent activated(EVT_CHERRYTREE_ITEM_ACTIVATED, GetId());
    activated.SetEventObject(this);
    activated.SetInt(hit.item);
    activated.SetExtraLong(model_.GetItemData(hit.item));
    // If a handler processes the activation, the branch is not toggled; otherwise a double click
    // opens or closes it.
    if (ProcessWindowEvent(activated))
        return;
    if (model_.HasChildren(hit.item))
        Expand(hit.item, !model_.IsExpanded(hit.item));
}

void CCherryTree::OnMotion(wxMouseEvent& event) {
    TrackCursor(event.GetPosition());
    event.Skip();
}

void CCherryTree::OnWheel(wxMouseEvent& event) {
    // Positive rotation (wheel away from the user) scrolls toward the first row.
    const int rows = event.GetWheelRotation() > 0 ? -kWheelRows : kWheelRows;
    model_.topRow += rows;
    UpdateScrollBars();
    Refresh();
}

void CCherryTree::OnScroll(wxScrollWinEvent& event) {
    const wxEventType type = event.GetEventType();
    if (event.GetOrientation() == wxVERTICAL) {
        int top = model_.topRow;
        const int shown = std::max(1, VisibleRowCount());
        // Each request changes a row index that UpdateScrollBars then clamps, so moving past
        // either end, or BOTTOM's row count, stops at the last valid top.
        if (type == wxEVT_SCROLLWIN_LINEUP)
            --top;
        else if (type == wxEVT_SCROLLWIN_LINEDOWN)
            ++top;
        else if (type == wxEVT_SCROLLWIN_PAGEUP)
            top -= shown;
        else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
            top += shown;
        else if (type == wxEVT_SCROLLWIN_THUMBTRACK || type == wxEVT_SCROLLWIN_THUMBRELEASE)
            top = event.GetPosition();
        else if (type == wxEVT_SCROLLWIN_TOP)
            top = 0;
        else if (type == wxEVT_SCROLLWIN_BOTTOM)
            top = static_cast<int>(model_.VisibleItems().size());
        model_.topRow = top;
        UpdateScrollBars();
        Refresh();
        return;
    }
    // With no horizontal bar shown, horizontal scroll events are ignored, so scrollX_ stays 0.
    if (!hScrollShown_)
        return;
    TreeModel::ScrollRequest request = TreeModel::kOther;
    if (type == wxEVT_SCROLLWIN_LINEUP)
        request = TreeModel::kLineLeft;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        request = TreeModel::kLineRight;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        request = TreeModel::kPageLeft;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        request = TreeModel::kPageRight;
    else if (type == wxEVT_SCROLLWIN_THUMBTRACK || type == wxEVT_SCROLLWIN_THUMBRELEASE)
        request = TreeModel::kThumbTrack;
    const wxSize client = GetClientSize();
    // The model clamps the move so the offset stays within [0, extent - client width] and returns
    // only the difference.
    const int step = TreeModel::ScrollStep(request, event.GetPosition(), scrollX_, 0,
                                           model_.MaxExtent(client.x, client.y), client.x);
    if (step == 0)
        return;
    scrollX_ += step;
    SetScrollPos(wxHORIZONTAL, scrollX_);
    // Layouts move opposite to the offset, so hit tests stay correct before the next paint lays
    // rows out again.
    model_.MoveAllLayouts(-step, 0);
    Refresh();
}

void CCherryTree::OnKeyDown(wxKeyEvent& event) {
    const std::vector<ItemId> rows = model_.VisibleItems();
    const ItemId current = model_.GetSelection();
    auto it = std::find(rows.begin(), rows.end(), current);
    // Index -1 means no visible selection; Down then goes to row 0 (-1 + 1) and Up goes to row 0
    // as well.
    const int index = it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
    const int count = static_cast<int>(rows.size());
    // Clamps every target into the row range, so Page Up from row 2 goes to row 0; an empty tree
    // ignores the keys.
    auto selectRow = [&](int i) {
        if (count > 0)
            SelectAny(rows[static_cast<size_t>(std::clamp(i, 0, count - 1))]);
    };
    switch (event.GetKeyCode()) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
        selectRow(index < 0 ? 0 : index - 1);
        break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        selectRow(index + 1);
        break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        selectRow(0);
        break;
    case WXK_END:
    case WXK_NUMPAD_END:
        selectRow(count - 1);
        break;
    case WXK_PAGEUP:
        // Pages by one row less than fit, at least one, so one row of context stays on screen.
        selectRow(index - std::max(1, VisibleRowCount() - 1));
        break;
    case WXK_PAGEDOWN:
        selectRow(index + std::max(1, VisibleRowCount() - 1));
        break;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
    case '-':
    case WXK_NUMPAD_SUBTRACT:
        // Left collapses an open item, or moves to its parent when the item is already closed.
        if (current != kNoItem && model_.IsExpanded(current))
            Expand(current, false);
        else if (current != kNoItem && model_.GetParent(current) != kNoItem)
            SelectAny(model_.GetParent(current));
        break;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
    case '+':
    case WXK_NUMPAD_ADD:
        // Right opens a closed branch, or moves into its first child when the branch is already
        // open; leaves do nothing.
        if (current != kNoItem && model_.HasChildren(current)) {
            if (!model_.IsExpanded(current))
                Expand(current, true);
            else
                SelectAny(model_.GetChildren(current).front());
        }
        break;
    case WXK_TAB:
        // Tab is handled here because wxWANTS_CHARS routes it to the control; it moves focus to
        // the next or previous control.
        Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                   : wxNavigationKeyEvent::IsForward);
        break;
    default:
        // Other keys are skipped so character handling and the parent still see them.
        event.Skip();
    }
}

void CCherryTree::OnFocus(wxFocusEvent& event) {
    // Selection colours depend on focus, so every focus change repaints the tree.
    Refresh();
    event.Skip();
}

// Handles the event without Skip, so the context menu event stops at this control.
void CCherryTree::OnContextMenu(wxContextMenuEvent&) {}
