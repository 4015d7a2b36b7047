// The numeric edit's typing and pasting rules, the numeric spin's stepping
// and formatting, and the image tree's items, layout, hit test and hot item,
// all without a window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "controls/CherryTreeModel.h"
#include "controls/NumericEditRules.h"

using namespace NumericRules;

namespace {

// Builds rules for a field that takes up to `digits` digits after the separator, with negatives
// off unless asked for; every other `EditRules` member keeps its default.
EditRules Fraction(unsigned short digits, bool negatives = false) {
    EditRules r;
    r.maxFractionDigits = digits;
    r.negativesAccepted = negatives;
    return r;
}

// One row of the key table: the key code and whether Ctrl is held, the field's text, its selection
// from `start` to `end`, the rules, the verdict `FilterKey` must give, and the label printed when
// the row fails.
struct KeyCase {
    const char* what;
    int vk;
    bool ctrl;
    const wchar_t* text;
    long start, end;
    EditRules rules;
    KeyVerdict verdict;
};

} // namespace

// The verdict depends on where the key lands, not just which key it is. With two fraction digits
// allowed, a '5' at position 4 of "1.25" is rejected because the fraction is full, at position 1
// it goes into the whole part and is accepted, and over the selection 3..4 it replaces a fraction
// digit and is accepted. Keys outside the number's alphabet are dropped, not rejected.
TEST(NumericEditKeys, FilterTable) {
    const KeyVerdict A = KeyVerdict::Accept, R = KeyVerdict::Reject, D = KeyVerdict::Drop;
    const KeyCase cases[] = {
        {"digit into empty", '5', false, L"", 0, 0, Fraction(2), A},
        {"digit after full fraction", '5', false, L"1.25", 4, 4, Fraction(2), R},
        {"digit before the separator", '5', false, L"1.25", 1, 1, Fraction(2), A},
        {"digit over a selection in the fraction", '5', false, L"1.25", 3, 4, Fraction(2), A},
        {"keypad digit after full fraction", kVkNumpad0 + 3, false, L"1.25", 4, 4, Fraction(2), R},
        {"keypad decimal into empty whole field", kVkDecimal, false, L"", 0, 0, Fraction(0), A},
        {"keypad decimal into 12 of a whole field", kVkDecimal, false, L"12", 2, 2, Fraction(0), R},
        {"keypad decimal where a separator is elsewhere", kVkDecimal, false, L"1.2", 3, 3,
         Fraction(3), R},
        {"keypad decimal at the separator", kVkDecimal, false, L"1.2", 1, 1, Fraction(3), A},
        {"period follows the digit rule", kVkOemPeriod, false, L"12", 2, 2, Fraction(0), A},
        {"period after a full fraction", kVkOemPeriod, false, L"1.2", 3, 3, Fraction(1), R},
        {"digit in front of the sign", '1', false, L"-5", 0, 0, Fraction(2, true), R},
        {"keypad minus refused without negatives", kVkSubtract, false, L"", 0, 0, Fraction(2), R},
        {"keypad minus into empty", kVkSubtract, false, L"", 0, 0, Fraction(2, true), A},
        {"keypad minus not at the start", kVkSubtract, false, L"12", 1, 1, Fraction(2, true), R},
        {"keypad minus before a sign", kVkSubtract, false, L"-1", 0, 0, Fraction(2, true), R},
        {"keypad minus over a selected sign", kVkSubtract, false, L"-1", 0, 1, Fraction(2, true),
         A},
        {"keypad minus before digits", kVkSubtract, false, L"12", 0, 0, Fraction(2, true), A},
        {"space", kVkSpace, false, L"1", 1, 1, Fraction(2), R},
        {"letter", 'A', false, L"1", 1, 1, Fraction(2), D},
        {"Ctrl+V passes", 'V', true, L"1", 1, 1, Fraction(2), A},
        {"Ctrl+A selects all", 'A', true, L"1", 1, 1, Fraction(2), A},
        {"backspace", 0x08, false, L"1", 1, 1, Fraction(2), A},
        {"delete", 0x2E, false, L"1", 0, 0, Fraction(2), A},
        {"F5", 0x74, false, L"1", 0, 0, Fraction(2), A},
        {"keypad plus", 0x6B, false, L"1", 0, 0, Fraction(2), D},
        {"comma key", 0xBC, false, L"1", 1, 1, Fraction(2), D},
        {"code 0", 0, false, L"1", 1, 1, Fraction(2), D},
        {"code 255", 255, false, L"1", 1, 1, Fraction(2), D},
    };
    // Each failure carries its row's label, so one table of many rows still names the row that
    // broke.
    for (const KeyCase& c : cases)
        EXPECT_EQ(FilterKey(c.vk, c.ctrl, c.text, c.start, c.end, c.rules), c.verdict) << c.what;
}

// `ClipboardNumber` skips leading blanks and tabs and keeps the leading numeric run. It stops at a
// second separator ("1.2.3" gives "1.2") and, in a whole field, at the first one ("12.5" gives
// "12"). It does not cut the fraction to the rule: "12.3456" survives with two digits allowed. A
// minus without negatives gives nothing, not the digits after it.
TEST(NumericEditPaste, ClipboardScan) {
    EXPECT_EQ(ClipboardNumber(L"  \t12.3456abc", Fraction(2)), L"12.3456");
    EXPECT_EQ(ClipboardNumber(L"1.2.3", Fraction(2)), L"1.2");
    EXPECT_EQ(ClipboardNumber(L"-4", Fraction(2)), L"");
    EXPECT_EQ(ClipboardNumber(L"-4.5", Fraction(2, true)), L"-4.5");
    EXPECT_EQ(ClipboardNumber(L"12.5", Fraction(0)), L"12");
    EXPECT_EQ(ClipboardNumber(L"abc", Fraction(2)), L"");
    EXPECT_EQ(ClipboardNumber(L"", Fraction(2)), L"");
}

TEST(NumericEditPaste, Cases) {
    // One paste row: the clipboard, the field's text and selection, the rules, whether `Paste`
    // must succeed, and the text and caret it must leave.
    struct Case {
        const char* what;
        const wchar_t* clip;
        const wchar_t* text;
        long start, end;
        EditRules rules;
        bool ok;
        const wchar_t* result;
        long caret;
    } cases[] = {
        {"blanks, digits and junk into empty", L"  12.3456abc", L"", 0, 0, Fraction(2), true,
         L"12.34", 5},
        {"fraction cut at the edit's own separator", L"7.5", L"1.2", 3, 3, Fraction(2), true,
         L"1.27", 4},
        {"selection holding the separator keeps the pasted one", L"7.5", L"1.2", 0, 3, Fraction(2),
         true, L"7.5", 3},
        {"negative refused", L"-3", L"", 0, 0, Fraction(2), false, L"", 0},
        {"negative not at the start", L"-3", L"12", 1, 1, Fraction(2, true), false, L"", 0},
        {"into a signed text without a selection", L"3", L"-12", 3, 3, Fraction(2, true), false,
         L"", 0},
        {"nothing numeric", L"abc", L"1", 1, 1, Fraction(2), false, L"", 0},
        {"into the middle", L"9", L"12", 1, 1, Fraction(2), true, L"192", 2},
    };
    // The fraction is cut at paste time: "12.3456" into an empty two-digit field gives "12.34"
    // with the caret at 5. Pasting "7.5" at the end of "1.2" keeps the field's own separator, so
    // only "7" goes in, giving "1.27" with the caret at 4.
    for (const Case& c : cases) {
        std::wstring out;
        // The caret starts at -1 so a `Paste` that reports success without setting it shows up as
        // a mismatch.
        long caret = -1;
        const bool ok = Paste(c.clip, c.text, c.start, c.end, c.rules, &out, &caret);
        EXPECT_EQ(ok, c.ok) << c.what;
        // Text and caret are compared only when both the call and the row expect success; a
        // refused paste's outputs are not checked.
        if (ok && c.ok) {
            EXPECT_EQ(out, c.result) << c.what;
            EXPECT_EQ(caret, c.caret) << c.what;
        }
    }
}

// Text that entered a field some other way is found as one replacement, so
// it can be pasted where it landed.
TEST(NumericEditInsertions, ChangeBetweenTwoTexts) {
    // `before` is the field's old text, `after` its new text, and `start`, `end` and `inserted`
    // the single replacement expected: the span of `before` that was replaced and what took its
    // place.
    struct Case {
        const wchar_t* before;
        const wchar_t* after;
        long start, end;
        const wchar_t* inserted;
    } cases[] = {
        {L"", L"0.25VBit", 0, 0, L"0.25VBit"}, {L"12", L"1x2", 1, 1, L"x"},
        {L"1.25", L"1.2", 3, 4, L""},          {L"1.25", L"9", 0, 4, L"9"},
        {L"11", L"111", 2, 2, L"1"},           {L"5", L"5!", 1, 1, L"!"},
    };
    // The common start is taken as long as it goes. "11" to "111" is reported as "1" inserted at
    // 2,2, not at 0. "1.25" to "1.2" is the span 3..4 replaced by nothing, a pure deletion.
    for (const Case& c : cases) {
        const TextChange change = ChangeBetween(c.before, c.after);
        EXPECT_EQ(change.start, c.start) << c.after;
        EXPECT_EQ(change.end, c.end) << c.after;
        EXPECT_EQ(change.inserted, c.inserted) << c.after;
    }
    // Shift with a digit key types punctuation, no number's character.
    for (wchar_t c : std::wstring(L"!@#$%^&*()")) {
        // Even with negatives accepted, none of these characters counts as part of a number.
        EXPECT_FALSE(IsNumberChar(c, Fraction(2, true))) << c;
    }
    EXPECT_TRUE(IsNumberChar(L'7', Fraction(0)));
    EXPECT_TRUE(IsNumberChar(L'.', Fraction(0))); // the key filter judges the place
    // A minus counts only when the rules accept negatives.
    EXPECT_FALSE(IsNumberChar(L'-', Fraction(2)));
    EXPECT_TRUE(IsNumberChar(L'-', Fraction(2, true)));
}

// With the default settings, trailing zeros are trimmed: 2.5 at three decimals gives "2.5", and
// "2.500" appears only with `trimZeros` off. Trimming stops at the separator, so 100 at two
// decimals stays "100" rather than losing the zeros of its whole part. With `decimals` at -1,
// 0.125 keeps all its digits.
TEST(NumericSpin, FormatNumber) {
    SpinModel m;
    m.decimals = 3;
    EXPECT_EQ(m.FormatNumber(2.5), "2.5");
    m.trimZeros = false;
    EXPECT_EQ(m.FormatNumber(2.5), "2.500");
    m.trimZeros = true;
    m.decimals = 2;
    EXPECT_EQ(m.FormatNumber(100), "100");
    m.decimals = 0;
    EXPECT_EQ(m.FormatNumber(12), "12");
    m.decimals = 3;
    // The exponent part is taken from the C library's own "%.3e" output, because the number of
    // exponent digits differs between C libraries. Only the mantissa's trimming to "1.5" is
    // checked here.
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.3e", 1.5e-20);
    std::string e = expected;
    EXPECT_EQ(m.FormatNumber(1.5e-20), "1.5" + e.substr(e.find('e')));
    m.decimals = -1;
    EXPECT_EQ(m.FormatNumber(0.125), "0.125");
    // `ValueText` applies `valueFormat` as a printf-style format, so "T%.0f" turns 7 into "T7".
    m.valueFormat = "T%.0f";
    EXPECT_EQ(m.ValueText(7), "T7");
}

TEST(NumericSpin, LimitsAndClicks) {
    SpinModel m;
    // Zero to 50 in steps of 1 gives 50 positions. Zero to 1 in steps of 0.00001 would give 100000
    // and is capped at 32767.
    EXPECT_TRUE(m.SetLimits(0, 50, 1));
    EXPECT_EQ(m.positionCount, 50);
    EXPECT_TRUE(m.SetLimits(0, 1, 0.00001));
    EXPECT_EQ(m.positionCount, 32767);
    const int before = m.positionCount;
    // A zero step is refused and `positionCount` keeps its old value, yet the new minimum 3 is
    // stored anyway.
    EXPECT_FALSE(m.SetLimits(3, 9, 0));
    EXPECT_EQ(m.positionCount, before);
    EXPECT_EQ(m.minValue, 3);

    m.SetLimits(0, 50, 1);
    // Without wrap, a click past either end stays at the limit (0 stays 0, 50 stays 50), and
    // `PositionOf` clamps too: -3 gives 0 and 80 gives 50.
    EXPECT_EQ(m.Clicked(0, -1), 0);
    EXPECT_EQ(m.Clicked(50, 1), 50);
    EXPECT_EQ(m.Clicked(7, 1), 8);
    EXPECT_EQ(m.PositionOf(25), 25);
    EXPECT_EQ(m.PositionOf(-3), 0);
    EXPECT_EQ(m.PositionOf(80), 50);
    m.wrap = true;
    // With wrap on, stepping up from the maximum lands on the minimum and stepping down from the
    // minimum lands on the maximum.
    EXPECT_EQ(m.Clicked(50, 1), 0);
    EXPECT_EQ(m.Clicked(0, -1), 50);
    // Beyond a limit by no more than the tolerance: shown as it is.
    m.wrap = false;
    m.SetLimits(0, 1, 0.1);
    EXPECT_DOUBLE_EQ(m.Clicked(0.9, 1), 0.9 + 0.1);
    // `TextValue` reads a leading number and ignores trailing junk; text with no leading number
    // gives 0.
    EXPECT_EQ(TextValue(L"12abc"), 12);
    EXPECT_EQ(TextValue(L"abc"), 0);
}

namespace {

using namespace CherryTree;

// The Tool Crib's shape: a root with a record, two nodes with folders and a
// tool in one folder.
struct CribTree {
    // The tree under test; the ids below are filled in the order the constructor inserts the
    // items.
    TreeModel t;
    ItemId root, metric, endMills, blank, standard, vbits, tool;
    CribTree() {
        root = t.InsertItem(L"Tools", kNoItem, 999);
        metric = t.InsertItem(L"Metric", root, 999);
        endMills = t.InsertItem(L"EndMills", metric, 999);
        blank = t.InsertItem(L" ", root, 999);
        standard = t.InsertItem(L"Standard", root, 999);
        vbits = t.InsertItem(L"VBits", standard, 999);
        tool = t.InsertItem(L"Drill", endMills, 0);
        // The per-level indent step the indent test relies on: nodes at 20, folders at 40.
        t.defaultIndent = 20;
        // Setting a colour gives the root a record of its own.
        t.SetItemTextColour(root, 0);
        // Puts image 0 in the tool's front-left slot, which gives the tool a record and the
        // 32-pixel-wide left image the layout test measures.
        t.AddItemImage(tool, 0, kLeftFront);
    }
};

} // namespace

// `GetNextItemInOrder` walks depth first, so the tool follows EndMills and comes before the blank
// item. At first every item is collapsed and only the root is visible. Expanding each item as the
// visible walk reaches it works because its children then become the next visible items, so the
// walk reaches and opens every item.
TEST(CherryTreeModel, Walks) {
    CribTree c;
    std::vector<ItemId> order;
    for (ItemId i = c.t.GetFirstItem(); i != kNoItem; i = c.t.GetNextItemInOrder(i))
        order.push_back(i);
    EXPECT_EQ(order, (std::vector<ItemId>{c.root, c.metric, c.endMills, c.tool, c.blank, c.standard,
                                          c.vbits}));
    EXPECT_EQ(c.t.VisibleItems(), std::vector<ItemId>{c.root});
    // Expanding along the visible walk opens everything.
    for (ItemId i = c.t.GetFirstItem(); i != kNoItem; i = c.t.GetNextVisible(i))
        c.t.Expand(i);
    EXPECT_EQ(c.t.VisibleItems(), order);
}

// `SelectItem` refuses EndMills but accepts the tool, while `SelectAny` takes even the blank item.
// `DeleteAllItems` clears the selection, and an id kept from before then finds no record and no
// layout.
TEST(CherryTreeModel, OwnSelectionRefusesStructuralItems) {
    CribTree c;
    EXPECT_FALSE(c.t.SelectItem(c.endMills));
    EXPECT_EQ(c.t.GetSelection(), kNoItem);
    EXPECT_TRUE(c.t.SelectItem(c.tool));
    EXPECT_EQ(c.t.GetSelection(), c.tool);
    EXPECT_TRUE(c.t.SelectAny(c.blank));
    EXPECT_EQ(c.t.GetSelection(), c.blank);
    c.t.DeleteAllItems();
    EXPECT_EQ(c.t.GetSelection(), kNoItem);
    EXPECT_EQ(c.t.Count(), 0u);
    EXPECT_EQ(c.t.Record(c.tool), nullptr);
    EXPECT_EQ(c.t.Layout(c.tool), nullptr);
}

// The second argument of `ItemX` is subtracted from the indent: the tool at 40 with 15 gives 25.
TEST(CherryTreeModel, IndentIsSummedOverTheAncestors) {
    CribTree c;
    // The root has a record (its colour, indent 0): nodes stand at 20,
    // folders at 40, and the tool, with a record of its own, at its folder's x.
    EXPECT_EQ(c.t.ItemX(c.root, 0), 0);
    EXPECT_EQ(c.t.ItemX(c.metric, 0), 20);
    EXPECT_EQ(c.t.ItemX(c.endMills, 0), 40);
    EXPECT_EQ(c.t.ItemX(c.tool, 0), 40);
    EXPECT_EQ(c.t.ItemX(c.tool, 15), 25);
}

// The rows are expanded first so every item, the tool included, has a visible row to lay out and
// hit-test.
TEST(CherryTreeModel, RowLayoutHitTestAndHotItem) {
    CribTree c;
    for (ItemId i = c.t.GetFirstItem(); i != kNoItem; i = c.t.GetNextVisible(i))
        c.t.Expand(i);
    c.t.rowHeight = 18;
    RowMetrics m;
    m.rowHeight = 18;
    m.text = {50, 16};
    m.imageSize = [](int index) { return index == 0 ? Size{32, 32} : Size{}; };

    m.button = {16, 16};
    // With a 16-pixel button, the button spans 2..18 and the label starts at 20. The label is 56
    // wide: the text's 50 plus 4 and 2. Its right edge, 76, equals `rightExtent`.
    const ItemLayout metric = c.t.LayoutRow(c.metric, m);
    EXPECT_EQ(metric.buttonRect.left, 2);
    EXPECT_EQ(metric.buttonRect.right, 18);
    EXPECT_EQ(metric.labelRect.left, 20);
    EXPECT_EQ(metric.labelRect.right, 76);
    EXPECT_EQ(metric.rightExtent, 20 + 50 + 4 + 2);

    m.button = {};
    // Without a button, the tool's 32-pixel image starts at its x of 40 and ends at 72, and the
    // label starts 2 pixels later at 74.
    const ItemLayout tool = c.t.LayoutRow(c.tool, m);
    EXPECT_TRUE(tool.buttonRect.Empty());
    EXPECT_EQ(tool.leftImagesRect.left, 40);
    EXPECT_EQ(tool.leftImagesRect.right, 72);
    EXPECT_EQ(tool.labelRect.left, 74);

    // Row 3 (0-based) is the tool: move its layout to its row as drawing does.
    const int toolTop = 3 * 18;
    // `LayoutRow` lays rows out as if at the top; `MoveLayout` shifts the rectangles down to the
    // row's real top so that `RowAt` and the hit tests find them there.
    c.t.MoveLayout(c.tool, 0, toolTop);
    const int metricTop = 18;
    c.t.MoveLayout(c.metric, 0, metricTop);
    EXPECT_EQ(c.t.RowAt(toolTop + 5), c.tool);

    // The last two arguments are the client width and height. At x 80 the point is on the tool's
    // label, which starts at 74; at x 200 it is still in the row but off the label and image. With
    // the client only 60 wide, x 80 lies outside it and hits nothing.
    TreeModel::Hit hit = c.t.HitTest(80, toolTop + 5, 300, 400);
    EXPECT_EQ(hit.item, c.tool);
    EXPECT_TRUE(hit.onLabelOrImage);
    hit = c.t.HitTest(200, toolTop + 5, 300, 400);
    EXPECT_EQ(hit.item, c.tool);
    EXPECT_FALSE(hit.onLabelOrImage);
    EXPECT_EQ(c.t.HitTest(80, toolTop + 5, 60, 400).item, kNoItem);

    // Only items with children turn hot under the Tool Crib's style.
    EXPECT_EQ(c.t.HotItemAt(80, toolTop + 5, 300, 400, kStyleHotParents), kNoItem);
    EXPECT_EQ(c.t.HotItemAt(80, toolTop + 5, 300, 400, kStyleTrackSelect), c.tool);
    EXPECT_EQ(c.t.HotItemAt(30, metricTop + 5, 300, 400, kStyleHotParents), c.metric);
    EXPECT_EQ(c.t.HotItemAt(10, metricTop + 5, 300, 400, kStyleHotParents), kNoItem);
    EXPECT_FALSE(TreeModel::TracksCursor(0));

    // `MaxExtent` is the widest `rightExtent` among the rows. The tool's is the widest because its
    // label starts at 74. With a client height of 30, the tool's row at 54 drops out and metric's
    // row at 18 sets the extent.
    EXPECT_EQ(c.t.MaxExtent(300, 400), tool.rightExtent);
    // Rows outside the client area do not count.
    EXPECT_EQ(c.t.MaxExtent(300, 30), metric.rightExtent);
}

TEST(CherryTreeModel, ImagesGoWhereTheyAreAsked) {
    TreeModel t;
    const ItemId i = t.InsertItem(L"x");
    // Each call returns the index it was given. Front images go ahead of back ones, so after back
    // 1 and front 2 the left list reads 2 then 1; the right list is built the same way.
    EXPECT_EQ(t.AddItemImage(i, 1, kLeftBack), 1);
    EXPECT_EQ(t.AddItemImage(i, 2, kLeftFront), 2);
    EXPECT_EQ(t.AddItemImage(i, 3, kRightBack), 3);
    EXPECT_EQ(t.AddItemImage(i, 4, kRightFront), 4);
    const ItemRecord* r = t.Record(i);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->leftImages[0].imageIndex, 2);
    EXPECT_EQ(r->leftImages[1].imageIndex, 1);
    EXPECT_EQ(r->rightImages[0].imageIndex, 4);
    EXPECT_EQ(r->rightImages[1].imageIndex, 3);
    // An unknown item gets no image (the call returns 0) and no colour.
    EXPECT_EQ(t.AddItemImage(99, 0, kLeftFront), 0);
    EXPECT_FALSE(t.SetItemTextColour(99, 0));
}

TEST(CherryTreeModel, HorizontalScrollSteps) {
    using S = TreeModel;
    // A line right is 5 and a page right from 0 is 100, but a page left from 50 is only -50. The
    // thumb track gives the distance from the old position, 70 − 20 = 50, and any other code gives
    // no step.
    EXPECT_EQ(S::ScrollStep(S::kLineRight, 0, 0, 0, 400, 300), 5);
    EXPECT_EQ(S::ScrollStep(S::kPageRight, 0, 0, 0, 400, 300), 100);
    EXPECT_EQ(S::ScrollStep(S::kPageLeft, 0, 50, 0, 400, 300), -50);
    EXPECT_EQ(S::ScrollStep(S::kThumbTrack, 70, 20, 0, 400, 300), 50);
    EXPECT_EQ(S::ScrollStep(S::kOther, 70, 20, 0, 400, 300), 0);
}

TEST(NumericEditPaste, GarbageAndOversizedClipboards) {
    // Whatever the clipboard and the selection hold, a paste leaves a number
    // of the field's shape and a caret inside the text.
    std::srand(7);
    const wchar_t alphabet[] = L"0123456789.-+ \teE,x\u00e9\u4e2d";
    // The count excludes the string's terminating null, so it is never drawn.
    const size_t letters = sizeof alphabet / sizeof alphabet[0] - 1;
    for (int round = 0; round < 2000; ++round) {
        std::wstring clip;
        // Every 100th round draws a clipboard of up to 99999 characters; the others stay under 40.
        const int length = std::rand() % (round % 100 == 0 ? 100000 : 40);
        for (int i = 0; i < length; ++i)
            clip.push_back(alphabet[static_cast<size_t>(std::rand()) % letters]);
        const unsigned short digits = static_cast<unsigned short>(std::rand() % 5);
        const EditRules rules = Fraction(digits, std::rand() % 2 == 0);
        // The field starts as "12.5" reshaped by the same rules, so "12" in a whole field, and the
        // paste always begins from text the rules allow.
        std::wstring text = ClipboardNumber(L"12.5", rules);
        // The selection starts anywhere from -2 to 5 and ends from one before its start to four
        // after it, so reversed and out-of-range selections reach `Paste` as well.
        const long start = std::rand() % 8 - 2;
        const long end = start + std::rand() % 6 - 1;
        std::wstring out;
        long caret = -1;
        if (!Paste(clip, text, start, end, rules, &out, &caret))
            continue;
        ASSERT_GE(caret, 0);
        ASSERT_LE(caret, static_cast<long>(out.size()));
        const size_t sep = out.find(L'.');
        if (sep != std::wstring::npos) {
            ASSERT_LE(out.size() - sep - 1, digits) << round;
        }
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE((out[i] >= L'0' && out[i] <= L'9') || out[i] == L'.' ||
                        (i == 0 && out[i] == L'-'))
                << round;
        (void)FilterKey(std::rand() % 300, std::rand() % 2 == 0, out, start, end, rules);
    }
}
