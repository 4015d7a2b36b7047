// The simulator dialog: "Kerfo GCode Job Simulator". It owns the stock
// display and the job model, lays out the operator's controls (material,
// speed, pause, reverse, reset, reload, view, resolution, tool path, the
// favourite tools and the "what if" tools) and drives playback from a 5 ms
// timer, re-armed after each tick's work. The handlers are thin: they read the controls into the
// job model's members and call its handlers.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "controls/SliderGdi.h"
#include "display/SimDisplay.h"
#include "engine/EngineLinks.h"
#include "sim/SimBlockLink.h"
#include "sim/TickPacer.h"
#include "sim/SimJob.h"
#include "sim/SimLinks.h"
#include "sim/StockChooser.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxRadioButton;

// Control ids of the dialog's layout.
enum : int {
    IDC_EXIT = 1,
    IDC_VIEW_ISO = 1003,
    IDC_VIEW_TOP = 1004,
    IDC_VIEW_SIDE = 1005,
    IDC_TOOLBOX = 1014,
    IDC_DISPLAY_AREA = 1027,
    IDC_MATERIAL = 1028,
    IDC_PAUSE = 1029,
    IDC_SPEED = 1030,
    IDC_REVERSE = 1031,
    IDC_RESET = 1032,
    IDC_WHATIF = 1033,
    IDC_NEXT_FAVORITE = 1034,
    IDC_PREV_FAVORITE = 1035,
    IDC_RESOLUTION = 1036,
    IDC_HIDE_PATH = 1037,
    IDC_RELOAD = 1038,
    IDC_VIEW_FRONT = 1039,
};

class CKerfoDlg : public wxDialog,
                  public SimViewLink,
                  public EngineDialogLink,
                  public SimDisplaySource {
public:
    // hostDir: the host program's directory, under which the support files
    // (tool database, tool cross-section) live.
    CKerfoDlg(wxWindow* parent, HostLink& host, const std::string& hostDir);
    ~CKerfoDlg() override;

    // Creates the display, loads the job and the tool crib and starts the
    // timer; run once, when the dialog is first shown.
    bool OnInitDialog();
    // A coloured message on the display's status panel.
    void ShowStatus(const std::string& text, std::uint32_t colour) override;
    void ReplaceStatus(const std::string& earlier, const std::string& text,
                       std::uint32_t colour) override;
    // The display turns to the view of m_view.
    void ApplyViewPreset();

    // SimViewLink
    void UpdateData(bool saveAndValidate) override;
    int GetResolution() const override;
    int GetRequestedTool() const override;
    void SetRequestedTool(int tool) override;
    void SetRebuildPath(bool rebuild) override;
    void SetExtents(const GLBox& extents) override;
    void SetToolPosition(const GLPoint& position) override;
    void FadeStep() override;
    void Invalidate() override;

    // EngineDialogLink
    void LogToHost(const std::string& text) override { m_host.LogToHost(text); }
    void SetCribIndex(int index) override;
    void RequestRepaint() override;

    // SimDisplaySource
    bool JobValid() const override { return m_job && m_job->m_bJobValid; }
    bool HidePath() const override { return m_bHidePath != 0; }
    GLPoint ToolPos() const override { return m_job ? m_job->m_toolPos : GLPoint(); }
    std::vector<PathVertex> PathVertices() const override;
    std::vector<GLPoint>& SteppedPoints() override;
    void FillJobInfo(OverlayInfo& info) const override;
    const RotaryStock* TurnedStock() const override;

    // The operator's controls worked from outside (the host's commands): each
    // sets its control as a click would and runs the control's handler.
    void PressPause(bool paused);
    // False, changing nothing, for a speed outside 1 to 100.
    bool MoveSpeed(int speed);
    void PressReset();
    void PressReload();
    // 0 Low to 3 Extreme; false, changing nothing, for any other index.
    bool ChooseResolution(int index);

    CSimJob* Job() { return m_job.get(); }
    bool TimerRunning() const { return m_timer.IsRunning(); }

    SimDisplay* m_pDisplay = nullptr;
    int m_bHidePath = 0;
    int m_view = 0;
    wxChoice* m_materialCombo = nullptr;
    SliderGdi::CSliderGdiCtrlT<int>* m_speedSlider = nullptr;
    wxChoice* m_resolutionCombo = nullptr;

private:
    void CreateControls();
    wxRect DialogRect(int x, int y, int w, int h) const;
    void FocusDisplay();

    void OnInit(wxInitDialogEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnMaterial(wxCommandEvent& event);
    void OnPause(wxCommandEvent& event);
    void OnReverse(wxCommandEvent& event);
    void OnSpeed(wxCommandEvent& event);
    void OnReset(wxCommandEvent& event);
    void OnToolBox(wxCommandEvent& event);
    void OnWhatIf(wxCommandEvent& event);
    void OnPrevFavorite(wxCommandEvent& event);
    void OnNextFavorite(wxCommandEvent& event);
    void OnResolution(wxCommandEvent& event);
    void OnHidePath(wxCommandEvent& event);
    void OnReload(wxCommandEvent& event);
    void OnViewButton(wxCommandEvent& event);
    // Runs the ticks of the job that are due (one, or the ones a late event
    // missed while playing).
    void RunDueTicks(bool building);
    // Tells the operator why a job that turns A has no cylinder to cut.
    void ReportCylinder();

    HostLink& m_host;
    const std::string m_hostDir;
    std::unique_ptr<SimBlockStockLink> m_stockLink;
    // A job that turns A is carved from a cylinder instead.
    std::unique_ptr<RotaryStockLink> m_rotaryLink;
    std::unique_ptr<StockChooser> m_stockChooser;
    std::unique_ptr<CSimJob> m_job;
    std::vector<GLPoint> m_noPoints;
    wxTimer m_timer;
    bool m_initialised = false;
    // No new frame of the 3D view starts before then (a window opening).
    std::chrono::steady_clock::time_point m_framesHeldUntil;
    // Keeps playback at the pace of one tick a timer period.
    TickPacer m_tickPacer;
    std::chrono::steady_clock::time_point m_tickEpoch;

    wxCheckBox* m_pauseBox = nullptr;
    wxCheckBox* m_reverseBox = nullptr;
    wxCheckBox* m_whatIfBox = nullptr;
    wxCheckBox* m_hidePathBox = nullptr;
    wxRadioButton* m_viewButtons[4] = {nullptr, nullptr, nullptr, nullptr};
    wxRect m_displayRect;

    wxDECLARE_EVENT_TABLE();
};

// The open simulator dialog, while there is one.
extern CKerfoDlg* g_pSimDlg;
