// CNumericEdit: an edit field that takes only the characters of a decimal
// number, with a limit on the digits after the separator; pasted text is
// filtered the same way. The rules are NumericRules::FilterKey and Paste.
//
// Keys are judged as they go down; the character a key then types must be
// one of a number's (Shift+1 types '!' from a digit key). Text that enters
// any other way (the middle button's paste of the primary selection, text
// dropped on the field, an input method) is taken as a paste of that text
// where it landed. The program's own SetValue and ChangeValue are not
// filtered.
#pragma once

#include <wx/textctrl.h>

#include "controls/NumericEditRules.h"

// The virtual-key code of a wx key code (0 for keys that have none), so the
// filter sees the keys as its rules name them.
int VirtualKeyFromWx(int wxKeyCode);

// The locale's separator and sign, read once.
const NumericRules::LocaleChars& NumericLocale();

class CNumericEdit : public wxTextCtrl {
public:
    CNumericEdit() = default;
    CNumericEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = 0, const wxValidator& validator = wxDefaultValidator);

    bool negativesAccepted() const { return rules_.negativesAccepted; }
    void SetNegativesAccepted(bool on) { rules_.negativesAccepted = on; }
    unsigned short maxFractionDigits() const { return rules_.maxFractionDigits; }
    void SetMaxFractionDigits(unsigned short n) { rules_.maxFractionDigits = n; }
    const NumericRules::EditRules& Rules() const { return rules_; }

    // The key filter and the paste, callable directly (tests, key routing).
    NumericRules::KeyVerdict FilterKey(int vk, bool ctrlDown) const;
    // Pastes text as the clipboard would; false (with a beep) when refused.
    bool PasteText(const wxString& clip);

protected:
    void DoSetValue(const wxString& value, int flags) override;

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
    void OnText(wxCommandEvent& event);
    // Puts text and the caret in the field without filtering.
    void Write(const std::wstring& text, long caret);

    NumericRules::EditRules rules_{false, 6, NumericLocale()};
    std::wstring accepted_; // the text as the rules last let it be
    wchar_t typed_ = 0;     // a character a judged key is about to insert
    bool writing_ = false;  // the program is setting the text

    wxDECLARE_EVENT_TABLE();
};
