// The Tool Crib's decisions without a window: the form of a new tool and of
// a crib tool, Apply's replace and add, Delete, import and export, the
// selection while closing, saving (and the host-log line when it fails), and
// the preview's framing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

#include "display/crib/ToolCribModel.h"
#include "display/crib/ToolPreview.h"
#include "tests/crib/CribTestSupport.h"
#include "tools/ToolDatabase.h"
#include "tools/ToolTable.h"

namespace {

// A support folder holding a database of three tools, and a model over it.
struct Fixture {
    // Each fixture gets its own temporary folder, and the database path is built inside it.
    TempDir dir;
    std::string path = dir / "Tools.dat";
    std::vector<CToolClass> crib;
    std::vector<std::string> log;
    // The model is declared last, so `dir`, `path`, `crib` and `log` already exist when it is
    // built. The crib is filled only afterwards, in the body, and the tests see the model's
    // changes in `crib`, so the model works on this very vector. Each host-log line the model
    // writes lands in `log`.
    CToolCribModel model{path, crib, [this](const std::string& line) { log.push_back(line); }};
    Fixture() {
        crib = {CribTool(L"Flat6", 0, true, 6, 1), CribTool(L"Ball10", 1, true, 10, 2),
                CribTool(L"V90", 2, false, 0.5, 3)};
        // The file starts with the same three tools as the crib, so disk and memory can be
        // compared index by index.
        EXPECT_TRUE(saveToolDatabase(path, crib));
    }
    // Reads the file back into a fresh vector each time, so checks see what was written rather
    // than the in-memory crib.
    std::vector<CToolClass> OnDisk() const {
        std::vector<CToolClass> disk;
        loadToolDatabase(path, disk);
        return disk;
    }
};

} // namespace

TEST(CribForm, NewToolInTheJobsUnits) {
    // Each unit system has its own defaults: 5 mm at a feed of 500 in mm per second, or 0.25 inch
    // with a plunge of 30 in inches per minute.
    const ToolForm mm = NewToolForm(true);
    EXPECT_TRUE(mm.metric);
    EXPECT_EQ(mm.diameter, 5.0);
    EXPECT_EQ(mm.feedRate, 500);
    EXPECT_EQ(mm.feedType, kFeedMmPerSec);
    EXPECT_EQ(mm.stepoverPercent, 50);
    EXPECT_EQ(mm.name, L"UnNamed");
    const ToolForm in = NewToolForm(false);
    EXPECT_FALSE(in.metric);
    EXPECT_EQ(in.diameter, 0.25);
    EXPECT_EQ(in.fluteLength, 0.5);
    EXPECT_EQ(in.plungeRate, 30);
    EXPECT_EQ(in.feedType, kFeedInPerMin);
}

TEST(CribForm, ShowsAToolAndItsStepoverPercent) {
    CToolClass t = CribTool(L"T1", 0, true, 6);
    t.stepover = 2.4;
    t.favorite = true;
    t.feedType = kFeedMmPerMin;
    // The stepover is shown as a percentage of the diameter: 2.4 on 6 is 40 percent, 10 on 5 is
    // 200 percent, and 50 percent of 5 is 2.5. `StepoverText` always prints three decimals.
    const ToolForm f = FormFromTool(t);
    EXPECT_DOUBLE_EQ(f.stepoverPercent, 40);
    EXPECT_TRUE(f.included);
    EXPECT_EQ(f.feedType, kFeedMmPerMin);
    EXPECT_EQ(StepoverText(StepoverToPercent(10, 5)), "200.000");
    EXPECT_EQ(StepoverText(PercentToStepover(50, 5)), "2.500");
    EXPECT_STREQ(UnitLabel(true), "mms");
    EXPECT_STREQ(UnitLabel(false), "inches");
}

TEST(CribForm, AHugeStepoverIsShownWhole) {
    // A diameter typed as 1e300 gives a stepover of 300 digits before the point.
    const double stepover = PercentToStepover(50, 2e300);
    const std::string text = StepoverText(stepover);
    ASSERT_GT(text.size(), 300u);
    EXPECT_EQ(text.substr(text.size() - 4), ".000");
    EXPECT_DOUBLE_EQ(std::strtod(text.c_str(), nullptr), stepover);
}

TEST(CribForm, ApplyNormalisesWhatTheOperatorSees) {
    ToolForm f = NewToolForm(true);
    f.toolType = kToolBallMill;
    f.diameter = 10;
    f.bottomRad = 7;
    f.name = L"Ball-fine";
    // `ToolFromForm` normalises the form it is given. A radius of 7 on a ball mill of diameter 10
    // becomes 5, half the diameter, with no flat, in both the form and the tool. The stored name
    // is cut before the dash ("Ball"), while the form keeps what was typed.
    const CToolClass t = ToolFromForm(f);
    EXPECT_EQ(f.bottomRad, 5);
    EXPECT_EQ(f.bottomFlat, 0);
    EXPECT_EQ(t.bottomRad, 5);
    EXPECT_EQ(t.name, L"Ball");
    EXPECT_EQ(f.name, L"Ball-fine");
}

// A V-bit whose stored flute length is not the one its angle gives (as the
// tool tables write it, to three decimals): Apply without an edit keeps it.
TEST(CribForm, ADerivedValueIsWorkedOutAgainOnlyWhenItsInputsWereEdited) {
    CToolClass v = CribTool(L"V60", kToolVBit, true, 6);
    v.taper = 30;
    // The V-bit's taper of 30 gives a flute length of 3 / tan 30°, which is 5.196152…; the stored
    // 5.196 differs from it.
    v.fluteLength = 5.196; // the angle gives 5.196152422706632
    CToolClass flat = CribTool(L"Flat6", kToolEndMill, true, 6);
    // Slightly off the 6 that a flat end mill of diameter 6 with no radius would give.
    flat.bottomFlat = 6.0000000001;
    // A row: the tool shown, an edit made to its form, and the flute length, bottom flat and taper
    // the applied tool must carry.
    struct Case {
        const char* what;
        CToolClass tool;
        void (*edit)(ToolForm&);
        double flute, bottomFlat, taper;
    } cases[] = {
        {"unedited V-bit", v, [](ToolForm&) {}, 5.196, 0, 30},
        {"V-bit, feed edited", v, [](ToolForm& f) { f.feedRate = 999; }, 5.196, 0, 30},
        {"V-bit, angle edited", v, [](ToolForm& f) { f.taper = 45; }, 3.0000000000000004, 0, 45},
        {"V-bit, diameter edited", v, [](ToolForm& f) { f.diameter = 12; }, 10.392304845413264, 0,
         30},
        {"V-bit, flute typed", v, [](ToolForm& f) { f.fluteLength = 4; }, 4, 0, 30},
        {"V-bit, angle out of range", v, [](ToolForm& f) { f.taper = 85; }, 5.196, 0, 0},
        {"unedited end mill", flat, [](ToolForm&) {}, 18, 6.0000000001, 0},
        {"end mill, radius edited", flat, [](ToolForm& f) { f.bottomRad = 1; }, 18, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `ToolFromForm` gets the form as first shown, so it can tell which inputs were edited.
        // Only an edited angle or diameter reworks the flute: a taper of 45 gives 3 / tan 45°, and
        // a diameter of 12 gives 6 / tan 30°. An out-of-range taper of 85 becomes 0 and leaves the
        // flute alone. A radius of 1 on the end mill gives a flat of 6 − 2 = 4.
        const ToolForm shown = FormFromTool(c.tool);
        ToolForm f = shown;
        c.edit(f);
        const CToolClass t = ToolFromForm(f, shown);
        EXPECT_DOUBLE_EQ(t.fluteLength, c.flute);
        EXPECT_DOUBLE_EQ(t.bottomFlat, c.bottomFlat);
        EXPECT_DOUBLE_EQ(t.taper, c.taper);
        EXPECT_DOUBLE_EQ(f.fluteLength, c.flute); // the operator sees what is saved
    }
}

// `FieldText` rounds to the field's decimals and then trims. -0.00001 at three decimals shows "0",
// not "-0". 1e300 comes out in exponent form, and NaN as "nan".
TEST(CribForm, AFieldShowsItsValueRoundedToItsDecimals) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {5.196152422706632, 3, "5.196"},
        {4.166666666666667, 2, "4.17"},
        {6.000000000000001, 4, "6"},
        {0.21650635094610968, 4, "0.2165"},
        {2.5, 3, "2.5"},
        {100, 2, "100"},
        {18000, 0, "18000"},
        {0.00001, 3, "0"},
        {-0.00001, 3, "0"},
        {-1.26, 1, "-1.3"},
        {1e300, 4, "1e+300"},
        {std::nan(""), 2, "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldText(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

// The tool the simulator uses followed through the crib's deletions.
TEST(CribModel, TheToolInUseIsFollowedThroughDeletions) {
    Fixture fx;
    // Marks tool 1 as the one in use. A later delete leaves its index alone, an earlier delete
    // moves it up one, and deleting it sets the index to -1 and raises `inUseDeleted`.
    fx.model.StartForm(1, true);
    EXPECT_EQ(fx.model.inUseIndex, 1);
    EXPECT_TRUE(fx.model.Delete(2)); // after it: no move
    EXPECT_EQ(fx.model.inUseIndex, 1);
    EXPECT_TRUE(fx.model.Delete(0)); // before it: one up
    EXPECT_EQ(fx.model.inUseIndex, 0);
    EXPECT_FALSE(fx.model.inUseDeleted);
    EXPECT_TRUE(fx.model.Delete(0)); // itself
    EXPECT_EQ(fx.model.inUseIndex, -1);
    EXPECT_TRUE(fx.model.inUseDeleted);
}

TEST(CribModel, ApplyNewNameAsksThenAddsUnderTheNameBeforeTheDash) {
    Fixture fx;
    ToolForm f = FormFromTool(fx.crib[0]);
    f.name = L"Drill-6";
    // A name not in the crib only proposes an add. The crib keeps three tools while `current`
    // already holds the name cut at the dash; `AddCurrent` appends it at index 3 and saves.
    EXPECT_EQ(fx.model.Apply(f), CToolCribModel::ApplyResult::AskToAdd);
    // Nothing is stored until the operator says yes.
    EXPECT_EQ(fx.crib.size(), 3u);
    EXPECT_EQ(fx.model.current.name, L"Drill");
    const int index = fx.model.AddCurrent();
    EXPECT_EQ(index, 3);
    ASSERT_EQ(fx.OnDisk().size(), 4u);
    EXPECT_EQ(fx.OnDisk()[3].name, L"Drill");
    EXPECT_EQ(fx.model.FindByName(L"Drill"), 3);
}

TEST(CribModel, ApplyUnderAnExistingNameReplacesInPlace) {
    Fixture fx;
    ToolForm f = FormFromTool(fx.crib[1]);
    f.feedRate = 1234;
    // A name already in the crib replaces that tool in place and saves, so the disk shows the new
    // feed at the same index.
    EXPECT_EQ(fx.model.Apply(f), CToolCribModel::ApplyResult::Replaced);
    ASSERT_EQ(fx.crib.size(), 3u);
    EXPECT_EQ(fx.crib[1].feedRate, 1234);
    EXPECT_EQ(fx.OnDisk()[1].feedRate, 1234);
    // Renamed: a new tool is proposed, the old one stays.
    f.name = L"Ball10b";
    EXPECT_EQ(fx.model.Apply(f), CToolCribModel::ApplyResult::AskToAdd);
    EXPECT_EQ(fx.crib[1].name, L"Ball10");
}

TEST(CribModel, DeleteRemovesAToolAndRefusesFolders) {
    Fixture fx;
    // The folder value and -1 are refused without touching the crib. A real delete shifts later
    // tools up and saves.
    EXPECT_FALSE(fx.model.Delete(kCribFolderData));
    EXPECT_FALSE(fx.model.Delete(-1));
    EXPECT_EQ(fx.crib.size(), 3u);
    EXPECT_TRUE(fx.model.Delete(0));
    ASSERT_EQ(fx.crib.size(), 2u);
    EXPECT_EQ(fx.crib[0].name, L"Ball10");
    EXPECT_EQ(fx.OnDisk().size(), 2u);
}

TEST(CribModel, AfterDeleteNoToolIsCurrent) {
    Fixture fx;
    EXPECT_TRUE(fx.model.Select(2));
    // A delete clears the current selection rather than shifting it.
    EXPECT_TRUE(fx.model.Delete(0));
    // Index 2 is gone and index 1 is now V90: neither is what was picked.
    EXPECT_EQ(fx.model.currentIndex, -1);
    EXPECT_TRUE(fx.model.Select(1));
    EXPECT_EQ(fx.model.currentIndex, 1);
}

TEST(CribForm, ADiameterIsWhollyANumberAboveZero) {
    // The whole text, blanks aside, must be one finite number above zero; exponent form is
    // accepted.
    for (const wchar_t* good : {L"5", L"0.25", L" 6.35 ", L"1e-05"})
        EXPECT_TRUE(IsPositiveNumber(good)) << good;
    for (const wchar_t* bad :
         {L"", L" ", L"0", L"0.000", L".", L"-3", L"0.25VBit 60deg", L"inf", L"nan", L"5 6"})
        EXPECT_FALSE(IsPositiveNumber(bad)) << bad;
}

TEST(CribModel, SelectionWhileClosingKeepsTheIndex) {
    Fixture fx;
    EXPECT_FALSE(fx.model.Select(kCribFolderData));
    EXPECT_TRUE(fx.model.Select(2));
    EXPECT_EQ(fx.model.currentIndex, 2);
    // While closing, `Select` still reports success but keeps the index and the tool it had.
    fx.model.closing = true;
    EXPECT_TRUE(fx.model.Select(0));
    EXPECT_EQ(fx.model.currentIndex, 2);
    EXPECT_EQ(fx.model.current.name, L"Flat6");
}

TEST(CribModel, StartFormIsTheSimulatorsToolOrANewOne) {
    Fixture fx;
    // With `true`, the given crib tool fills the form and becomes current. With index 7, past the
    // three tools, and `false`, the form is a new one with the inch defaults and nothing is
    // current.
    EXPECT_EQ(fx.model.StartForm(1, true).name, L"Ball10");
    EXPECT_EQ(fx.model.currentIndex, 1);
    Fixture fy;
    EXPECT_EQ(fy.model.StartForm(7, false).diameter, 0.25);
    EXPECT_EQ(fy.model.currentIndex, -1);
}

TEST(CribModel, FailedSaveKeepsTheFileAndTellsTheHostLog) {
    Fixture fx;
    const std::string before = readFile(fx.path);
    std::vector<CToolClass> crib = fx.crib;
    std::vector<std::string> log;
    // A model whose database lies in a folder that does not exist: its save fails, `SaveError`
    // names the folder, the crib keeps all four tools, and exactly one log line names the path.
    CToolCribModel lost(fx.dir / "missing/Tools.dat", crib,
                        [&](const std::string& line) { log.push_back(line); });
    crib.push_back(CribTool(L"New", 0, true, 3));
    EXPECT_FALSE(lost.Save());
    EXPECT_NE(lost.SaveError().find("missing"), std::string::npos) << lost.SaveError();
    EXPECT_EQ(crib.size(), 4u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("missing/Tools.dat"), std::string::npos);

    // A write-protected database is left exactly as it was.
    ::chmod(fx.dir.path().c_str(), 0500);
    fx.crib.push_back(CribTool(L"New", 0, true, 3));
    const bool saved = fx.model.Save();
    ::chmod(fx.dir.path().c_str(), 0700);
    // A root user writes through directory permissions, so the refusal is checked only for other
    // users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(readFile(fx.path), before);
        EXPECT_EQ(fx.log.size(), 1u);
    }
}

TEST(CribModel, ExportThenImportDoublesTheCrib) {
    Fixture fx;
    const std::string table = fx.dir / "mytools.txt";
    // The exported table's three tools are appended after the crib's own three and saved, with
    // nothing logged.
    EXPECT_TRUE(fx.model.Export(table));
    EXPECT_TRUE(fx.model.Import(table));
    ASSERT_EQ(fx.crib.size(), 6u);
    EXPECT_EQ(fx.crib[3].name, L"Flat6");
    EXPECT_EQ(fx.OnDisk().size(), 6u);
    EXPECT_TRUE(fx.log.empty());
}

TEST(CribModel, ImportOfAMissingFileStillSavesAndSaysSo) {
    Fixture fx;
    fx.crib[0].plungeRate = 0; // the save's own reload brings the feed in
    // A missing table fails the import but still saves. The reload after saving sets the zero
    // plunge rate to the feed rate, and one line is logged. A failed export logs a second line.
    EXPECT_FALSE(fx.model.Import(fx.dir / "nope.txt"));
    EXPECT_EQ(fx.crib.size(), 3u);
    EXPECT_EQ(fx.crib[0].plungeRate, fx.crib[0].feedRate);
    ASSERT_EQ(fx.log.size(), 1u);
    EXPECT_FALSE(fx.model.Export(fx.dir / "no/dir/mytools.txt"));
    EXPECT_EQ(fx.log.size(), 2u);
}

TEST(CribModel, LoadOfAMissingFileKeepsTheCrib) {
    std::vector<CToolClass> crib{CribTool(L"Kept", 0, true, 1)};
    // A database that cannot be read leaves the crib untouched.
    CToolCribModel m("/nonexistent/Tools.dat", crib);
    m.Load();
    ASSERT_EQ(crib.size(), 1u);
    EXPECT_EQ(crib[0].name, L"Kept");
}

TEST(CribTreeFolders, ByUnitAndKind) {
    // Folders are picked by tool kind together with the unit flag; kinds 7 and -1 get no folder
    // (-1).
    EXPECT_EQ(FolderOf(CribTool(L"a", 0, true, 1)).folder, 0);
    EXPECT_TRUE(FolderOf(CribTool(L"a", 0, true, 1)).metric);
    EXPECT_EQ(FolderOf(CribTool(L"a", 2, false, 1)).folder, 2);
    EXPECT_EQ(FolderOf(CribTool(L"a", 7, false, 1)).folder, -1);
    EXPECT_EQ(FolderOf(CribTool(L"a", -1, true, 1)).folder, -1);
}

TEST(PreviewFraming, AspectAndBounds) {
    // A wider-than-tall view scales x by height over width (0.5) and leaves y at 1; a taller view
    // scales y instead, so 100 by 400 gives 0.25.
    EXPECT_EQ(AspectFor(100, 100).ax, 1);
    EXPECT_EQ(AspectFor(200, 100).ax, 0.5);
    EXPECT_EQ(AspectFor(200, 100).ay, 1);
    EXPECT_EQ(AspectFor(100, 400).ay, 0.25);

    C3dObject obj;
    obj.vertices = {GLPoint(-1, -2, 0), GLPoint(3, 1, 10)};
    GLBox b = PreviewBounds(obj);
    EXPECT_EQ(b.min.x(), -1);
    EXPECT_EQ(b.max.z(), 10);
    // Everything above 999 keeps 999 as its minimum.
    obj.vertices = {GLPoint(1500, 0, 0), GLPoint(2000, 0, 0)};
    b = PreviewBounds(obj);
    EXPECT_EQ(b.min.x(), 999);
    EXPECT_EQ(b.max.x(), 2000);

    GLBox box;
    box.min = GLPoint(-2, -2, 0);
    box.max = GLPoint(2, 2, 10);
    // With an x aspect of 0.5, the 4-unit-wide box is framed from -10 to 10, and vertically from
    // -2 to 10, at a scale of 0.8.
    const PreviewFraming wide = FramingFor(box, AspectFor(200, 100));
    EXPECT_DOUBLE_EQ(wide.left, -10);
    EXPECT_DOUBLE_EQ(wide.right, 10);
    EXPECT_DOUBLE_EQ(wide.bottom, -2);
    EXPECT_DOUBLE_EQ(wide.top, 10);
    EXPECT_DOUBLE_EQ(wide.scale, 0.8);
}
