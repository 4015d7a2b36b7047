// Conversions between the tools' wide names and the 8-bit and 16-bit forms
// that the files hold.
#pragma once

#include <cstdint>
#include <string>

// 8-bit text to wide: UTF-8 where the bytes form it; any byte that is not part
// of a valid UTF-8 sequence stands for the Latin-1 character of that value,
// so old single-byte names still read as text and nothing is lost.
std::wstring narrowToWide(const std::string& text);
// Wide to 8-bit text as UTF-8 (values that are no Unicode character become
// U+FFFD).
std::string wideToNarrow(const std::wstring& text);

// UTF-16 code units to wide and back. A surrogate pair becomes one character;
// an unpaired surrogate is kept as it is, so any stored name reads and writes
// back unchanged.
std::wstring utf16ToWide(const std::u16string& units);
std::u16string wideToUtf16(const std::wstring& text);
