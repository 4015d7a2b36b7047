/*
 * Guards the numeric edit in three stages. Each key going down is mapped to a virtual-key code and
 * judged by NumericRules::FilterKey. OnChar then checks that the character the key types belongs
 * to a number. OnText catches text that arrived any other way and runs it through
 * NumericRules::Paste. accepted_ holds the last text the rules allowed, and typed_ carries the
 * single expected character from OnChar to the next text event. writing_ marks the program's own
 * SetValue, whose text is taken unfiltered. Clipboard pastes are intercepted and go through
 * PasteText, which sends its own text event.
 */
#include "controls/NumericEdit.h"

#include <clocale>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

using NumericRules::KeyVerdict;

// Digits and capital letters map to themselves, and small letters are folded: 'a' gives 'A'.
int VirtualKeyFromWx(int k) {
    if (k >= '0' && k <= '9')
        return k;
    if (k >= 'A' && k <= 'Z')
        return k;
    if (k >= 'a' && k <= 'z')
        return k - 'a' + 'A';
    // Numpad digits and function keys map to consecutive blocks: WXK_NUMPAD3 gives 0x63, and
    // WXK_F2 gives 0x71.
    if (k >= WXK_NUMPAD0 && k <= WXK_NUMPAD9)
        return 0x60 + (k - WXK_NUMPAD0);
    if (k >= WXK_F1 && k <= WXK_F24)
        return 0x70 + (k - WXK_F1);
    switch (k) {
    case WXK_BACK:
        return 0x08;
    case WXK_TAB:
    case WXK_NUMPAD_TAB:
        return 0x09;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        return 0x0D;
    case WXK_SHIFT:
        return 0x10;
    case WXK_CONTROL:
        return 0x11;
    case WXK_ALT:
        return 0x12;
    case WXK_PAUSE:
        return 0x13;
    case WXK_CAPITAL:
        return 0x14;
    case WXK_ESCAPE:
        return 0x1B;
    case WXK_SPACE:
    case WXK_NUMPAD_SPACE:
        return 0x20;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        return 0x21;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        return 0x22;
    case WXK_END:
    case WXK_NUMPAD_END:
        return 0x23;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        return 0x24;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
        return 0x25;
    case WXK_UP:
    case WXK_NUMPAD_UP:
        return 0x26;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
        return 0x27;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        return 0x28;
    case WXK_INSERT:
    case WXK_NUMPAD_INSERT:
        return 0x2D;
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
        return 0x2E;
    case WXK_WINDOWS_LEFT:
        return 0x5B;
    case WXK_WINDOWS_RIGHT:
        return 0x5C;
    case WXK_WINDOWS_MENU:
        return 0x5D;
    case WXK_NUMPAD_MULTIPLY:
        return 0x6A;
    case WXK_NUMPAD_ADD:
        return 0x6B;
    case WXK_NUMPAD_SEPARATOR:
        return 0x6C;
    case WXK_NUMPAD_SUBTRACT:
        return 0x6D;
    case WXK_NUMPAD_DECIMAL:
        return 0x6E;
    case WXK_NUMPAD_DIVIDE:
        return 0x6F;
    case WXK_NUMLOCK:
        return 0x90;
    case WXK_SCROLL:
        return 0x91;
    case ';':
        return 0xBA;
    case '=':
    case '+':
        return 0xBB;
    case ',':
        return 0xBC;
    case '-':
        return 0xBD;
    case '.':
        return 0xBE;
    case '/':
        return 0xBF;
    case '`':
        return 0xC0;
    case '[':
        return 0xDB;
    case '\\':
        return 0xDC;
    case ']':
        return 0xDD;
    case '\'':
        return 0xDE;
    default:
        // Any other printable character is punctuation: dropped like one.
        return (k > 32 && k < 127) ? 0xDF : 0;
    }
}

const NumericRules::LocaleChars& NumericLocale() {
    // The static is filled on the first call only, so later locale changes are not seen. Only the
    // first byte of each string is taken, and it passes through unsigned char so that a byte above
    // 127 does not turn negative.
    static const NumericRules::LocaleChars chars = [] {
        NumericRules::LocaleChars c;
        const std::lconv* lc = std::localeconv();
        if (lc && lc->decimal_point && lc->decimal_point[0])
            c.decimalSeparator = static_cast<unsigned char>(lc->decimal_point[0]);
        if (lc && lc->negative_sign && lc->negative_sign[0])
            c.negativeSign = static_cast<unsigned char>(lc->negative_sign[0]);
        return c;
    }();
    return chars;
}

// clang-format off
wxBEGIN_EVENT_TABLE(CNumericEdit, wxTextCtrl)
    EVT_KEY_DOWN(CNumericEdit::OnKeyDown)
    EVT_CHAR(CNumericEdit::OnChar)
    EVT_TEXT_PASTE(wxID_ANY, CNumericEdit::OnPaste)
    EVT_TEXT(wxID_ANY, CNumericEdit::OnText)
wxEND_EVENT_TABLE()
    // clang-format on

    CNumericEdit::CNumericEdit(wxWindow* parent, wxWindowID id, const wxString& value,
                               const wxPoint& pos, const wxSize& size, long style,
                               const wxValidator& validator)
    : wxTextCtrl(parent, id, value, pos, size, style, validator),
      accepted_(GetValue().ToStdWstring()) {}

void CNumericEdit::DoSetValue(const wxString& value, int flags) {
    // The flag is saved and restored rather than cleared, so a set made inside another keeps the
    // outer one. OnText sees writing_ during the toolkit's own text event and accepts the text.
    const bool was = writing_;
    writing_ = true;
    wxTextCtrl::DoSetValue(value, flags);
    writing_ = was;
    // Taken after the set, so the next typed change is compared against the program's text.
    accepted_ = GetValue().ToStdWstring();
}

void CNumericEdit::Write(const std::wstring& text, long caret) {
    // ChangeValue goes through DoSetValue, so accepted_ takes the written text and no text event
    // is sent. The caret collapses any selection.
    ChangeValue(text);
    SetSelection(caret, caret);
}

KeyVerdict CNumericEdit::FilterKey(int vk, bool ctrlDown) const {
    long from = 0;
    long to = 0;
    // from equal to to means a bare caret with no selection.
    GetSelection(&from, &to);
    return NumericRules::FilterKey(vk, ctrlDown, GetValue().ToStdWstring(), from, to, rules_);
}

void CNumericEdit::OnKeyDown(wxKeyEvent& event) {
    // Cleared on every key down, so a character left over from an earlier key can never match a
    // later insertion.
    typed_ = 0;
    // Selected here rather than left to the toolkit, whose binding of the
    // key depends on its key theme.
    if (event.GetModifiers() == wxMOD_CONTROL && event.GetKeyCode() == 'A') {
        SelectAll();
        return;
    }
    // Accept passes the key on to the toolkit, and OnChar follows. Reject swallows it with a beep,
    // and Drop swallows it silently.
    switch (FilterKey(VirtualKeyFromWx(event.GetKeyCode()), event.ControlDown())) {
    case KeyVerdict::Accept:
        event.Skip();
        break;
    case KeyVerdict::Reject:
        wxBell();
        break;
    case KeyVerdict::Drop:
        break;
    }
}

void CNumericEdit::OnChar(wxKeyEvent& event) {
    const wxChar c = event.GetUnicodeKey();
    // Keys that type nothing (Back, Delete, the arrows, Ctrl+V) pass.
    if (c == WXK_NONE || c < WXK_SPACE || c == WXK_DELETE || event.ControlDown()) {
        event.Skip();
        return;
    }
    // A key the filter let through types a number's character or nothing:
    // Shift or AltGr with a digit key types punctuation, dropped like it.
    if (!NumericRules::IsNumberChar(c, rules_))
        return;
    // Remembered so OnText can tell this single insertion from a paste.
    typed_ = c;
    event.Skip();
}

// For example, with "12" accepted, a typed '3' makes "123". The change inserts just "3", which
// equals typed_, so it is accepted. A middle-button paste of "4a" instead goes through Paste,
// which keeps "4".
void CNumericEdit::OnText(wxCommandEvent& event) {
    const std::wstring now = GetValue().ToStdWstring();
    const wchar_t typed = typed_;
    typed_ = 0;
    if (writing_ || now == accepted_) {
        accepted_ = now;
        event.Skip();
        return;
    }
    const NumericRules::TextChange change = NumericRules::ChangeBetween(accepted_, now);
    // An empty insertion is a pure deletion and is always let through.
    if (change.inserted.empty() || (change.inserted.size() == 1 && change.inserted[0] == typed)) {
        accepted_ = now;
        event.Skip();
        return;
    }
    // Text from anywhere else is a paste of it over what it replaced.
    std::wstring text;
    long caret = 0;
    if (!NumericRules::Paste(change.inserted, accepted_, change.start, change.end, rules_, &text,
                             &caret)) {
        // On refusal the accepted text comes back with the caret where the change began. The event
        // is not skipped, so listeners never hear of the attempt.
        Write(accepted_, change.start);
        wxBell();
        return; // nothing changed, so nobody hears of it
    }
    // The field is rewritten only when filtering changed the text. The event carries the filtered
    // text either way.
    if (text != now)
        Write(text, caret);
    event.SetString(text);
    event.Skip();
}

bool CNumericEdit::PasteText(const wxString& clip) {
    long from = 0;
    long to = 0;
    // The selection is replaced; with none, the clip goes in at the caret. On refusal the text is
    // left untouched.
    GetSelection(&from, &to);
    std::wstring text;
    long caret = 0;
    if (!NumericRules::Paste(clip.ToStdWstring(), GetValue().ToStdWstring(), from, to, rules_,
                             &text, &caret)) {
        wxBell();
        return false;
    }
    Write(text, caret);
    // Those listening to the field hear of the change as of any typed one.
    wxCommandEvent changed(wxEVT_TEXT, GetId());
    changed.SetEventObject(this);
    changed.SetString(GetValue());
    ProcessWindowEvent(changed);
    return true;
}

void CNumericEdit::OnPaste(wxClipboardTextEvent&) {
    // clip stays empty when the clipboard cannot be opened or holds no text. Paste then refuses,
    // and there is a beep. The event is not skipped, so the toolkit's own paste never runs.
    wxString clip;
    if (wxTheClipboard->Open()) {
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) ||
            wxTheClipboard->IsSupported(wxDF_TEXT)) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data))
                clip = data.GetText();
        }
        wxTheClipboard->Close();
    }
    PasteText(clip);
}
