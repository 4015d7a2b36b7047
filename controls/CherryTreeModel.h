// The image tree's items, selection, per-item decoration and row layout,
// without a window: what the control draws where, what a point hits, which
// item turns hot, how far a horizontal scroll goes. CCherryTree (CherryTree.h)
// paints and routes events through it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace CherryTree {

using ItemId = int;
inline constexpr ItemId kNoItem = 0;
// Item data of the structural items (root, nodes, folders): never selected
// through the control's own selection.
inline constexpr long kStructuralData = 999;
// Colour value that means "the default".
inline constexpr long kDefaultColour = -1;

// Where AddItemImage puts an image.
enum ImagePlace : int {
    kLeftFront = -1,
    kLeftBack = -2,
    kRightFront = -3,
    kRightBack = -4,
};

// Window style bits the control reads.
enum : long {
    kStyleTrackSelect = 0x200,
    kStyleHotParents = 0x10000, // only items with children turn hot
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    void Offset(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    // Grows to include r (an empty rectangle takes r as it is).
    void Include(const Rect& r);
    bool StrictlyInsideX(int x) const { return !Empty() && x > left && x < right; }
    bool Intersects(const Rect& r) const;
};

struct Size {
    int w = 0, h = 0;
};

struct ItemImage {
    int id = 0;
    int imageIndex = 0;
};

// An item's decoration, made when it first gets a colour or an image.
struct ItemRecord {
    long textColour = kDefaultColour;
    bool bold = false;
    bool italic = false;
    int indent = 0;
    int nextImageId = 1;
    std::vector<ItemImage> leftImages;
    std::vector<ItemImage> rightImages;
};

// A row as last laid out, in client coordinates of the row's own origin
// until moved; rightExtent is unscrolled.
struct ItemLayout {
    Rect labelRect;
    Rect buttonRect;
    Rect leftImagesRect;
    Rect rightImagesRect;
    int rightExtent = 0;
    bool OnLabelOrImage(int x) const {
        return labelRect.StrictlyInsideX(x) || leftImagesRect.StrictlyInsideX(x) ||
               rightImagesRect.StrictlyInsideX(x);
    }
};

// What the row layout needs to know of the drawing.
struct RowMetrics {
    int scrollX = 0;
    int spacing = 2;
    int rowHeight = 0;
    Size text;   // the item's text in its font
    Size button; // the button bitmap that applies; 0 x 0 when none
    std::function<Size(int imageIndex)> imageSize;
};

class TreeModel {
public:
    // A new item as the last child of parent (kNoItem: top level).
    ItemId InsertItem(const std::wstring& text, ItemId parent = kNoItem, long data = 0);
    // Deletes every item with its record, children first.
    void DeleteAllItems();
    bool Exists(ItemId item) const { return items_.count(item) != 0; }
    size_t Count() const { return items_.size(); }

    std::wstring GetItemText(ItemId item) const;
    long GetItemData(ItemId item) const;
    void SetItemData(ItemId item, long data);
    ItemId GetParent(ItemId item) const;
    const std::vector<ItemId>& GetChildren(ItemId item) const;
    bool HasChildren(ItemId item) const { return !GetChildren(item).empty(); }
    bool IsExpanded(ItemId item) const;
    void Expand(ItemId item, bool expand = true);
    void Toggle(ItemId item) { Expand(item, !IsExpanded(item)); }
    bool IsBold(ItemId item) const;
    void SetBold(ItemId item, bool bold);

    // The first top-level item; the next item in pre-order (first child,
    // else next sibling, else the nearest ancestor's next sibling).
    ItemId GetFirstItem() const;
    ItemId GetNextItemInOrder(ItemId item) const;
    ItemId GetNextSibling(ItemId item) const;
    // The same walk that does not enter collapsed items.
    ItemId GetNextVisible(ItemId item) const;
    std::vector<ItemId> VisibleItems() const;
    // Whether every ancestor is expanded.
    bool IsVisible(ItemId item) const;

    // The selection. SelectItem is the control's own: it refuses structural
    // items (data 999); SelectAny is the tree's standard selection (keys,
    // clicks after the control's own rule). kNoItem clears the selection.
    ItemId GetSelection() const { return selection_; }
    bool SelectItem(ItemId item);
    bool SelectAny(ItemId item);

    // Decoration.
    const ItemRecord* Record(ItemId item) const;
    bool SetItemTextColour(ItemId item, long colour);
    int AddItemImage(ItemId item, int imageIndex, int place);
    int defaultIndent = 0;

    // x at which the item's row starts: minus the scroll, plus each level's
    // indent (its record's, or defaultIndent for an item without one).
    int ItemX(ItemId item, int scrollX) const;
    // Lays out an item's row at (0, 0) and stores it.
    const ItemLayout& LayoutRow(ItemId item, const RowMetrics& m);
    const ItemLayout* Layout(ItemId item) const;
    void MoveLayout(ItemId item, int dx, int dy);
    void MoveAllLayouts(int dx, int dy);

    // The rows: visible items from topRow on, each rowHeight high.
    int topRow = 0;
    int rowHeight = 16;
    // The visible item whose row contains y (client coordinates), or kNoItem.
    ItemId RowAt(int y) const;
    // The row rectangle of a visible item (full width); empty when hidden.
    Rect RowRect(ItemId item, int clientWidth) const;

    struct Hit {
        ItemId item = kNoItem;
        bool onLabelOrImage = false;
    };
    Hit HitTest(int x, int y, int clientWidth, int clientHeight) const;

    // The hot-tracking rule at a point: the item that turns hot, or kNoItem.
    ItemId HotItemAt(int x, int y, int clientWidth, int clientHeight, long style) const;
    // Whether the control sets the cursor at all for this style.
    static bool TracksCursor(long style) {
        return (style & (kStyleTrackSelect | kStyleHotParents)) != 0;
    }

    // The widest row end among existing items whose rows lie at least partly
    // inside the client area.
    int MaxExtent(int clientWidth, int clientHeight) const;

    // Horizontal scroll requests and their step (tracked: the thumb's place).
    enum ScrollRequest { kLineLeft, kLineRight, kPageLeft, kPageRight, kThumbTrack, kOther };
    // The step of a request from pos, clamped so that min <= pos + step <=
    // max - page.
    static int ScrollStep(ScrollRequest request, int tracked, int pos, int min, int max, int page);

private:
    struct Item {
        std::wstring text;
        long data = 0;
        ItemId parent = kNoItem;
        std::vector<ItemId> children;
        bool expanded = false;
        bool bold = false;
    };
    void DeleteItem(ItemId item);
    // The next sibling of the item or of its nearest ancestor that has one.
    ItemId NextAfterBranch(ItemId item) const;
    const Item* Find(ItemId item) const;
    ItemRecord& RecordFor(ItemId item);

    std::map<ItemId, Item> items_;
    std::vector<ItemId> roots_;
    std::map<ItemId, ItemRecord> records_;
    std::map<ItemId, ItemLayout> layouts_;
    ItemId next_ = 1;
    ItemId selection_ = kNoItem;
};

} // namespace CherryTree
