// CNumericEdit: an edit field that takes only the characters of a decimal
// number, with a limit on the digits after the separator; pasted text is
// filtered the same way. The rules are NumericRules::FilterKey and Paste.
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

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnPaste(wxClipboardTextEvent& event);

    NumericRules::EditRules rules_{false, 6, NumericLocale()};

    wxDECLARE_EVENT_TABLE();
};
