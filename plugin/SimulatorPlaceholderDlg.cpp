/*
 * Builds a modal notice with a caption, two lines of text and a Close button, which the caller
 * shows with ShowModal. The button ends the modal loop with wxID_CLOSE, and the same id is set as
 * the escape and affirmative id.
 */
#include "plugin/SimulatorPlaceholderDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CSimulatorPlaceholderDlg::CSimulatorPlaceholderDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Kerfo GCode Job Simulator", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                "Kerfo is connected to the host.\n"
                                "The job playback view is not part of this build yet."),
               wxSizerFlags().Border(wxALL, 12));
    sizer->Add(new wxButton(this, wxID_CLOSE, "Close"),
               wxSizerFlags().Right().Border(wxLEFT | wxRIGHT | wxBOTTOM, 12));
    // Sizes the dialog to its text and button. The style has no resize border, so it keeps that
    // size.
    SetSizerAndFit(sizer);
    // Escape and the window's close box end the dialog like the button.
    SetEscapeId(wxID_CLOSE);
    SetAffirmativeId(wxID_CLOSE);
    CentreOnScreen();
}

void CSimulatorPlaceholderDlg::OnCloseButton(wxCommandEvent& /*event*/) {
    // The caller's ShowModal returns wxID_CLOSE. This only has effect while the dialog runs
    // modally.
    EndModal(wxID_CLOSE);
}

// clang-format off
wxBEGIN_EVENT_TABLE(CSimulatorPlaceholderDlg, wxDialog)
    EVT_BUTTON(wxID_CLOSE, CSimulatorPlaceholderDlg::OnCloseButton)
wxEND_EVENT_TABLE()
