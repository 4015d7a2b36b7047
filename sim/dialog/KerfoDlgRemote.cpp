// The simulator's controls worked from outside the dialog, as the operator's
// clicks work them: the control shows the new state and its handler runs.
#include "sim/dialog/KerfoDlg.h"

#include <wx/checkbox.h>
#include <wx/choice.h>

void CKerfoDlg::PressPause(bool paused) {
    m_pauseBox->SetValue(paused);
    wxCommandEvent click(wxEVT_CHECKBOX, IDC_PAUSE);
    click.SetInt(paused ? 1 : 0);
    OnPause(click);
}

bool CKerfoDlg::MoveSpeed(int speed) {
    if (speed < 1 || speed > 100)
        return false;
    m_speedSlider->SetupRange(1, 100, 0, speed, true);
    if (m_job)
        m_job->OnSpeed(m_speedSlider->GetValue());
    return true;
}

void CKerfoDlg::PressReset() {
    wxCommandEvent click(wxEVT_BUTTON, IDC_RESET);
    OnReset(click);
}

void CKerfoDlg::PressReload() {
    wxCommandEvent click(wxEVT_BUTTON, IDC_RELOAD);
    OnReload(click);
}

bool CKerfoDlg::ChooseResolution(int index) {
    if (index < 0 || index >= static_cast<int>(m_resolutionCombo->GetCount()))
        return false;
    m_resolutionCombo->SetSelection(index);
    wxCommandEvent choice(wxEVT_CHOICE, IDC_RESOLUTION);
    choice.SetInt(index);
    OnResolution(choice);
    return true;
}
