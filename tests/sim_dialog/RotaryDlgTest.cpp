// A four-axis job in the real simulator dialog: it opens on the turned
// cylinder drawn as a lit solid in the stock's material, carved while it
// plays; the overlay names the cylinder; Reset, Reload, Reverse and the
// resolutions work on it as on the flat stock; and the real four-axis job of
// shared/gcode plays to its end. Frames are read back from the display and
// saved beside the test for a look by eye.
#include <cmath>

#include "KerfoDlgFixture.h"
#include "engine/RotaryStock.h"

namespace {

// No Y: a pass round the outside at Z 20 (the cylinder's radius by the
// job's own rule), a groove turned all round at X 20 and a slot along X at
// A 90, with the crib's 6 mm end mill.
const char kRotaryJob[] = "G21 G90 G17\n"
                          "T1 M6\n"
                          "G0 X0 Z30 A0\n"
                          "G1 Z20 F300\n"
                          "G1 X40 A360 F800\n"
                          "G0 Z30\n"
                          "G0 X20\n"
                          "G1 Z15 F300\n"
                          "G1 A720 F800\n"
                          "G0 Z30\n"
                          "G0 X5 A810\n"
                          "G1 Z16 F300\n"
                          "G1 X35 F800\n"
                          "G0 Z30\n";

// Lit stock: not background, and bright in some channel (the tool is blue,
// the path thin).
bool Lit(const Frame& f, int x, int y) {
    const unsigned char* p = f.At(x, y);
    return f.Scene(x, y) && !ToolBlue(p) && !PathGreen(p) && p[0] + p[1] + p[2] > 150;
}

class RotaryDlgTest : public KerfoDlgTest {
protected:
    const RotaryStock* Turned() const { return dlg_->TurnedStock(); }
    bool Ended() const {
        return dlg_->Job()->m_bPause && Logged("Kerfo playback reached the end of the job.");
    }
    void PlayToEnd(int patienceMs) {
        Play(100);
        ASSERT_TRUE(PumpUntil([&] { return Ended(); }, patienceMs))
            << "playback stopped at record " << dlg_->Job()->m_index << " of "
            << dlg_->Job()->m_count;
        host_->log.clear();
    }
    int LitCount(const Frame& f) const {
        int n = 0;
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                n += Lit(f, x, y);
        return n;
    }
};

} // namespace

TEST_F(RotaryDlgTest, OpensOnTheCylinderAndCarvesItAsItPlays) {
    ASSERT_NO_FATAL_FAILURE(Open(kRotaryJob));
    ASSERT_TRUE(dlg_->Job()->m_bJobValid);
    const RotaryStock* stock = Turned();
    ASSERT_NE(stock, nullptr);
    EXPECT_DOUBLE_EQ(stock->XMin(), -3.0);
    EXPECT_DOUBLE_EQ(stock->XMax(), 43.0);
    EXPECT_DOUBLE_EQ(stock->Radius(), 20.0);

    // The overlay names the cylinder.
    OverlayInfo info;
    info.jobValid = true;
    info.rotary = true;
    dlg_->FillJobInfo(info);
    bool named = false;
    for (const OverlayLine& line : SimOverlay().InfoLines(info))
        named |= line.text == "Stock: cylinder X-3.00..43.00 radius 20.00";
    EXPECT_TRUE(named);

    dlg_->m_pDisplay->SetViewPreset(0);
    const Frame before = Capture();
    before.Save("rotary-before.png");
    const int litBefore = LitCount(before);
    EXPECT_GT(litBefore, before.w * before.h / 20) << "no lit cylinder on the screen";

    ASSERT_NO_FATAL_FAILURE(PlayToEnd(kPatienceMs));
    const double groove = 6.0 * std::acos(-1.0) * (20.0 * 20.0 - 15.0 * 15.0);
    const double removed = stock->RemovedVolume();
    EXPECT_GT(removed, groove);
    const Frame after = Capture();
    after.Save("rotary-after.png");
    EXPECT_GT(after.Differences(before), after.w * after.h / 200) << "the cut does not show";

    // Reverse plays back to the start (cutting, as on the flat stock).
    Box(IDC_REVERSE)->SetValue(true);
    Click(Box(IDC_REVERSE), wxEVT_CHECKBOX);
    Play(100);
    ASSERT_TRUE(PumpUntil([&] { return Logged("Kerfo playback reached the start of the job."); },
                          kPatienceMs));
    EXPECT_NEAR(stock->RemovedVolume(), removed, 1e-6 * removed);
    Box(IDC_REVERSE)->SetValue(false);
    Click(Box(IDC_REVERSE), wxEVT_CHECKBOX);

    // Reset gives an uncut cylinder again, at the resolution chosen.
    const int columns = stock->Columns();
    ASSERT_TRUE(dlg_->ChooseResolution(3));
    dlg_->PressReset();
    ASSERT_EQ(Turned(), stock);
    EXPECT_EQ(stock->RemovedVolume(), 0.0);
    EXPECT_GT(stock->Columns(), columns);
    ASSERT_TRUE(PumpUntil([&] { return dlg_->m_pDisplay->framesPainted > 0; }, kPatienceMs));
    Pump(200);
    const Frame reset = Capture();
    reset.Save("rotary-reset.png");
    // Uncut again: far nearer the first picture than the carved one (the
    // overlay's lines and the finer mesh differ a little).
    EXPECT_LT(reset.Differences(before), after.Differences(before) / 4);

    // Reload reads the job again onto a fresh cylinder.
    ASSERT_TRUE(dlg_->ChooseResolution(0));
    ASSERT_NO_FATAL_FAILURE(PlayToEnd(kPatienceMs));
    dlg_->PressReload();
    ASSERT_NE(Turned(), nullptr);
    EXPECT_EQ(Turned()->RemovedVolume(), 0.0);
    EXPECT_TRUE(dlg_->Job()->m_bJobValid);
}

TEST_F(RotaryDlgTest, RealFourAxisJobPlaysToItsEnd) {
    const std::string job = std::string(KERFO_SHARED_GCODE_DIR) + "/others/ugs-rotation.ngc";
    ASSERT_EQ(tarskLoadJob(job.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(Open(""));
    ASSERT_TRUE(dlg_->Job()->m_bJobValid);
    ASSERT_NE(Turned(), nullptr);
    // Half a million positions at the timer's pace: a generous limit.
    ASSERT_NO_FATAL_FAILURE(PlayToEnd(20 * kPatienceMs));
    EXPECT_GT(Turned()->RemovedVolume(), 0.0);
    // Its thousands of passes would cover the stock: the path is hidden.
    Box(IDC_HIDE_PATH)->SetValue(true);
    Click(Box(IDC_HIDE_PATH), wxEVT_CHECKBOX);
    dlg_->m_pDisplay->SetViewPreset(0);
    const Frame f = Capture();
    f.Save("rotary-ugs.png");
    EXPECT_GT(LitCount(f), f.w * f.h / 30);
}
