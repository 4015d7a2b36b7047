// The typing and pasting rules of the numeric edit fields and the stepping
// and formatting rules of the numeric spin, without a window. Keys are
// given as the virtual-key codes the rules are stated in (see
// VirtualKeyFromWx in NumericEdit.h for the translation of wx key codes).
#pragma once

#include <string>

namespace NumericRules {

// Virtual-key codes the filter tests by name.
enum : int {
    kVkSpace = 0x20,
    kVk0 = 0x30,
    kVk9 = 0x39,
    kVkNumpad0 = 0x60,
    kVkNumpad9 = 0x69,
    kVkSubtract = 0x6D,
    kVkDecimal = 0x6E,
    kVkOemPeriod = 0xBE,
};

// The locale's decimal separator and negative sign, "." and "-" unless the
// locale says otherwise.
struct LocaleChars {
    wchar_t decimalSeparator = L'.';
    wchar_t negativeSign = L'-';
};

struct EditRules {
    bool negativesAccepted = false;
    unsigned short maxFractionDigits = 6; // 0: whole numbers only
    LocaleChars locale;
};

enum class KeyVerdict {
    Accept, // the key reaches the edit
    Reject, // beep; the key is swallowed
    Drop,   // swallowed without a beep
};

// The verdict on a key press in an edit holding text with the selection
// [start, end). ctrlDown: the Ctrl key is held (Ctrl+C, X, V pass).
KeyVerdict FilterKey(int vk, bool ctrlDown, const std::wstring& text, long start, long end,
                     const EditRules& rules);

// The part of the clipboard text that a paste may insert: after leading
// blanks and tabs, an optional sign (when negatives are accepted), digits and
// at most one separator (when fractions are allowed). Empty when nothing.
std::wstring ClipboardNumber(const std::wstring& clip, const EditRules& rules);

// Whether c is a character a number's key may type: a digit, the separator
// or the sign (when negatives are accepted). Whether it may go where the
// caret is, the key filter has said.
bool IsNumberChar(wchar_t c, const EditRules& rules);

// What changed from one text to the next, as one replacement: the text
// between start and end of before gave way to inserted.
struct TextChange {
    long start = 0;
    long end = 0;
    std::wstring inserted;
};
TextChange ChangeBetween(const std::wstring& before, const std::wstring& after);

// Pasting clip over the selection [start, end) of text. False (beep, nothing
// changes) when the paste is refused; otherwise the new text and the caret.
bool Paste(const std::wstring& clip, const std::wstring& text, long start, long end,
           const EditRules& rules, std::wstring* newText, long* caret);

// The numeric spin's value, limits and format.
class SpinModel {
public:
    double minValue = 0;
    double maxValue = 100;
    double step = 1.0;
    int positionCount = 100;
    int decimals = -1;       // -1: general format
    std::string valueFormat; // printf format of one double, used when not empty
    bool trimZeros = true;
    char decimalPoint = '.';
    bool wrap = false;

    // Stores the limits; with a step other than 0 also the integer range
    // 0 .. positionCount (at most 32767). True when the range changed.
    bool SetLimits(double min, double max, double stepSize);
    // The integer position that stands for v.
    int PositionOf(double v) const;
    // The text of v by decimals (and trimZeros).
    std::string FormatNumber(double v) const;
    // The text shown for v: FormatNumber, or valueFormat when set.
    std::string ValueText(double v) const;
    // The value after a click of delta positions from value: clamped to the
    // limits, or wrapped to the other limit with wrap on.
    double Clicked(double value, int delta) const;
};

// A buddy text read as a number: the C conversion, 0 when the text does not
// begin with one.
double TextValue(const std::wstring& text);

} // namespace NumericRules
