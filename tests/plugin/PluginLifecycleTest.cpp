// The entry points and the GUI thread, driven from inside the test process:
// the plug-in's code is linked in, the GUI thread's own state can be looked
// at through wx, and a stub host core records what the plug-in told the host.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

#include "PluginTestSupport.h"
#include "StubCore.h"
#include "host/core/SimulatorControl.h"
#include "plugin/HostCore.h"
#include "plugin/KerfoEntryPoints.h"
#include "plugin/KerfoPlugin.h"
#include "plugin/PluginShell.h"
#include "sim/dialog/KerfoDlg.h"

using namespace std::chrono_literals;

namespace {

const char kCaption[] = "Kerfo GCode Job Simulator";
// Given to load and init; the registrations are checked to carry it back, and a second init with
// kPluginId + 1 must not replace it.
constexpr int kPluginId = 4711;

// One host directory for the whole process: the plug-in binds its core once.
class StubHostEnvironment : public ::testing::Environment {
public:
    // Runs once, before the first test: the stub core is copied into a fresh temp directory, which
    // then becomes the working directory the plug-in starts from, and the view is opened on that
    // copy.
    void SetUp() override {
        m_dir = std::make_unique<TempDir>();
        s_corePath = m_dir->Path() + "/Tarsk4Core.so";
        ASSERT_TRUE(CopyFile(KERFO_STUB_CORE, s_corePath));
        ASSERT_EQ(chdir(m_dir->Path().c_str()), 0);
        ASSERT_TRUE(s_stub.Open(s_corePath));
    }
    // Static so that HostLog and the tests can read the stub without holding the environment
    // object.
    static StubCoreView s_stub;
    static std::string s_corePath;

private:
    std::unique_ptr<TempDir> m_dir;
};
StubCoreView StubHostEnvironment::s_stub;
std::string StubHostEnvironment::s_corePath;

// Registering from a namespace-scope initializer hands the environment to gtest, which owns it and
// runs SetUp before any test; the returned pointer is not used.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new StubHostEnvironment);

std::string HostLog() {
    return StubHostEnvironment::s_stub.Log();
}

// Runs `work` on the GUI thread and hands its result back.
template <class Work> auto OnGui(Work work) -> decltype(work()) {
    using Result = decltype(work());
    // The promise is shared with the posted lambda so it stays alive when this call gives up after
    // 10 s and the work runs later.
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    wxTarskSimPluginDLLApp* app = KerfoGuiApp();
    if (app == nullptr)
        throw std::runtime_error("no GUI thread");
    // CallAfter queues the lambda on the GUI thread's event loop behind everything posted earlier,
    // which is why OnGui([] { return 0; }) serves the tests as a barrier.
    app->CallAfter([promise, work]() mutable { promise->set_value(work()); });
    // A GUI thread held by GuiBlocker or stuck in a handler turns into an exception here instead
    // of a hung test.
    if (future.wait_for(10s) != std::future_status::ready)
        throw std::runtime_error("the GUI thread did not answer");
    return future.get();
}

// Holds the GUI thread inside one handler until Release().
class GuiBlocker {
public:
    // Block returns only once the posted handler is running and has set blocked, so whatever is
    // posted to the GUI thread afterwards is queued behind it until Release.
    void Block() {
        auto state = m_state;
        KerfoGuiApp()->CallAfter([state] {
            std::unique_lock<std::mutex> guard(state->lock);
            state->blocked = true;
            state->changed.notify_all();
            // The handler keeps the GUI thread here until released is set; the predicate guards
            // against spurious wake-ups.
            state->changed.wait(guard, [&] { return state->released; });
        });
        std::unique_lock<std::mutex> guard(m_state->lock);
        m_state->changed.wait(guard, [this] { return m_state->blocked; });
    }
    void Release() {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    // Releasing in the destructor frees the GUI thread when an assertion leaves the scope early,
    // so TearDown can still reach it.
    ~GuiBlocker() { Release(); }

private:
    // Shared with the handler, which may still be leaving when we are gone.
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool blocked = false;
        bool released = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// GUI thread only.
wxDialog* FindSimulator() {
    for (auto node = wxTopLevelWindows.GetFirst(); node != nullptr; node = node->GetNext()) {
        auto* dialog = dynamic_cast<wxDialog*>(node->GetData());
        // Only a dialog in its modal loop counts here, while OpenSimulators counts any shown one.
        if (dialog != nullptr && dialog->GetTitle() == kCaption && dialog->IsModal())
            return dialog;
    }
    return nullptr;
}

int OpenSimulators() {
    return OnGui([] {
        int n = 0;
        for (auto node = wxTopLevelWindows.GetFirst(); node; node = node->GetNext()) {
            auto* dialog = dynamic_cast<wxDialog*>(node->GetData());
            // The bool adds 0 or 1 per matching top-level window.
            n += dialog != nullptr && dialog->GetTitle() == kCaption && dialog->IsShown();
        }
        return n;
    });
}

bool WaitForSimulator() {
    // Each poll goes through the GUI thread, since the top-level window list is read only there.
    return WaitUntil([] { return OnGui([] { return FindSimulator() != nullptr; }); });
}

// Presses the dialog's Close button.
bool PressClose() {
    return OnGui([] {
        wxDialog* dialog = FindSimulator();
        if (dialog == nullptr)
            return false;
        // The event is the one the Close button sends, processed synchronously on the GUI thread;
        // true means it was delivered, not that the dialog is gone, so callers wait for the host's
        // close line.
        wxCommandEvent press(wxEVT_BUTTON, wxID_CLOSE);
        press.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(press);
        return true;
    });
}

bool WaitForLog(const std::string& line, int times = 1) {
    // The newline makes a whole log line match, and the count covers the log since the process
    // started, so callers pass the earlier count plus what they expect.
    return WaitUntil([&] { return Occurrences(HostLog(), line + "\n") >= times; });
}

template <class F> bool ReturnsWithin(std::future<F>& future, std::chrono::milliseconds time) {
    return future.wait_for(time) == std::future_status::ready;
}

class PluginLifecycleTest : public ::testing::Test {
protected:
    // Order matters: the simulator is closed first because cleanup of slot 0 waits while it runs,
    // cleanup runs only if there is an instance and a GUI thread to do it, and unload runs always
    // since without a GUI thread it returns at once.
    void TearDown() override {
        // Leave no GUI thread behind for the next test of this process.
        if (KerfoGuiApp() != nullptr) {
            try {
                // If the GUI thread does not answer, the exception is dropped so cleanup and
                // unload are still tried.
                PressClose();
            } catch (const std::exception&) {
            }
        }
        if (KerfoSlot(0) != nullptr && KerfoGuiApp() != nullptr)
            zrPluginCleanup(0);
        zrPluginUnload(0);
    }

    // An ASSERT in a helper only ends the helper, so callers wrap Start in ASSERT_NO_FATAL_FAILURE
    // to stop the test.
    static void Start() {
        ASSERT_EQ(zrPluginLoad(kPluginId), 0);
        ASSERT_EQ(zrPluginInit(0, kPluginId), 0);
    }
};

TEST_F(PluginLifecycleTest, ASecondLoadStartsNoSecondThreadButRegistersAgain) {
    const int before = StubHostEnvironment::s_stub.pluginRegistration().count;
    ASSERT_EQ(zrPluginLoad(kPluginId), 0);
    wxTarskSimPluginDLLApp* app = KerfoGuiApp();
    const auto guiThread = OnGui([] { return std::this_thread::get_id(); });

    EXPECT_EQ(zrPluginLoad(kPluginId), 0);
    EXPECT_EQ(KerfoGuiApp(), app);
    EXPECT_EQ(OnGui([] { return std::this_thread::get_id(); }), guiThread);
    EXPECT_NE(guiThread, std::this_thread::get_id());

    const StubRegistration r = StubHostEnvironment::s_stub.pluginRegistration();
    // Each load registers the plug-in again, so two loads add 2 to the count taken before the
    // first.
    EXPECT_EQ(r.count, before + 2);
    EXPECT_EQ(r.id, kPluginId);
    EXPECT_STREQ(r.version, "Ver: 1.0160");
    EXPECT_EQ(r.type, -1);
    EXPECT_STRNE(r.name, "");
    EXPECT_STRNE(r.description, "");
}

TEST_F(PluginLifecycleTest, UnloadWithoutAGuiThreadReturnsAtOnce) {
    // Run on another thread so that a call that never returns shows up as a timeout.
    auto unload = std::async(std::launch::async, [] { return zrPluginUnload(0); });
    ASSERT_TRUE(ReturnsWithin(unload, 2s));
    EXPECT_EQ(unload.get(), 0);
    EXPECT_EQ(KerfoGuiApp(), nullptr);
}

TEST_F(PluginLifecycleTest, InitWaitsForTheGuiThreadToBeReady) {
    const int devices = StubHostEnvironment::s_stub.deviceRegistration().count;
    auto init = std::async(std::launch::async, [] { return zrPluginInit(0, kPluginId); });
    // Started before any load, init has no GUI thread yet: it neither returns within 300 ms nor
    // fills slot 0, and only the load below lets it finish.
    EXPECT_FALSE(ReturnsWithin(init, 300ms));
    EXPECT_EQ(KerfoSlot(0), nullptr);

    ASSERT_EQ(zrPluginLoad(kPluginId), 0);
    ASSERT_TRUE(ReturnsWithin(init, 10s));
    EXPECT_EQ(init.get(), 0);
    ASSERT_NE(KerfoSlot(0), nullptr);
    EXPECT_EQ(g_pPlugin, KerfoSlot(0));
    EXPECT_EQ(KerfoSlot(0)->GetPluginId(), kPluginId);

    const StubRegistration d = StubHostEnvironment::s_stub.deviceRegistration();
    EXPECT_EQ(d.count, devices + 1);
    EXPECT_EQ(d.hostInstance, 0);
    EXPECT_EQ(d.id, kPluginId);
    EXPECT_STREQ(d.name, "Kerfo");
    EXPECT_STREQ(d.description, "Job Simulator");
    EXPECT_EQ(d.type, 48);
    EXPECT_EQ(d.instance, KerfoSlot(0));
}

TEST_F(PluginLifecycleTest, InitRefusesInstancesItDoesNotServe) {
    ASSERT_EQ(zrPluginLoad(kPluginId), 0);
    // Each of these instance numbers is refused at once with kKerfoBadInstance, and the loop below
    // checks that none of them filled a slot.
    for (int instance : {1, 5, 6, -1}) {
        SCOPED_TRACE(instance);
        auto init = std::async(std::launch::async, [=] { return zrPluginInit(instance, 1); });
        ASSERT_TRUE(ReturnsWithin(init, 2s));
        EXPECT_EQ(init.get(), kKerfoBadInstance);
    }
    for (int i = 0; i < kKerfoSlotCount; ++i)
        EXPECT_EQ(KerfoSlot(i), nullptr);
}

TEST_F(PluginLifecycleTest, ASecondInitKeepsTheInstanceItHas) {
    ASSERT_NO_FATAL_FAILURE(Start());
    CKerfoPlugin* first = KerfoSlot(0);
    const int devices = StubHostEnvironment::s_stub.deviceRegistration().count;
    EXPECT_EQ(zrPluginInit(0, kPluginId + 1), 0);
    OnGui([] { return 0; }); // the second request has been handled
    // Same object, same id and no new device registration: the second init left slot 0 as it was.
    EXPECT_EQ(KerfoSlot(0), first);
    EXPECT_EQ(g_pPlugin, first);
    EXPECT_EQ(first->GetPluginId(), kPluginId);
    EXPECT_EQ(StubHostEnvironment::s_stub.deviceRegistration().count, devices);
}

TEST_F(PluginLifecycleTest, CleanupOfAnEmptySlotAndASecondCleanupReturn) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // A slot that was never filled cleans up to 0, and so does asking twice.
    EXPECT_EQ(zrPluginCleanup(3), 0);
    EXPECT_EQ(zrPluginCleanup(3), 0);

    EXPECT_EQ(zrPluginCleanup(0), 0);
    EXPECT_EQ(KerfoSlot(0), nullptr);
    EXPECT_EQ(g_pPlugin, nullptr);
    // With slot 0 cleaned up, guiMsg for it answers 0 instead of 1.
    EXPECT_EQ(zrGUIMsg(0, 0, 0, 0), 0);

    // The slot's clean-up is done: asking again needs nothing of the GUI
    // thread, so it returns even while that thread is busy.
    GuiBlocker blocker;
    blocker.Block();
    auto again = std::async(std::launch::async, [] { return zrPluginCleanup(0); });
    EXPECT_TRUE(ReturnsWithin(again, 1s));
    for (int index : {-1, 6}) {
        // Indexes outside the slots are refused the same way, without waiting on the held GUI
        // thread.
        auto outside = std::async(std::launch::async, [=] { return zrPluginCleanup(index); });
        ASSERT_TRUE(ReturnsWithin(outside, 1s));
        EXPECT_EQ(outside.get(), kKerfoBadInstance);
    }
    blocker.Release();
    EXPECT_EQ(again.get(), 0);
}

TEST_F(PluginLifecycleTest, CleanupWaitsAgainForAFreshInstance) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(zrPluginCleanup(0), 0);
    ASSERT_EQ(zrPluginInit(0, kPluginId), 0);
    ASSERT_NE(KerfoSlot(0), nullptr);

    GuiBlocker blocker;
    blocker.Block();
    auto cleanup = std::async(std::launch::async, [] { return zrPluginCleanup(0); });
    // Unlike the repeated clean-up above, cleaning a fresh instance needs the GUI thread: held, it
    // does not return in 300 ms; released, it empties the slot.
    EXPECT_FALSE(ReturnsWithin(cleanup, 300ms));
    blocker.Release();
    ASSERT_TRUE(ReturnsWithin(cleanup, 5s));
    EXPECT_EQ(KerfoSlot(0), nullptr);
}

TEST_F(PluginLifecycleTest, DiagReturnsBeforeTheSimulatorOpens) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The host log grows through the whole process, so this test compares against a snapshot.
    const std::string logBefore = HostLog();
    {
        GuiBlocker blocker;
        blocker.Block();
        auto diag = std::async(std::launch::async, [] { return zrPluginDiag(0); });
        // diag answers within 1 s while the GUI thread is held and logs nothing yet, so the
        // opening itself happens later on that thread.
        ASSERT_TRUE(ReturnsWithin(diag, 1s));
        EXPECT_EQ(diag.get(), 0);
        EXPECT_EQ(HostLog(), logBefore);
    }
    ASSERT_TRUE(WaitForSimulator());
    EXPECT_EQ(OpenSimulators(), 1);
    EXPECT_TRUE(OnGui([] { return CKerfoPlugin::IsSimulatorOpen(); }));
    // The simulator's own start-up lines follow these two.
    const std::string opened = HostLog().substr(logBefore.size());
    // rfind with position 0 tests that the new part of the log starts with these two lines.
    EXPECT_EQ(opened.rfind("Firing Sim Command..\nCommand Received. Kerfo Begins.\n", 0), 0u)
        << opened;

    ASSERT_TRUE(PressClose());
    ASSERT_TRUE(WaitForLog("Kerfo GCode Job Simulator closed."));
    EXPECT_EQ(OpenSimulators(), 0);
    EXPECT_FALSE(OnGui([] { return CKerfoPlugin::IsSimulatorOpen(); }));

    // Asking again opens a fresh simulator.
    EXPECT_EQ(zrPluginDiag(0), 0);
    // Counting from the snapshot, the second opening makes two more Begins lines and the second
    // close two more closed lines.
    ASSERT_TRUE(WaitForLog("Command Received. Kerfo Begins.",
                           Occurrences(logBefore, "Command Received. Kerfo Begins.\n") + 2));
    ASSERT_TRUE(WaitForSimulator());
    EXPECT_EQ(OpenSimulators(), 1);
    ASSERT_TRUE(PressClose());
    ASSERT_TRUE(WaitForLog("Kerfo GCode Job Simulator closed.",
                           Occurrences(logBefore, "Kerfo GCode Job Simulator closed.\n") + 2));
}

TEST_F(PluginLifecycleTest, DiagOnAnEmptySlotOpensNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string logBefore = HostLog();
    // diag answers 0 for the empty slot 2 and for index 9 alike; what follows checks that neither
    // opened anything.
    EXPECT_EQ(zrPluginDiag(2), 0);
    EXPECT_EQ(zrPluginDiag(9), 0);
    // Everything posted before this point has been handled once it runs.
    OnGui([] { return 0; });
    // A second round also lets anything that the first round's handlers posted in turn run before
    // the checks.
    OnGui([] { return 0; });
    EXPECT_EQ(OpenSimulators(), 0);
    EXPECT_EQ(HostLog(), logBefore);
}

TEST_F(PluginLifecycleTest, HostRequestsWaitWhileTheSimulatorRuns) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(zrPluginDiag(0), 0);
    ASSERT_TRUE(WaitForSimulator());
    // A second request to open it while it runs opens nothing.
    ASSERT_EQ(zrPluginDiag(0), 0);

    auto cleanup = std::async(std::launch::async, [] { return zrPluginCleanup(0); });
    // While the simulator runs, cleanup of its slot waits: no return in 500 ms, the slot still
    // filled and the window still open.
    EXPECT_FALSE(ReturnsWithin(cleanup, 500ms));
    EXPECT_NE(KerfoSlot(0), nullptr);
    EXPECT_EQ(OpenSimulators(), 1);

    const int closedBefore = Occurrences(HostLog(), "Kerfo GCode Job Simulator closed.\n");
    ASSERT_TRUE(PressClose());
    // Closing the window is what lets the waiting cleanup finish.
    ASSERT_TRUE(ReturnsWithin(cleanup, 10s));
    EXPECT_EQ(cleanup.get(), 0);
    EXPECT_EQ(KerfoSlot(0), nullptr);
    EXPECT_EQ(Occurrences(HostLog(), "Kerfo GCode Job Simulator closed.\n"), closedBefore + 1);
    // The second request was served after the close and its clean-up: it
    // opened nothing.
    OnGui([] { return 0; });
    EXPECT_EQ(OpenSimulators(), 0);
}

// Records the host messages that reach the GUI thread.
class MessageRecorder : public wxEventFilter {
public:
    // A filter sees each event on the GUI thread before its handlers; returning Event_Skip lets
    // normal processing go on, so recording changes nothing.
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == EVT_PLUGIN_MSG) {
            const auto& m = static_cast<zrMsgEvent&>(event);
            std::lock_guard<std::mutex> guard(lock);
            seen.push_back({m.instance, m.message, m.param1, m.param2});
        }
        return Event_Skip;
    }
    // seen is filled on the GUI thread and cleared and read on the test thread, so both sides take
    // this lock.
    std::mutex lock;
    std::vector<std::array<int, 4>> seen;
};

TEST_F(PluginLifecycleTest, OnlyMessages1019And1021GoToTheGuiThread) {
    ASSERT_NO_FATAL_FAILURE(Start());
    MessageRecorder recorder;
    OnGui([&] {
        wxEvtHandler::AddFilter(&recorder);
        return 0;
    });
    struct Case {
        int index, message;
        bool forwarded;
    };
    // Only instance 0 with 1019 or 1021 reaches the GUI thread; the same numbers for instances 1
    // and 7, and other numbers for 0, do not.
    const Case cases[] = {{0, 1019, true}, {0, 1021, true},  {0, 101, false}, {0, 1020, false},
                          {0, 0, false},   {1, 1019, false}, {7, 1021, false}};
    const std::string logBefore = HostLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        {
            std::lock_guard<std::mutex> guard(recorder.lock);
            recorder.seen.clear();
        }
        EXPECT_EQ(zrPluginMsg(c.index, c.message, 11, -22), 0);
        OnGui([] { return 0; }); // everything posted before has been handled
        std::lock_guard<std::mutex> guard(recorder.lock);
        if (c.forwarded) {
            ASSERT_EQ(recorder.seen.size(), 1u);
            // The forwarded event keeps the instance and both parameters unchanged, the -22
            // showing that the sign survives.
            EXPECT_EQ(recorder.seen[0], (std::array<int, 4>{0, c.message, 11, -22}));
        } else {
            EXPECT_TRUE(recorder.seen.empty());
        }
    }
    OnGui([&] {
        wxEvtHandler::RemoveFilter(&recorder);
        return 0;
    });
    // None of them opened anything or said anything to the host.
    EXPECT_EQ(OpenSimulators(), 0);
    EXPECT_EQ(HostLog(), logBefore);
}

// What the host's controls act on, read on the GUI thread.
struct SimulatorControls {
    int pause, speed, resolution;
    bool operator==(const SimulatorControls& o) const {
        return pause == o.pause && speed == o.speed && resolution == o.resolution;
    }
};

SimulatorControls ReadControls() {
    return OnGui([] {
        // Without an open dialog or job the reading is {-1, -1, -1}, which fails any comparison
        // with a state in the table below.
        CSimJob* job = g_pSimDlg ? g_pSimDlg->Job() : nullptr;
        if (job == nullptr)
            return SimulatorControls{-1, -1, -1};
        return SimulatorControls{job->m_bPause, job->m_speed,
                                 g_pSimDlg->m_resolutionCombo->GetSelection()};
    });
}

TEST_F(PluginLifecycleTest, TheHostWorksTheOpenSimulatorsControls) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // With no simulator open a control changes nothing and says so.
    EXPECT_EQ(zrPluginAsyncMsg(0, kSimControlPlay, 0, 0), 0);
    ASSERT_TRUE(WaitForLog("Kerfo: no simulator open; the host's control changes nothing."));
    EXPECT_EQ(OpenSimulators(), 0);

    ASSERT_EQ(zrPluginDiag(0), 0);
    ASSERT_TRUE(WaitForSimulator());
    // A freshly opened simulator is paused, at speed 20, with resolution choice 1.
    ASSERT_EQ(ReadControls(), (SimulatorControls{1, 20, 1}));

    // Each control as the operator's click leaves it; the answer comes at once
    // and the work is done on the GUI thread, in the order sent.
    struct Step {
        int message, value;
        SimulatorControls after;
        bool refused;
    };
    // Each row is a message, its value and the expected pause, speed and resolution after it:
    // speed 100 and resolutions 0 and 3 are taken, speeds 0 and 101 and resolutions 4 and -1 are
    // refused and leave the state as it was, and reset and reload change none of the three.
    const Step steps[] = {
        {kSimControlPlay, 0, {0, 20, 1}, false},
        {kSimControlSpeed, 100, {0, 100, 1}, false},
        {kSimControlPause, 0, {1, 100, 1}, false},
        {kSimControlResolution, 0, {1, 100, 0}, false},
        {kSimControlResolution, 3, {1, 100, 3}, false},
        {kSimControlSpeed, 0, {1, 100, 3}, true},
        {kSimControlSpeed, 101, {1, 100, 3}, true},
        {kSimControlResolution, 4, {1, 100, 3}, true},
        {kSimControlResolution, -1, {1, 100, 3}, true},
        {kSimControlReset, 0, {1, 100, 3}, false},
        {kSimControlReload, 0, {1, 100, 3}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.message << " " << step.value);
        // Counting refusal lines before each step lets each row add exactly 0 or 1.
        const int refusedBefore = Occurrences(HostLog(), "refused.\n");
        EXPECT_EQ(zrPluginAsyncMsg(0, step.message, step.value, 0), 0);
        // The reading goes through the same GUI queue, which is how it sees each step's effect
        // right after the call returned.
        EXPECT_EQ(ReadControls(), step.after);
        EXPECT_EQ(Occurrences(HostLog(), "refused.\n"), refusedBefore + (step.refused ? 1 : 0));
    }
    // The other way of asking for a message carries no control.
    EXPECT_EQ(zrPluginMsg(0, kSimControlPlay, 0, 0), 0);
    EXPECT_EQ(ReadControls(), (SimulatorControls{1, 100, 3}));

    const int closedBefore = Occurrences(HostLog(), "Kerfo GCode Job Simulator closed.\n");
    // A close sent as a control message closes the simulator as the button does, and is logged the
    // same way.
    EXPECT_EQ(zrPluginAsyncMsg(0, kSimControlClose, 0, 0), 0);
    ASSERT_TRUE(WaitForLog("Kerfo GCode Job Simulator closed.", closedBefore + 1));
    EXPECT_EQ(OpenSimulators(), 0);
    EXPECT_FALSE(OnGui([] { return CKerfoPlugin::IsSimulatorOpen(); }));
}

TEST_F(PluginLifecycleTest, FixedAnswers) {
    // Probe gives the same answer before start and for any argument.
    EXPECT_EQ(zrPluginProbe(0), kKerfoOperationMissing);
    EXPECT_EQ(zrGUIMsg(0, 1, 2, 3), 0);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(zrPluginProbe(12345), kKerfoOperationMissing);
    // guiMsg answers 1 only for instance 0 once started; before start and for other instances it
    // answers 0.
    EXPECT_EQ(zrGUIMsg(0, 1, 2, 3), 1);
    EXPECT_EQ(zrGUIMsg(1, 1, 2, 3), 0);
    EXPECT_EQ(zrGUIMsg(-1, 1, 2, 3), 0);
    EXPECT_EQ(zrGUIMsg(6, 1, 2, 3), 0);
    EXPECT_EQ(zrPluginAsyncMsg(0, 1019, 1, 2), 0);
    EXPECT_EQ(zrPluginConfig(0), 0);
    EXPECT_EQ(zrPluginConfig(4), 0);
    // The barrier lets anything the calls above posted run before checking that none of them
    // opened a window.
    OnGui([] { return 0; });
    EXPECT_EQ(OpenSimulators(), 0);
}

TEST_F(PluginLifecycleTest, ThreeStartStopCyclesInOneProcess) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // Counted per cycle, so each cycle waits for its own close line.
        const int closed = Occurrences(HostLog(), "Kerfo GCode Job Simulator closed.\n");
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(zrPluginDiag(0), 0);
        ASSERT_TRUE(WaitForSimulator());
        ASSERT_TRUE(PressClose());
        ASSERT_TRUE(WaitForLog("Kerfo GCode Job Simulator closed.", closed + 1));
        ASSERT_EQ(zrPluginCleanup(0), 0);
        EXPECT_EQ(KerfoSlot(0), nullptr);
        ASSERT_EQ(zrPluginUnload(0), 0);
        // After unload no GUI thread is left, and the next cycle's Start creates a new one.
        EXPECT_EQ(KerfoGuiApp(), nullptr);
    }
}

TEST_F(PluginLifecycleTest, LoadAnswersMinus19WhenTheGuiCannotStart) {
    // With the threadsafe style the death test's child re-runs the test binary from the start
    // instead of forking the threaded process as it is.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    // The value is copied before the child unsets DISPLAY, so it can be put back for the second
    // load.
    const std::string saved = display;
    // The child exits 0 only if load fails with kKerfoGuiThreadNotStarted without a display and
    // then succeeds with it back; the environment changes stay in the child.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const int withoutDisplay = zrPluginLoad(kPluginId);
            setenv("DISPLAY", saved.c_str(), 1);
            // Nothing is left half-started: the next call starts afresh.
            const int withDisplay = zrPluginLoad(kPluginId);
            zrPluginUnload(0);
            _exit(withoutDisplay == kKerfoGuiThreadNotStarted && withDisplay == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
