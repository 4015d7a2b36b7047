/*
 * Converts between std::wstring, holding one wchar_t per code point, and UTF-8 or UTF-16. UTF-8
 * decoding accepts only shortest-form sequences up to U+10FFFF that are not surrogates, and any
 * byte that does not start such a sequence becomes the code point of its own value, so text in
 * another single-byte encoding still converts one character per byte. On output, values above
 * U+10FFFF become U+FFFD, and UTF-8 output also replaces surrogates with it. UTF-16 surrogate
 * pairs are joined on input and split on output; an unpaired surrogate passes through unchanged.
 */
#include "WideText.h"

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// For U+00E9: 0xC0 | 0x03 = 0xC3 and 0x80 | 0x29 = 0xA9, giving the bytes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || isSurrogate(c))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence starting at text[i] and its value, or 0
// when the bytes there are not one.
size_t decodeUtf8(const std::string& text, size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t len;
    // min is the smallest value that needs this length; a smaller result is an overlong form, so
    // C0 80, which decodes to 0, is rejected.
    char32_t min;
    if (b0 < 0x80) {
        c = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, min = 0x80, c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, min = 0x800, c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, c = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid.
    if (text.size() - i < len)
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || isSurrogate(c))
        return 0;
    return len;
}
} // namespace

std::wstring narrowToWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        size_t len = decodeUtf8(text, i, c);
        // A stray byte 0xE9 becomes U+00E9 and decoding resumes at the next byte.
        if (len == 0) {
            c = static_cast<unsigned char>(text[i]);
            len = 1;
        }
        out += static_cast<wchar_t>(c);
        i += len;
    }
    return out;
}

std::string wideToNarrow(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text)
        appendUtf8(out, static_cast<char32_t>(w));
    return out;
}

std::wstring utf16ToWide(const std::u16string& units) {
    std::wstring out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

std::u16string wideToUtf16(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = static_cast<char32_t>(w);
        if (c > 0x10FFFF)
            c = kReplacement;
        // The reverse of the pairing: 0x1F600 - 0x10000 = 0xF600, whose high ten bits 0x3D give
        // D83D and low ten bits 0x200 give DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}
