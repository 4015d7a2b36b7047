/*
 * Holds the tree's items, selection, per-item decoration and last drawn row geometry, independent
 * of any window. Items live in a map from id to Item with a parent and an ordered child list;
 * roots_ orders the top level. Visible order is rebuilt on each call by a preorder walk that
 * enters only expanded branches, and row indices, hit tests and scrolling all use it. Decoration
 * records are created on first write; layouts are replaced whenever the control draws a row and
 * then moved by the control as rows are placed or scrolled.
 */
#include "controls/CherryTreeModel.h"

#include <algorithm>

namespace CherryTree {

void Rect::Include(const Rect& r) {
    // An empty rect adds nothing, and including into an empty rect copies the other, so the result
    // never stretches to cover the origin.
    if (r.Empty())
        return;
    if (Empty()) {
        *this = r;
        return;
    }
    left = std::min(left, r.left);
    top = std::min(top, r.top);
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
}

bool Rect::Intersects(const Rect& r) const {
    // Edges are exclusive, so rects that only touch do not intersect, and an empty rect intersects
    // nothing.
    return !Empty() && !r.Empty() && left < r.right && r.left < right && top < r.bottom &&
           r.top < bottom;
}

const TreeModel::Item* TreeModel::Find(ItemId item) const {
    auto it = items_.find(item);
    return it == items_.end() ? nullptr : &it->second;
}

ItemId TreeModel::InsertItem(const std::wstring& text, ItemId parent, long data) {
    // An unknown parent is refused, so no item is ever linked to a missing parent.
    if (parent != kNoItem && !Exists(parent))
        return kNoItem;
    // The counter only increases and DeleteAllItems does not reset it, so deleted ids are not
    // handed out again by this model.
    const ItemId id = next_++;
    Item item;
    item.text = text;
    item.data = data;
    item.parent = parent;
    items_.emplace(id, std::move(item));
    if (parent == kNoItem)
        roots_.push_back(id);
    else
        items_[parent].children.push_back(id);
    return id;
}

// Expects an existing item. Children are deleted first, depth-first, so no child is left pointing
// at a removed parent.
void TreeModel::DeleteItem(ItemId item) {
    while (!items_[item].children.empty())
        DeleteItem(items_[item].children.front());
    records_.erase(item);
    layouts_.erase(item);
    const ItemId parent = items_[item].parent;
    std::vector<ItemId>& siblings = parent == kNoItem ? roots_ : items_[parent].children;
    // Unlinks the item from its parent's list, or from roots_, so sibling and visible walks no
    // longer reach it.
    siblings.erase(std::find(siblings.begin(), siblings.end(), item));
    if (selection_ == item)
        selection_ = kNoItem;
    items_.erase(item);
}

void TreeModel::DeleteAllItems() {
    while (!roots_.empty())
        DeleteItem(roots_.front());
    layouts_.clear();
    selection_ = kNoItem;
    // Scrolls back to the first row, because old row indices mean nothing for a new tree.
    topRow = 0;
}

std::wstring TreeModel::GetItemText(ItemId item) const {
    const Item* i = Find(item);
    return i ? i->text : std::wstring();
}

long TreeModel::GetItemData(ItemId item) const {
    const Item* i = Find(item);
    return i ? i->data : 0;
}

void TreeModel::SetItemData(ItemId item, long data) {
    if (Exists(item))
        items_[item].data = data;
}

ItemId TreeModel::GetParent(ItemId item) const {
    const Item* i = Find(item);
    return i ? i->parent : kNoItem;
}

const std::vector<ItemId>& TreeModel::GetChildren(ItemId item) const {
    static const std::vector<ItemId> none;
    // kNoItem stands for the invisible root, so its children are the top-level items; an unknown
    // id gets an empty list.
    if (item == kNoItem)
        return roots_;
    const Item* i = Find(item);
    return i ? i->children : none;
}

bool TreeModel::IsExpanded(ItemId item) const {
    const Item* i = Find(item);
    return i && i->expanded;
}

void TreeModel::Expand(ItemId item, bool expand) {
    if (Exists(item))
        items_[item].expanded = expand;
    // A selection inside a collapsed branch moves to the branch, as in any tree.
    if (!expand && selection_ != kNoItem && !IsVisible(selection_))
        selection_ = item;
}

bool TreeModel::IsBold(ItemId item) const {
    const Item* i = Find(item);
    return i && i->bold;
}

void TreeModel::SetBold(ItemId item, bool bold) {
    if (Exists(item))
        items_[item].bold = bold;
}

ItemId TreeModel::GetFirstItem() const {
    return roots_.empty() ? kNoItem : roots_.front();
}

ItemId TreeModel::GetNextSibling(ItemId item) const {
    const Item* i = Find(item);
    if (!i)
        return kNoItem;
    const std::vector<ItemId>& siblings = GetChildren(i->parent);
    auto it = std::find(siblings.begin(), siblings.end(), item);
    if (it == siblings.end() || ++it == siblings.end())
        return kNoItem;
    return *it;
}

ItemId TreeModel::NextAfterBranch(ItemId item) const {
    // Climbs from the item through its ancestors to the first one with a next sibling. For the
    // last child of the last child of root A, the answer is A's next root, or kNoItem at the end
    // of the tree.
    for (ItemId at = item; at != kNoItem; at = GetParent(at)) {
        const ItemId next = GetNextSibling(at);
        if (next != kNoItem)
            return next;
    }
    return kNoItem;
}

ItemId TreeModel::GetNextItemInOrder(ItemId item) const {
    const Item* i = Find(item);
    if (!i)
        return kNoItem;
    // Preorder over every item, ignoring expansion.
    return i->children.empty() ? NextAfterBranch(item) : i->children.front();
}

ItemId TreeModel::GetNextVisible(ItemId item) const {
    const Item* i = Find(item);
    if (!i)
        return kNoItem;
    // Same preorder, but it enters children only when the item is expanded, so collapsed branches
    // are skipped whole.
    return (i->expanded && !i->children.empty()) ? i->children.front() : NextAfterBranch(item);
}

std::vector<ItemId> TreeModel::VisibleItems() const {
    // The index in this list is the row number that topRow, RowAt and RowRect use.
    std::vector<ItemId> out;
    for (ItemId at = GetFirstItem(); at != kNoItem; at = GetNextVisible(at))
        out.push_back(at);
    return out;
}

bool TreeModel::IsVisible(ItemId item) const {
    if (!Exists(item))
        return false;
    // An item counts as visible only if every ancestor is expanded; its own expansion state does
    // not matter.
    for (ItemId p = GetParent(item); p != kNoItem; p = GetParent(p))
        if (!IsExpanded(p))
            return false;
    return true;
}

bool TreeModel::SelectItem(ItemId item) {
    // kNoItem passes, so the selection can be cleared even though structural items are refused.
    if (item != kNoItem && GetItemData(item) == kStructuralData)
        return false;
    return SelectAny(item);
}

bool TreeModel::SelectAny(ItemId item) {
    if (item != kNoItem && !Exists(item))
        return false;
    selection_ = item;
    return true;
}

const ItemRecord* TreeModel::Record(ItemId item) const {
    auto it = records_.find(item);
    return it == records_.end() ? nullptr : &it->second;
}

ItemRecord& TreeModel::RecordFor(ItemId item) {
    // Creates a default record on first use, so decoration setters need no separate add step.
    return records_[item];
}

bool TreeModel::SetItemTextColour(ItemId item, long colour) {
    if (!Exists(item))
        return false;
    RecordFor(item).textColour = colour;
    return true;
}

int TreeModel::AddItemImage(ItemId item, int imageIndex, int place) {
    if (!Exists(item))
        return 0;
    ItemRecord& record = RecordFor(item);
    // Image ids come from the item's own counter, so they are unique only within that item's
    // record.
    const ItemImage image{record.nextImageId++, imageIndex};
    switch (place) {
    case kLeftFront:
        record.leftImages.insert(record.leftImages.begin(), image);
        break;
    case kRightFront:
        record.rightImages.insert(record.rightImages.begin(), image);
        break;
    case kRightBack:
        record.rightImages.push_back(image);
        break;
    // Any other place value appends to the left list.
    default:
        record.leftImages.push_back(image);
        break;
    }
    return image.id;
}

int TreeModel::ItemX(ItemId item, int scrollX) const {
    // Sums one indent for the item and for each ancestor, using the record's indent when a record
    // exists. With defaultIndent 16 and no records, a child of a root starts at 32 minus the
    // scroll offset.
    int x = -scrollX;
    for (ItemId at = item; at != kNoItem; at = GetParent(at)) {
        const ItemRecord* record = Record(at);
        x += record ? record->indent : defaultIndent;
    }
    return x;
}

const ItemLayout& TreeModel::LayoutRow(ItemId item, const RowMetrics& m) {
    ItemLayout layout;
    int x = ItemX(item, m.scrollX);
    if (m.button.w > 0 && m.button.h > 0) {
        // The button sits spacing pixels left of the indented start, so it occupies the indent
        // rather than pushing the label right.
        const int left = x - m.button.w - m.spacing;
        layout.buttonRect = Rect{left, 0, left + m.button.w, m.button.h};
    }
    const ItemRecord* record = Record(item);
    auto images = [&](const std::vector<ItemImage>& list, Rect& into) {
        for (const ItemImage& image : list) {
            const Size s = m.imageSize ? m.imageSize(image.imageIndex) : Size{};
            into.Include(Rect{x, 0, x + s.w, s.h});
            x += s.w + m.spacing;
        }
    };
    if (record)
        images(record->leftImages, layout.leftImagesRect);
    // The label rect is 6 pixels wider than the text, the same as the box DrawRow paints, while x
    // moves on by text plus 4 plus spacing.
    layout.labelRect = Rect{x, 0, x + m.text.w + 6, m.text.h};
    x += m.text.w + 4 + m.spacing;
    if (record)
        images(record->rightImages, layout.rightImagesRect);
    // Adding the scroll offset back makes the extent independent of the current horizontal scroll,
    // as MaxExtent requires.
    layout.rightExtent = x + m.scrollX;
    // Stored with top 0; the caller moves it to the row's client y.
    return layouts_[item] = layout;
}

const ItemLayout* TreeModel::Layout(ItemId item) const {
    auto it = layouts_.find(item);
    return it == layouts_.end() ? nullptr : &it->second;
}

void TreeModel::MoveLayout(ItemId item, int dx, int dy) {
    auto it = layouts_.find(item);
    if (it == layouts_.end())
        return;
    it->second.labelRect.Offset(dx, dy);
    it->second.buttonRect.Offset(dx, dy);
    it->second.leftImagesRect.Offset(dx, dy);
    it->second.rightImagesRect.Offset(dx, dy);
}

void TreeModel::MoveAllLayouts(int dx, int dy) {
    for (auto& entry : layouts_)
        MoveLayout(entry.first, dx, dy);
}

ItemId TreeModel::RowAt(int y) const {
    if (rowHeight <= 0 || y < 0)
        return kNoItem;
    const std::vector<ItemId> rows = VisibleItems();
    // Rows are counted from topRow. With topRow 4, row height 18 and y 40, the index is 4 + 2 = 6.
    const int index = topRow + y / rowHeight;
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return kNoItem;
    return rows[static_cast<size_t>(index)];
}

Rect TreeModel::RowRect(ItemId item, int clientWidth) const {
    const std::vector<ItemId> rows = VisibleItems();
    auto it = std::find(rows.begin(), rows.end(), item);
    if (it == rows.end())
        return Rect{};
    // Rows above topRow get a negative top, and hidden items get an empty rect, so neither
    // intersects the client.
    const int top = (static_cast<int>(it - rows.begin()) - topRow) * rowHeight;
    return Rect{0, top, clientWidth, top + rowHeight};
}

TreeModel::Hit TreeModel::HitTest(int x, int y, int clientWidth, int clientHeight) const {
    Hit hit;
    if (x < 0 || y < 0 || x >= clientWidth || y >= clientHeight)
        return hit;
    hit.item = RowAt(y);
    if (hit.item == kNoItem)
        return hit;
    const ItemLayout* layout = Layout(hit.item);
    // Without a layout from an earlier paint, a hit on the row never counts as a hit on the label.
    hit.onLabelOrImage = layout && layout->OnLabelOrImage(x);
    return hit;
}

ItemId TreeModel::HotItemAt(int x, int y, int clientWidth, int clientHeight, long style) const {
    const Hit hit = HitTest(x, y, clientWidth, clientHeight);
    if (hit.item == kNoItem || !hit.onLabelOrImage)
        return kNoItem;
    // With kStyleHotParents, only items with children can become hot.
    if ((style & kStyleHotParents) && !HasChildren(hit.item))
        return kNoItem;
    return hit.item;
}

int TreeModel::MaxExtent(int clientWidth, int clientHeight) const {
    const Rect client{0, 0, clientWidth, clientHeight};
    int extent = 0;
    for (const auto& entry : layouts_) {
        // Only rows on screen count, so a wide row scrolled out of view does not keep the
        // horizontal bar; stale layouts of deleted items are skipped.
        if (!Exists(entry.first) || !RowRect(entry.first, clientWidth).Intersects(client))
            continue;
        extent = std::max(extent, entry.second.rightExtent);
    }
    return extent;
}

int TreeModel::ScrollStep(ScrollRequest request, int tracked, int pos, int min, int max, int page) {
    int step = 0;
    switch (request) {
    case kLineLeft:
        step = -5;
        break;
    case kLineRight:
        step = 5;
        break;
    case kPageLeft:
        step = -225;
        break;
    case kPageRight:
        step = 225;
        break;
    case kThumbTrack:
        step = tracked - pos;
        break;
    case kOther:
        return 0;
    }
    int next = pos + step;
    // The upper bound is applied before the lower one, so content narrower than the page clamps to
    // min. From pos 100, a page right with max 400 and page 300 gives min(325, 100) = 100, a step
    // of 0.
    next = std::min(next, max - page);
    next = std::max(next, min);
    return next - pos;
}

} // namespace CherryTree
