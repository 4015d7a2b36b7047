// The window the plug-in opens for the simulator until the simulator dialog
// itself takes its place: the same caption, and a Close button.
#pragma once

#include <wx/dialog.h>

class CSimulatorPlaceholderDlg : public wxDialog {
public:
    explicit CSimulatorPlaceholderDlg(wxWindow* parent);

private:
    void OnCloseButton(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};
