#include "sim/dialog/KerfoDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "display/crib/ToolBox.h"
#include "geometry/MaterialTable.h"
#include "geometry/TextFormat.h"
#include "tools/WideText.h"
#include "tools/ToolDatabase.h"
#include "tools/shape/ToolProfile.h"

CKerfoDlg* g_pSimDlg = nullptr;

namespace {

constexpr int kTimerId = 1;
constexpr int kTimerPeriodMs = 5;
// The least a tick spends on the 3D view when it paints: a heavier frame is
// painted over several ticks, so that a click is shown soon whatever the
// resolution.
constexpr double kFrameSliceMs = 25.0;
// Work of catching-up ticks in one timer event, and the most that playback
// may fall behind its pace before the rest is forgiven.
constexpr double kTickBudgetMs = 12.0;
constexpr double kMaxTickDebtMs = 250.0;
constexpr int kInitialSpeed = 20;
constexpr int kInitialMaterial = 14; // "Green Plastic"

// The dialog's size and its controls' places are given in dialog units of
// its 8-point font; wx turns them into pixels.
constexpr int kDialogW = 710;
constexpr int kDialogH = 369;

const char* const kResolutions[] = {"Low", "Med", "High", "Extreme"};

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CKerfoDlg, wxDialog)
    EVT_INIT_DIALOG(CKerfoDlg::OnInit)
    EVT_BUTTON(IDC_EXIT, CKerfoDlg::OnExit)
    EVT_BUTTON(wxID_CLOSE, CKerfoDlg::OnClose)
    EVT_TIMER(kTimerId, CKerfoDlg::OnTimer)
    EVT_MOUSEWHEEL(CKerfoDlg::OnMouseWheel)
    EVT_CHAR_HOOK(CKerfoDlg::OnCharHook)
    EVT_CHOICE(IDC_MATERIAL, CKerfoDlg::OnMaterial)
    EVT_CHECKBOX(IDC_PAUSE, CKerfoDlg::OnPause)
    EVT_CHECKBOX(IDC_REVERSE, CKerfoDlg::OnReverse)
    EVT_COMMAND(IDC_SPEED, EVT_SLIDERGDI, CKerfoDlg::OnSpeed)
    EVT_BUTTON(IDC_RESET, CKerfoDlg::OnReset)
    EVT_BUTTON(IDC_TOOLBOX, CKerfoDlg::OnToolBox)
    EVT_CHECKBOX(IDC_WHATIF, CKerfoDlg::OnWhatIf)
    EVT_BUTTON(IDC_PREV_FAVORITE, CKerfoDlg::OnPrevFavorite)
    EVT_BUTTON(IDC_NEXT_FAVORITE, CKerfoDlg::OnNextFavorite)
    EVT_CHOICE(IDC_RESOLUTION, CKerfoDlg::OnResolution)
    EVT_CHECKBOX(IDC_HIDE_PATH, CKerfoDlg::OnHidePath)
    EVT_BUTTON(IDC_RELOAD, CKerfoDlg::OnReload)
    EVT_RADIOBUTTON(IDC_VIEW_ISO, CKerfoDlg::OnViewButton)
    EVT_RADIOBUTTON(IDC_VIEW_TOP, CKerfoDlg::OnViewButton)
    EVT_RADIOBUTTON(IDC_VIEW_SIDE, CKerfoDlg::OnViewButton)
    EVT_RADIOBUTTON(IDC_VIEW_FRONT, CKerfoDlg::OnViewButton)
wxEND_EVENT_TABLE()
    // clang-format on

    CKerfoDlg::CKerfoDlg(wxWindow* parent, HostLink& host, const std::string& hostDir)
    : wxDialog(parent, wxID_ANY, "Kerfo GCode Job Simulator", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_host(host), m_hostDir(hostDir), m_timer(this, kTimerId),
      m_tickPacer(kTimerPeriodMs, kMaxTickDebtMs), m_tickEpoch(std::chrono::steady_clock::now()) {
    g_pSimDlg = this;
    g_bMetric = true;
    SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
    SetClientSize(DialogRect(0, 0, kDialogW, kDialogH).GetSize());
    CreateControls();
    SetEscapeId(wxID_CANCEL);
    CentreOnScreen();
}

CKerfoDlg::~CKerfoDlg() {
    m_timer.Stop();
    // The job model holds links into the display's stock block: it goes first.
    m_job.reset();
    m_stockChooser.reset();
    m_rotaryLink.reset();
    m_stockLink.reset();
    if (m_pDisplay != nullptr) {
        m_pDisplay->Destroy();
        m_pDisplay = nullptr;
    }
    if (g_pSimDlg == this)
        g_pSimDlg = nullptr;
}

wxRect CKerfoDlg::DialogRect(int x, int y, int w, int h) const {
    return wxRect(ConvertDialogToPixels(wxPoint(x, y)), ConvertDialogToPixels(wxSize(w, h)));
}

void CKerfoDlg::CreateControls() {
    // Controls get at least the room the platform asks for their text
    // (buttons are made to ask only for that, not for the theme's default
    // width); labels keep their height, so that they reach over nothing.
    auto place = [this](wxWindow* w, int x, int y, int cx, int cy) {
        const wxRect r = DialogRect(x, y, cx, cy);
        const wxSize best = w->GetBestSize();
        // IsKindOf, not wxDynamicCast: the latter casts to the asked class
        // before it checks, which is undefined for a window of another class.
        const bool label = w->IsKindOf(wxCLASSINFO(wxStaticText));
        w->SetSize(r.x, r.y, std::max(r.width, best.x),
                   label ? r.height : std::max(r.height, best.y));
        return w;
    };
    auto button = [this](int id, const char* text) {
        return new wxButton(this, id, text, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    };
    m_displayRect = DialogRect(7, 7, 692, 299);

    // Places in dialog units. GTK's check boxes, radio buttons and drop-down
    // lists are taller than the units give them; where a control would then
    // cover its neighbour, it moves by the least that clears it (noted).
    auto* exitButton = button(IDC_EXIT, "Exit");
    place(exitButton, 639, 348, 50, 14);
    exitButton->SetDefault();
    place(button(IDC_TOOLBOX, "ToolBox"), 405, 321, 34, 35);
    m_materialCombo = new wxChoice(this, IDC_MATERIAL);
    place(m_materialCombo, 10, 314, 116, 12); // up 8: clears "Simulation Speed"
    m_pauseBox = new wxCheckBox(this, IDC_PAUSE, "Pause Simulation");
    place(m_pauseBox, 136, 322, 67, 10); // up 2: clears "Reverse"
    m_speedSlider =
        new SliderGdi::CSliderGdiCtrlT<int>(this, IDC_SPEED, wxDefaultPosition, wxDefaultSize);
    const wxRect speed = DialogRect(17, 346, 100, 15);
    m_speedSlider->SetSize(speed);
    m_reverseBox = new wxCheckBox(this, IDC_REVERSE, "Reverse");
    place(m_reverseBox, 136, 335, 43, 10);
    place(new wxStaticText(this, wxID_ANY, "Simulation Speed"), 37, 336, 55, 8); // up 2
    place(button(IDC_RESET, "Reset"), 134, 347, 50, 14);
    m_whatIfBox = new wxCheckBox(this, IDC_WHATIF, "Use \"what if\" tools");
    place(m_whatIfBox, 457, 324, 75, 10);
    place(button(IDC_NEXT_FAVORITE, "Next Favorite"), 493, 340, 50, 14);
    place(button(IDC_PREV_FAVORITE, "Prev Favorite"), 441, 340, 50, 14);
    place(new wxStaticText(this, wxID_ANY, "Resolution"), 213, 335, 34, 8);
    m_resolutionCombo = new wxChoice(this, IDC_RESOLUTION);
    for (const char* name : kResolutions)
        m_resolutionCombo->Append(name);
    place(m_resolutionCombo, 207, 347, 48, 12);
    m_hidePathBox = new wxCheckBox(this, IDC_HIDE_PATH, "HideToolPath");
    place(m_hidePathBox, 210, 322, 58, 10); // up 2: clears "Resolution"
    place(button(IDC_RELOAD, "Reload"), 369, 321, 34, 35);
    // The "View" box: right by 3 past "HideToolPath", taller and wider for
    // two rows and two columns of GTK's radio buttons.
    place(new wxStaticBox(this, wxID_ANY, "View"), 270, 316, 76, 42);
    m_viewButtons[0] =
        new wxRadioButton(this, IDC_VIEW_ISO, "ISO", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_viewButtons[1] = new wxRadioButton(this, IDC_VIEW_TOP, "Top");
    m_viewButtons[2] = new wxRadioButton(this, IDC_VIEW_SIDE, "Side");
    m_viewButtons[3] = new wxRadioButton(this, IDC_VIEW_FRONT, "Front");
    place(m_viewButtons[0], 277, 328, 28, 10);
    place(m_viewButtons[1], 277, 342, 28, 10);
    place(m_viewButtons[2], 309, 328, 29, 10);
    place(m_viewButtons[3], 309, 342, 33, 10);

    // The wheel zooms the display wherever the mouse is over the dialog, its
    // controls included.
    for (wxWindow* child : GetChildren())
        child->Bind(wxEVT_MOUSEWHEEL, &CKerfoDlg::OnMouseWheel, this);
}

void CKerfoDlg::OnInit(wxInitDialogEvent& event) {
    event.Skip();
    OnInitDialog();
}

bool CKerfoDlg::OnInitDialog() {
    if (m_initialised)
        return true;
    m_initialised = true;
    LogToHost("Kerfo Inits.");
    LogToHost("Kerfo Stage1.");
    m_resolutionCombo->SetSelection(1);

    m_pDisplay = new SimDisplay(this, m_displayRect, *this, this, ToolProfilePath(m_hostDir));
    m_stockLink = std::make_unique<SimBlockStockLink>(m_pDisplay->stock);
    m_rotaryLink = std::make_unique<RotaryStockLink>(m_host, *this);
    m_stockChooser = std::make_unique<StockChooser>(*m_stockLink, *m_rotaryLink);
    m_job = std::make_unique<CSimJob>(m_host, *this, *m_stockChooser);

    m_job->m_bJobValid = true;
    LogToHost("Kerfo Reading Tarsk ToolPath data.");
    if (!m_job->LoadJob()) {
        m_job->m_bJobValid = false;
        LogToHost("Tarsk toolPath creation failed.");
    }
    LogToHost("Kerfo Reading Tarsk ToolPath complete.");
    LogToHost(FormatText("Path Entities %d.", static_cast<int>(m_job->m_path.size())));
    // The boxes show the playback's state from the start, a job or none.
    UpdateData(false);

    for (const char* name : materialNames)
        m_materialCombo->Append(name);
    m_materialCombo->SetSelection(kInitialMaterial);
    m_pDisplay->stock.material = kInitialMaterial;

    m_job->m_speed = kInitialSpeed;
    m_speedSlider->SetupRange(1, 100, 0, kInitialSpeed, false);
    m_speedSlider->SetCaption(L"Simulation Speed", true);

    loadToolDatabase(toolDatabasePath(m_hostDir), g_toolCrib);
    LogToHost(FormatText("Tools Read: %d", static_cast<int>(g_toolCrib.size())));
    // The job's own cylinder is as wide as its tools: sized again now that
    // the crib is known.
    if (m_job->m_bJobValid && m_stockChooser->Rotary()) {
        if (!m_rotaryLink->HasGivenCylinder())
            m_job->ResetSimulation();
        ReportCylinder();
    }
    if (g_toolCrib.empty()) {
        m_job->m_bJobValid = false;
        ShowStatus("Tool File Not found.", kStatusBlack);
        return true;
    }
    if (!m_job->m_path.empty() && m_job->m_bJobValid) {
        // The display shows the job's first tool until the first tick asks
        // for it.
        int index = findToolByNumber(g_toolCrib, m_job->m_path.front().tool);
        if (index < 0)
            index = 0;
        CToolClass tool = g_toolCrib[static_cast<std::size_t>(index)];
        m_pDisplay->SetTool(tool);
    }
    m_pDisplay->paintFromTimer = true;
    m_timer.StartOnce(kTimerPeriodMs);
    return true;
}

// ---- links -------------------------------------------------------------------

void CKerfoDlg::ShowStatus(const std::string& text, std::uint32_t colour) {
    if (m_pDisplay != nullptr)
        m_pDisplay->AddMessage(text, colour);
}

void CKerfoDlg::ReplaceStatus(const std::string& earlier, const std::string& text,
                              std::uint32_t colour) {
    if (m_pDisplay != nullptr)
        m_pDisplay->ReplaceMessage(earlier, text, colour);
}

void CKerfoDlg::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        if (m_job) {
            m_job->m_bPause = m_pauseBox->GetValue();
            m_job->m_bReverse = m_reverseBox->GetValue();
            m_job->m_bWhatIf = m_whatIfBox->GetValue();
        }
        m_bHidePath = m_hidePathBox->GetValue();
        for (int i = 0; i < 4; ++i)
            if (m_viewButtons[i]->GetValue())
                m_view = i;
        return;
    }
    if (m_job) {
        m_pauseBox->SetValue(m_job->m_bPause != 0);
        m_reverseBox->SetValue(m_job->m_bReverse != 0);
        m_whatIfBox->SetValue(m_job->m_bWhatIf != 0);
    }
    m_hidePathBox->SetValue(m_bHidePath != 0);
    if (m_view >= 0 && m_view < 4)
        m_viewButtons[m_view]->SetValue(true);
}

int CKerfoDlg::GetResolution() const {
    return m_resolutionCombo->GetSelection();
}

int CKerfoDlg::GetRequestedTool() const {
    return m_pDisplay ? m_pDisplay->requestedTool : 0;
}

void CKerfoDlg::SetRequestedTool(int tool) {
    if (m_pDisplay)
        m_pDisplay->requestedTool = tool;
}

void CKerfoDlg::SetRebuildPath(bool rebuild) {
    if (m_pDisplay)
        m_pDisplay->rebuildPath = rebuild;
}

void CKerfoDlg::SetExtents(const GLBox& extents) {
    if (m_pDisplay)
        m_pDisplay->SetExtents(extents);
}

void CKerfoDlg::SetToolPosition(const GLPoint& position) {
    if (m_pDisplay)
        m_pDisplay->toolPreview->position = position;
}

void CKerfoDlg::FadeStep() {
    if (m_pDisplay)
        m_pDisplay->FadeStep();
}

void CKerfoDlg::Invalidate() {
    if (m_pDisplay != nullptr)
        m_pDisplay->RequestRepaint(false);
}

void CKerfoDlg::SetCribIndex(int index) {
    if (m_job)
        m_job->m_cribIndex = index;
}

void CKerfoDlg::RequestRepaint() {
    // The cells are made from the display's paints: keep them coming.
    if (m_pDisplay)
        m_pDisplay->RequestRepaint(false);
}

std::vector<PathVertex> CKerfoDlg::PathVertices() const {
    std::vector<PathVertex> out;
    if (!m_job)
        return out;
    out.reserve(m_job->m_path.size());
    for (const pathpnt& p : m_job->m_path)
        out.push_back(PathVertex{p.point, p.marked, p.arc});
    return out;
}

std::vector<GLPoint>& CKerfoDlg::SteppedPoints() {
    return m_job ? m_job->m_points : m_noPoints;
}

void CKerfoDlg::FillJobInfo(OverlayInfo& info) const {
    if (!m_job)
        return;
    info.pathLength = m_job->m_pathLength;
    info.cutTimeMinutes = m_job->m_cutTime;
    info.extents = m_job->m_extents;
    info.totalLines = static_cast<int>(m_job->m_path.size());
    info.interpLine = m_job->m_cur.interpLine;
    info.fileLine = m_job->m_cur.fileLine;
    info.gcodeTool = m_job->m_cur.tool;
    if (const RotaryStock* turned = TurnedStock()) {
        if (m_rotaryLink->ToolNumber() >= 0)
            info.toolName = wideToNarrow(m_rotaryLink->Tool().name);
        info.cylinderXMin = turned->XMin();
        info.cylinderXMax = turned->XMax();
        info.cylinderRadius = turned->Radius();
    }
}

const RotaryStock* CKerfoDlg::TurnedStock() const {
    if (!m_stockChooser || !m_stockChooser->Rotary() || !m_rotaryLink->Stock().Ready())
        return nullptr;
    return &m_rotaryLink->Stock();
}

void CKerfoDlg::ReportCylinder() {
    if (m_job && m_job->m_bJobValid && m_stockChooser && m_stockChooser->Rotary() &&
        !m_rotaryLink->Stock().Ready())
        ShowStatus("No cylinder to cut: " + m_rotaryLink->SetupError(), kStatusBlue);
}

// ---- handlers ----------------------------------------------------------------

void CKerfoDlg::FocusDisplay() {
    if (m_pDisplay)
        m_pDisplay->SetFocus();
}

void CKerfoDlg::ApplyViewPreset() {
    if (m_pDisplay == nullptr)
        return;
    if (m_view >= 0 && m_view <= 3)
        m_pDisplay->SetViewPreset(m_view);
    else
        m_pDisplay->RequestRepaint(true);
}

void CKerfoDlg::OnExit(wxCommandEvent& /*event*/) {
    UpdateData(true);
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

void CKerfoDlg::OnClose(wxCommandEvent& /*event*/) {
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void CKerfoDlg::OnTimer(wxTimerEvent& /*event*/) {
    if (!m_job || m_pDisplay == nullptr)
        return;
    const bool wasBuilding = m_pDisplay->stock.building;
    RunDueTicks(wasBuilding);
    // While the cells are made the opening animation plays, a frame every
    // tick: its frames are light (the cells are compiled, not drawn), and the
    // view is left at the zoom of its last frame, which must come near the
    // end of the making. Once they are all made, the finished stock is shown.
    if (wasBuilding || m_pDisplay->stock.building) {
        m_pDisplay->PaintNow();
        m_pDisplay->repaintPending = true;
    } else {
        const bool held = std::chrono::steady_clock::now() < m_framesHeldUntil;
        // A frame in at most eight slices: a click waits for no more than an
        // eighth of a frame (and a light frame takes one slice).
        const double slice = std::max(kFrameSliceMs, m_pDisplay->Pacer().LastFrameMs() / 8);
        const bool playing = m_job->m_bPause == 0;
        if (!held && (m_pDisplay->FrameInProgress() || m_pDisplay->FrameDue(playing)))
            m_pDisplay->PaintSlice(slice);
    }
    // The next tick is timed from the end of this one's work: the event loop
    // gets its turn between ticks to draw the other windows and controls and
    // to take input, however long the work took.
    m_timer.StartOnce(kTimerPeriodMs);
}

void CKerfoDlg::RunDueTicks(bool building) {
    using Clock = std::chrono::steady_clock;
    const auto msSince = [](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    const Clock::time_point start = Clock::now();
    const bool playing = !building && m_job->m_bPause == 0;
    const int due = m_tickPacer.TicksDue(msSince(m_tickEpoch), playing);
    int ran = 0;
    // The ticks a late event missed run now, within a budget, so that the
    // window still gets its turn soon.
    do {
        m_job->OnTimer();
        ++ran;
    } while (ran < due && m_job->m_bPause == 0 && msSince(start) < kTickBudgetMs);
    m_tickPacer.TicksRan(ran);
}

void CKerfoDlg::OnCharHook(wxKeyEvent& event) {
    // Escape leaves the dialog as its close box does.
    if (event.GetKeyCode() == WXK_ESCAPE)
        Close();
    else
        event.Skip();
}

void CKerfoDlg::OnMouseWheel(wxMouseEvent& event) {
    if (m_pDisplay)
        m_pDisplay->WheelZoom(event.GetWheelRotation());
    else
        event.Skip();
}

void CKerfoDlg::OnMaterial(wxCommandEvent& /*event*/) {
    if (m_pDisplay == nullptr)
        return;
    m_pDisplay->stock.material = m_materialCombo->GetSelection();
    FocusDisplay();
    m_pDisplay->RequestRepaint(false);
}

void CKerfoDlg::OnPause(wxCommandEvent& /*event*/) {
    UpdateData(true);
    if (m_job)
        m_job->OnPause();
    FocusDisplay();
}

void CKerfoDlg::OnReverse(wxCommandEvent& /*event*/) {
    UpdateData(true);
    if (m_job)
        m_job->OnReverse();
    FocusDisplay();
}

void CKerfoDlg::OnSpeed(wxCommandEvent& event) {
    if (event.GetInt() != SliderGdi::kCodeChangeEnded)
        return;
    // The slider keeps the focus, so that its keys go on working after a
    // click or a key.
    if (m_job)
        m_job->OnSpeed(m_speedSlider->GetValue());
}

void CKerfoDlg::OnReset(wxCommandEvent& /*event*/) {
    if (m_job)
        m_job->OnReset();
}

void CKerfoDlg::OnToolBox(wxCommandEvent& /*event*/) {
    // The Tool Crib runs modally on this thread; playback goes on meanwhile.
    CToolBox crib(this, m_hostDir, m_job ? m_job->m_cribIndex : -1,
                  [this](const std::string& line) { LogToHost(line); });
    // The 3D view starts no frame until the Tool Crib has been drawn once
    // (or, should it never be, five seconds have passed): it opens promptly
    // whatever a frame costs.
    m_framesHeldUntil = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    crib.Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
        m_framesHeldUntil = {};
        event.Skip();
    });
    const bool ok = crib.ShowModal() == wxID_OK;
    m_framesHeldUntil = {};
    if (m_job)
        m_job->OnToolBoxClosed(CSimJob::CribOutcome{crib.GetCurrentIndex(), ok, crib.InUseIndex(),
                                                    crib.InUseDeleted()});
}

void CKerfoDlg::OnWhatIf(wxCommandEvent& /*event*/) {
    UpdateData(true);
    if (m_job)
        m_job->OnWhatIf();
}

void CKerfoDlg::OnPrevFavorite(wxCommandEvent& /*event*/) {
    if (m_job)
        m_job->OnPrevFavorite();
}

void CKerfoDlg::OnNextFavorite(wxCommandEvent& /*event*/) {
    if (m_job)
        m_job->OnNextFavorite();
}

void CKerfoDlg::OnResolution(wxCommandEvent& /*event*/) {
    // Takes effect at the next reset of the simulation.
    FocusDisplay();
}

void CKerfoDlg::OnHidePath(wxCommandEvent& /*event*/) {
    UpdateData(true);
    FocusDisplay();
    if (m_pDisplay)
        m_pDisplay->RequestRepaint(false);
}

void CKerfoDlg::OnReload(wxCommandEvent& /*event*/) {
    if (m_job)
        m_job->OnReload();
    ReportCylinder();
}

void CKerfoDlg::OnViewButton(wxCommandEvent& /*event*/) {
    UpdateData(true);
    ApplyViewPreset();
}
