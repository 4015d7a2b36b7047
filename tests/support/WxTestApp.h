// wx for tests that open real windows: one application object for the test
// binary (a gtest environment, registered by including this header once in
// a binary) and an event loop that a test pumps while it waits.
//
//     WxPump pump;                       // in the fixture
//     ASSERT_TRUE(pump.Until([&] { return window->IsShown(); }, 5000));
//
// Needs an X display (tests that use it are NEEDS_X).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>

class WxTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        wxApp::SetInstance(new wxApp());
        static int argc = 1;
        static char name[] = "kerfo_test";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display for the GUI";
        wxTheApp->OnInit();
        wxInitAllImageHandlers();
    }
    void TearDown() override {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

inline ::testing::Environment* const g_wxTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new WxTestEnvironment);

// An active event loop for the life of the object. Until() dispatches one
// event at a time (timers, paints, input), never waiting for the loop to
// run dry: a window whose timer always has work would keep it from that.
class WxPump {
public:
    WxPump()
        : loop_(std::make_unique<wxGUIEventLoop>()),
          activator_(std::make_unique<wxEventLoopActivator>(loop_.get())) {}
    ~WxPump() {
        activator_.reset();
        loop_.reset();
    }

    template <class Done> bool Until(Done done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            loop_->DispatchTimeout(5);
            wxTheApp->ProcessPendingEvents();
        }
        return done();
    }
    void For(int ms) {
        Until([] { return false; }, ms);
    }

private:
    std::unique_ptr<wxGUIEventLoop> loop_;
    std::unique_ptr<wxEventLoopActivator> activator_;
};
