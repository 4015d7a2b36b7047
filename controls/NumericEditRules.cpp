/*
 * Holds the window-free rules behind the numeric edit and the spin control. Keys are judged by
 * virtual-key code against the text and the selection [start, end). Clipboard text is cut to its
 * leading number, two texts are reduced to the one span that changed, and a paste is spliced in
 * within the fraction limit. SpinModel keeps the limits and step, maps values to integer
 * positions, formats numbers and steps with optional wrapping. Apart from SpinModel's fields, the
 * functions keep no state and work only on what they are passed.
 */
#include "controls/NumericEditRules.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "geometry/TextFormat.h"

namespace NumericRules {

namespace {

bool IsDigitKey(int vk) {
    return (vk >= kVk0 && vk <= kVk9) || (vk >= kVkNumpad0 && vk <= kVkNumpad9);
}

// start equal to end is a bare caret.
bool Selected(long start, long end) {
    return start != end;
}

// Keys that edit or move without adding a character: editing and navigation
// keys, function keys and the like.
bool IsPassiveKey(int vk) {
    return (vk >= 1 && vk <= 64) || (vk >= 91 && vk <= 105) || (vk >= 112 && vk <= 185) ||
           (vk >= 229 && vk <= 254);
}

} // namespace

// Accept lets the key through, Reject refuses it (the edit beeps), and Drop discards it silently.
KeyVerdict FilterKey(int vk, bool ctrlDown, const std::wstring& text, long start, long end,
                     const EditRules& rules) {
    // The clipboard keys, and Ctrl+A, which selects the whole text as in
    // every text field, so that what is typed next replaces it.
    if (ctrlDown && (vk == 'C' || vk == 'X' || vk == 'V' || vk == 'A'))
        return KeyVerdict::Accept;

    const wchar_t sepChar = rules.locale.decimalSeparator;
    const wchar_t negChar = rules.locale.negativeSign;

    // The main keyboard's period key takes the digit checks below; only kVkDecimal gets the
    // separator checks.
    if (IsDigitKey(vk) || vk == kVkDecimal || vk == kVkOemPeriod) {
        if (text.empty())
            return KeyVerdict::Accept;
        const std::size_t sepPos = text.find(sepChar);
        const bool hasSep = sepPos != std::wstring::npos;
        const long sep = hasSep ? static_cast<long>(sepPos) : -1;
        if (vk == kVkDecimal) {
            // A separator is refused when no fraction is allowed. When one already exists, it is
            // allowed only with a selection or with the caret right in front of the existing one.
            if (rules.maxFractionDigits == 0)
                return KeyVerdict::Reject;
            if (hasSep && !Selected(start, end) && sep != start)
                return KeyVerdict::Reject;
        } else if (hasSep && sep < start && !Selected(start, end) &&
                   text.size() - sepPos - 1 >= rules.maxFractionDigits) {
            return KeyVerdict::Reject;
        }
        // Nothing may be typed in front of the sign.
        if (start == 0 && !Selected(start, end) && text[0] == negChar)
            return KeyVerdict::Reject;
        return KeyVerdict::Accept;
    }
    if (vk == kVkSubtract) {
        if (!rules.negativesAccepted)
            return KeyVerdict::Reject;
        if (text.empty())
            return KeyVerdict::Accept;
        // A minus goes only at the front. For "5" the caret at 0 is accepted and gives "-5". For
        // "-5" or ".5" it needs a selection starting at 0.
        if (start != 0)
            return KeyVerdict::Reject;
        if (text[0] == sepChar || text[0] == negChar)
            return Selected(start, end) ? KeyVerdict::Accept : KeyVerdict::Reject;
        return KeyVerdict::Accept;
    }
    if (vk == kVkSpace)
        return KeyVerdict::Reject;
    // Space is refused outright, keys that add no character pass, and everything else is dropped.
    return IsPassiveKey(vk) ? KeyVerdict::Accept : KeyVerdict::Drop;
}

std::wstring ClipboardNumber(const std::wstring& clip, const EditRules& rules) {
    std::size_t i = 0;
    // Leading spaces and tabs are skipped, then an optional sign, then digits and at most one
    // separator. The scan stops at the first other character: "  -12.5.3x" gives "-12.5". A sign
    // when negatives are refused gives an empty result.
    while (i < clip.size() && (clip[i] == L' ' || clip[i] == L'\t'))
        ++i;
    std::wstring out;
    if (i < clip.size() && clip[i] == rules.locale.negativeSign) {
        if (!rules.negativesAccepted)
            return std::wstring();
        out.push_back(clip[i++]);
    }
    bool sepTaken = false;
    for (; i < clip.size(); ++i) {
        const wchar_t c = clip[i];
        if (c >= L'0' && c <= L'9') {
            out.push_back(c);
        } else if (c == rules.locale.decimalSeparator && rules.maxFractionDigits != 0 &&
                   !sepTaken) {
            sepTaken = true;
            out.push_back(c);
        } else {
            break;
        }
    }
    return out;
}

bool IsNumberChar(wchar_t c, const EditRules& rules) {
    if (c >= L'0' && c <= L'9')
        return true;
    if (c == rules.locale.decimalSeparator)
        return true;
    return c == rules.locale.negativeSign && rules.negativesAccepted;
}

TextChange ChangeBetween(const std::wstring& before, const std::wstring& after) {
    std::size_t head = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (head < shorter && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    // The tail is bounded by shorter - head, so prefix and suffix never overlap. "123" to "1453":
    // head 1, tail 1, so start 1, end 2 and inserted "45".
    while (tail < shorter - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    TextChange change;
    change.start = static_cast<long>(head);
    change.end = static_cast<long>(before.size() - tail);
    change.inserted = after.substr(head, after.size() - head - tail);
    return change;
}

bool Paste(const std::wstring& clip, const std::wstring& text, long start, long end,
           const EditRules& rules, std::wstring* newText, long* caret) {
    const wchar_t sepChar = rules.locale.decimalSeparator;
    const wchar_t negChar = rules.locale.negativeSign;
    const long size = static_cast<long>(text.size());
    // The selection is clamped into the text, with end never before start.
    start = std::clamp(start, 0L, size);
    end = std::clamp(end, start, size);

    std::wstring c = ClipboardNumber(clip, rules);
    if (c.empty())
        return false;
    // A signed clip goes only at the front. While the text starts with a sign and nothing is
    // selected, every paste is refused.
    if (c[0] == negChar && start != 0)
        return false;
    if (!text.empty() && text[0] == negChar && !Selected(start, end))
        return false;
    const std::size_t textSep = text.find(sepChar);
    const std::size_t clipSep = c.find(sepChar);
    if (rules.maxFractionDigits != 0 && textSep != std::wstring::npos &&
        clipSep != std::wstring::npos) {
        const long s = static_cast<long>(textSep);
        // When both have a separator and the text's is not inside the replaced span, the clip is
        // cut at its own. For "1.5" with the caret at 3, a clip of "2.75" becomes "2", giving
        // "1.52".
        if (s < start || s >= end)
            c.erase(clipSep);
    }
    std::wstring result = text.substr(0, static_cast<std::size_t>(start)) + c +
                          text.substr(static_cast<std::size_t>(end));
    long pos = start + static_cast<long>(c.size());
    const std::size_t sep = result.find(sepChar);
    // An overlong fraction is cut and the caret kept inside the text. For "1.5" plus "234" with a
    // limit of 2: "1.5234" becomes "1.52", and the caret goes from 6 to 4.
    if (sep != std::wstring::npos && result.size() - sep - 1 > rules.maxFractionDigits)
        result.erase(sep + 1 + rules.maxFractionDigits);
    pos = std::min(pos, static_cast<long>(result.size()));
    *newText = result;
    *caret = pos;
    return true;
}

bool SpinModel::SetLimits(double min, double max, double stepSize) {
    minValue = min;
    maxValue = max;
    step = stepSize;
    // With a zero step the limits are stored but positionCount is left as it was.
    if (stepSize == 0)
        return false;
    const double count = std::fabs((max - min) / stepSize);
    // Capped at 32767. For 0 to 10 with a step of 0.5 there are 20 positions.
    positionCount = count > 32767 ? 32767 : static_cast<int>(count);
    return true;
}

int SpinModel::PositionOf(double v) const {
    if (v < minValue)
        return 0;
    if (v > maxValue)
        return positionCount;
    if (minValue == maxValue)
        return 0;
    // Linear and rounded to the nearest: for 0 to 10 with 20 positions, 2.6 gives 20 * 0.26 + 0.5
    // = 5.7, so 5.
    return static_cast<int>(positionCount * ((v - minValue) / (maxValue - minValue)) + 0.5);
}

namespace {

// Trailing zeros and then a bare point go.
void TrimFraction(std::string& s, char point) {
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    while (!s.empty() && s.back() == point)
        s.pop_back();
}

} // namespace

std::string SpinModel::FormatNumber(double v) const {
    // -1 means %g as it stands. Otherwise fixed or exponent notation follows whether %g would use
    // an exponent, and %% keeps a literal '%' in the built format, so 3 decimals gives "%.3f".
    if (decimals == -1)
        return FormatText("%g", v);
    const bool exponent = FormatText("%g", v).find('e') != std::string::npos;
    const std::string format = FormatText(exponent ? "%%.%de" : "%%.%df", decimals);
    std::string text = FormatText(format.c_str(), v);
    if (!trimZeros || text.find(decimalPoint) == std::string::npos)
        return text;
    // With trimming, only the mantissa loses its trailing zeros and bare point: "1.500e+20" gives
    // "1.5e+20", and "3.000" gives "3".
    if (exponent) {
        const std::size_t e = text.find('e');
        std::string mantissa = text.substr(0, e);
        TrimFraction(mantissa, decimalPoint);
        return mantissa + text.substr(e);
    }
    TrimFraction(text, decimalPoint);
    return text;
}

std::string SpinModel::ValueText(double v) const {
    if (valueFormat.empty())
        return FormatNumber(v);
    // A set valueFormat is used as it stands, with v as its one argument.
    return FormatText(valueFormat.c_str(), v);
}

double SpinModel::Clicked(double value, int delta) const {
    double next = value + delta * step;
    if (delta < 0) {
        // The tolerance is at least 1e-9, or 1e-9 of the larger magnitude, so floating drift at a
        // limit is not taken as overshoot. An overshoot beyond it lands on that limit, or with
        // wrap on the other one. For max 10, step 1 and 9.5: 10.5 becomes 10, or min when
        // wrapping.
        const double tol = std::max(1e-9, 1e-9 * std::fabs(std::max(next, minValue)));
        if (minValue - next > tol)
            next = wrap ? maxValue : minValue;
    } else {
        const double tol = std::max(1e-9, 1e-9 * std::fabs(std::max(next, maxValue)));
        if (next - maxValue > tol)
            next = wrap ? minValue : maxValue;
    }
    return next;
}

double TextValue(const std::wstring& text) {
    // Only the leading number is parsed, in the C locale's format; text with no number gives 0.
    return std::wcstod(text.c_str(), nullptr);
}

} // namespace NumericRules
