// The text tool table: the exact text written, reading by position, the name
// rules and damaged tables.
#include "TempDir.h"
#include "ToolDatabase.h"
#include "ToolTable.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <random>

namespace {

// Follows the decimal tool count on the first line of an exported table; the tests put "1" or "0"
// in front to rebuild the whole line.
const std::string kCountLine =
    ", this is the number of objects , each having 4 lines. Edit carefully\r\n";
// Written once after the last tool; import reads by position and stops at the count, so these
// lines are read as a tool only when the count claims more tools than the table holds.
const std::string kLegend =
    " Edit any entry above carefully, do not add lines or remove them. \r\n"
    "name, diameter, length, bottomrad, bottomflat, feedate, perpass, plungerate, spindlerpm \r\n"
    " metric?, stepover, taper, TNumber, ToolType, FeedType, Favorite? \r\n";
// The five lines exported for t1(): a dashed separator, the name and eight numbers (diameter,
// bottom radius and bottom flat at four decimals, the rest at three), then metric, stepover,
// taper, TNumber, ToolType, FeedType and favorite, then two lines of zeros; the trailing labels
// are part of the exact text.
const std::string kT1 =
    "------------------------------\r\n"
    "T1,6.0000,20.000,0.0000,6.0000,800.000,2.000,300.000,18000.000, line1  \r\n"
    "1,2.400,0.000,3,0,1,0, line2 \r\n"
    " 0,0,0,0,0,0,0,0, line 3 \r\n"
    " 0,0,0,0,0,0,0,0, line 4 \r\n";

// The tool of kT1 field for field; since the text must match exactly, the export writes
// kToolEndMill as 0, kFeedMmPerMin as 1 and metric true as 1.
CToolClass t1() {
    CToolClass t;
    t.name = L"T1";
    t.metric = true;
    t.toolType = kToolEndMill;
    t.diameter = 6;
    t.fluteLength = 20;
    t.bottomRad = 0;
    t.bottomFlat = 6;
    t.feedRate = 800;
    t.feedType = kFeedMmPerMin;
    t.perPass = 2;
    t.plungeRate = 300;
    t.spindleRpm = 18000;
    t.stepover = 2.4;
    t.taper = 0;
    t.tNumber = 3;
    t.favorite = false;
    return t;
}

CToolClass named(const std::wstring& name) {
    CToolClass t = t1();
    t.name = name;
    return t;
}

// The crib is taken by value, so each call appends to its own copy and the caller's vector stays
// as it was.
std::vector<CToolClass> imported(const std::string& text, std::vector<CToolClass> crib = {}) {
    importToolTableText(text, crib);
    return crib;
}

TEST(ToolTableExport, TheT1Example) {
    EXPECT_EQ(toolTableText({t1()}), "1" + kCountLine + kT1 + kLegend);
}

TEST(ToolTableExport, EmptyCrib) {
    EXPECT_EQ(toolTableText({}), "0" + kCountLine + kLegend);
}

// Formats under a numeric locale with a decimal comma; the expected text still has dots, so the
// table's numbers do not depend on LC_NUMERIC.
TEST(ToolTableExport, RoundsLikePrintfWhateverTheLocale) {
    CToolClass t = t1();
    t.diameter = 0.123456;  // %.4f
    t.fluteLength = 1.0005; // %.3f: stored just below the half, rounds down
    t.perPass = 0.0625;     // %.3f: an exact half, rounds to even
    t.stepover = -1.5;
    t.taper = 1e20;
    t.tNumber = -7;
    t.toolType = 9;
    t.favorite = true;
    // setlocale with nullptr only queries; the name is copied because the returned pointer may be
    // overwritten by the next setlocale call.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // A decimal comma would break every number of the table.
    const bool haveComma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const std::string text = toolTableText({t});
    // Restored right after formatting and before any assertion, so a failing expectation cannot
    // leave the comma locale set for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(text.find("T1,0.1235,1.000,0.0000,6.0000,800.000,0.062,"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n1,-1.500,100000000000000000000.000,-7,9,1,1, line2 \r\n"),
              std::string::npos)
        << text;
    if (!haveComma)
        std::cout << "(no comma locale installed; read in the C locale only)\n";
    const auto back = imported(text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_DOUBLE_EQ(back[0].diameter, 0.1235);
}

TEST(ToolTableExport, WritesAFileAndFailsWhereItCannot) {
    TempDir dir;
    EXPECT_TRUE(exportToolTable(dir / "mytools.txt", {t1()}));
    EXPECT_EQ(readFile(dir / "mytools.txt"), "1" + kCountLine + kT1 + kLegend);
    EXPECT_FALSE(exportToolTable(dir / "missing/mytools.txt", {t1()}));
    EXPECT_FALSE(exportToolTable(dir.path(), {t1()}));
}

TEST(ToolTableImport, ReadsTheT1Example) {
    const auto back = imported("1" + kCountLine + kT1 + kLegend);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], t1());
}

// None of these names has a '-', so nothing is renamed and the three appended copies equal the
// originals; the return value counts the tools added.
TEST(ToolTableImport, ImportingAnExportDoublesTheCrib) {
    CToolClass ball = named(L"Ball");
    ball.toolType = kToolBallMill;
    ball.metric = false;
    ball.feedType = kFeedInPerMin;
    ball.diameter = 0.125;
    ball.bottomRad = 0.0625;
    ball.favorite = true;
    std::vector<CToolClass> crib = {t1(), ball, named(L"Drill 3")};
    const size_t added = importToolTableText(toolTableText(crib), crib);
    EXPECT_EQ(added, 3u);
    ASSERT_EQ(crib.size(), 6u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(crib[i + 3], crib[i]) << i;
}

// A name is renamed only when it holds a '-' after its first character: the text before the first
// '-' is counted as a substring of the names already in the crib, and when that count n is above
// zero every occurrence of the text becomes "text(n)". For "V-Bit 90" all three crib names contain
// "V", giving "V(3)-Bit 90"; "Drill" lacks "Mill", so "Mill-A" stays.
TEST(ToolTableImport, RenamesOnCollision) {
    struct {
        const wchar_t* incoming;
        std::vector<std::wstring> crib;
        const wchar_t* stored;
    } cases[] = {
        {L"Mill-A", {L"Mill", L"End Mill 6"}, L"Mill(2)-A"},
        {L"Mill-A", {L"Drill"}, L"Mill-A"},
        {L"Mill-A", {}, L"Mill-A"},
        {L"Mill", {L"Mill", L"Mill"}, L"Mill"},    // no '-': stays
        {L"-A", {L"-A", L"A"}, L"-A"},             // '-' first: stays
        {L"ab-ab-x", {L"xaby"}, L"ab(1)-ab(1)-x"}, // every occurrence
        {L"V-Bit 90", {L"V-Bit 60", L"VBit", L"Vee"}, L"V(3)-Bit 90"},
    };
    for (const auto& c : cases) {
        std::vector<CToolClass> crib;
        for (const auto& n : c.crib)
            crib.push_back(named(n));
        std::vector<CToolClass> one = {named(c.incoming)};
        const auto back = imported(toolTableText(one), crib);
        ASSERT_EQ(back.size(), c.crib.size() + 1);
        EXPECT_EQ(back.back().name, c.stored) << std::string(c.incoming, c.incoming + 2);
    }
}

// Tools appended earlier by the same import count too: when Mill-B is read, Mill-A is already in
// the crib, so the prefix count is 1.
TEST(ToolTableImport, ToolsOfTheSameTableCountForCollisions) {
    const auto back = imported(toolTableText({named(L"Mill-A"), named(L"Mill-B")}));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, L"Mill-A");
    EXPECT_EQ(back[1].name, L"Mill(1)-B");
}

// The second tool is read past the end of the text, so every field comes out zero, false or empty.
TEST(ToolTableImport, ACountOfTwoOverOneTool) {
    const auto back = imported("2" + kCountLine + kT1);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], t1());
    CToolClass empty = t1();
    empty.name = L"";
    empty.metric = false;
    empty.favorite = false;
    for (double* v :
         {&empty.diameter, &empty.fluteLength, &empty.bottomRad, &empty.bottomFlat, &empty.feedRate,
          &empty.perPass, &empty.plungeRate, &empty.spindleRpm, &empty.stepover, &empty.taper})
        *v = 0;
    empty.tNumber = empty.toolType = empty.feedType = 0;
    EXPECT_EQ(back[1], empty);
}

TEST(ToolTableImport, ACountOverTheLegendReadsTheLegendByPosition) {
    // Reading is by position: the legend's first line then stands where the
    // missing tool's first line would.
    const auto back = imported("2" + kCountLine + kT1 + kLegend);
    ASSERT_EQ(back.size(), 2u);
    // The legend's first line up to its first comma becomes the name, and the next field is text,
    // so the diameter reads as 0.
    EXPECT_EQ(back[1].name, L" Edit any entry above carefully");
    EXPECT_EQ(back[1].diameter, 0);
}

TEST(ToolTableImport, ASmallerCountLeavesTheRest) {
    const auto back = imported("1" + kCountLine + kT1 + kT1 + kLegend);
    EXPECT_EQ(back.size(), 1u);
}

// A line starting with a comma leaves an empty name field and the name is kept from before: "None"
// when no tool precedes it, "T1" when the T1 block does.
TEST(ToolTableImport, ANameStartingWithACommaKeepsTheNameBefore) {
    const std::string shifted = "------------------------------\r\n"
                                ",6.0000,20.000,0.0000,6.0000,800.000,2.000,300.000,18000.000\r\n"
                                "1,2.400,0.000,3,0,1,0, line2 \r\n"
                                " 0\r\n"
                                " 0\r\n";
    for (const auto& c : {std::make_pair(std::string(), std::wstring(L"None")),
                          std::make_pair(kT1, std::wstring(L"T1"))}) {
        const int count = c.first.empty() ? 1 : 2;
        const auto back = imported(std::to_string(count) + kCountLine + c.first + shifted);
        ASSERT_EQ(back.size(), static_cast<size_t>(count));
        const CToolClass& t = back.back();
        EXPECT_EQ(t.name, c.second);
        // The comma stays in the line: every number lands one field later.
        EXPECT_EQ(t.diameter, 0);
        EXPECT_EQ(t.fluteLength, 6);
        EXPECT_EQ(t.bottomRad, 20);
        EXPECT_EQ(t.spindleRpm, 300);
    }
}

// A line with no comma gives the same number to every field of that line: 12.5 lands in the
// diameter and the spindle speed alike, and the second line's 1 sets metric, TNumber and favorite
// at once.
TEST(ToolTableImport, ALineWithoutCommasReadsOneNumberEverywhere) {
    const auto back = imported("1\n--------\n 12.5\n1\n\n\n");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, L"");
    EXPECT_EQ(back[0].diameter, 12.5);
    EXPECT_EQ(back[0].spindleRpm, 12.5);
    EXPECT_TRUE(back[0].metric);
    EXPECT_EQ(back[0].tNumber, 1) << "and so does the second line";
    EXPECT_TRUE(back[0].favorite);
}

TEST(ToolTableImport, BareLineFeedsAndMalformedNumbers) {
    std::string text = "1" + kCountLine + kT1;
    // Drops the CR of each CRLF, one per pass, so the same table must read the same with bare line
    // feeds.
    for (size_t p; (p = text.find("\r\n")) != std::string::npos;)
        text.erase(p, 1);
    EXPECT_EQ(imported(text).at(0), t1());

    // Each field is parsed on its own: "abc" gives 0, "1e999" overflows to infinity, "0x10" reads
    // as hex 16, " 7junk" keeps its leading 7; on the second line the huge first value still sets
    // metric, and a TNumber below the int range is held at the lowest int.
    const auto bad = imported("1\nX,abc,1e999,-inf,0x10, 7junk\n99999999999999,x,y,-99999999999\n");
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].name, L"X");
    EXPECT_EQ(bad[0].diameter, 0);
    EXPECT_TRUE(std::isinf(bad[0].fluteLength));
    EXPECT_EQ(bad[0].bottomFlat, 16);
    EXPECT_EQ(bad[0].feedRate, 7);
    EXPECT_TRUE(bad[0].metric);
    EXPECT_EQ(bad[0].tNumber, -2147483647 - 1);
}

// Import keeps a plunge rate of 0; saveToolDatabase then changes the crib it is given, the 0
// becoming the feed rate, 800.
TEST(ToolTableImport, ZeroPlungeBecomesTheFeedAfterTheSave) {
    TempDir dir;
    CToolClass t = t1();
    t.plungeRate = 0;
    std::vector<CToolClass> crib;
    importToolTableText(toolTableText({t}), crib);
    ASSERT_EQ(crib.at(0).plungeRate, 0);
    ASSERT_TRUE(saveToolDatabase(dir / "Tools.dat", crib));
    EXPECT_EQ(crib.at(0).plungeRate, 800);
}

// The first name is valid UTF-8 and decodes to wide characters; the second holds a lone high byte
// that is not valid UTF-8 and is read as one single-byte character.
TEST(ToolTableImport, NamesInUtf8AndSingleByteText) {
    const auto back = imported("2\n" + std::string("Fr\xC3\xA4se \xE2\x8C\x80") + ",1\n\n\n\n" +
                               "Fr\xE4se,2\n\n\n\n");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, L"Fr\u00E4se \u2300");
    EXPECT_EQ(back[1].name, L"Fr\u00E4se");
    EXPECT_EQ(imported(toolTableText({back[0]})).at(0).name, back[0].name);
}

TEST(ToolTableImport, HugeAndNegativeCounts) {
    // A count no file could hold is cut to the lines the file has.
    const auto huge = imported("2000000000" + kCountLine + kT1);
    // The count is cut to the lines after the count line: kT1's five lines give five tools, the
    // first of them t1().
    EXPECT_EQ(huge.size(), 5u);
    EXPECT_EQ(huge[0], t1());
    EXPECT_TRUE(imported("-5" + kCountLine + kT1).empty());
    EXPECT_TRUE(imported("").empty());
    EXPECT_TRUE(imported("garbage\r\n").empty());
}

// Every prefix of a three-tool table, cut at each byte, must import without a crash and never
// above its count of 3.
TEST(ToolTableImport, TruncatedAndGarbageTablesNeverCrash) {
    const std::string full = toolTableText({t1(), named(L"Mill-A"), named(L"Mill-B")});
    for (size_t len = 0; len <= full.size(); ++len) {
        const auto back = imported(full.substr(0, len));
        EXPECT_LE(back.size(), 3u);
    }
    std::mt19937 rng(11);
    // Digits, separators, letters of exponents, hex and inf, plus two high bytes; sizeof - 1 below
    // leaves out the terminating NUL.
    const char alphabet[] = "0123456789,.-eE \r\n\t+xinfa\xC3\xFF";
    for (int round = 0; round < 300; ++round) {
        std::string text(rng() % 400, ' ');
        for (char& c : text)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        const auto back = imported(text);
        EXPECT_LE(back.size(), text.size() + 1);
    }
}

// importToolTable returns false for a missing file, a folder, a device and a file past
// kMaxToolTableBytes, the crib keeping its one tool; a readable table is then appended after it.
TEST(ToolTableFile, ImportAppendsOrReportsAMissingFile) {
    TempDir dir;
    std::vector<CToolClass> crib = {named(L"kept")};
    EXPECT_FALSE(importToolTable(dir / "absent.txt", crib));
    EXPECT_FALSE(importToolTable(dir.path(), crib));
    EXPECT_FALSE(importToolTable("/dev/zero", crib)) << "a device is never read whole";
    {
        // A sparse file of one byte over the limit costs no disk.
        std::ofstream big(dir / "huge.txt", std::ios::binary);
        big.seekp(static_cast<std::streamoff>(kMaxToolTableBytes));
        big.put('1');
    }
    EXPECT_FALSE(importToolTable(dir / "huge.txt", crib));
    EXPECT_EQ(crib.size(), 1u);
    writeFile(dir / "mytools.txt", "1" + kCountLine + kT1 + kLegend);
    EXPECT_TRUE(importToolTable(dir / "mytools.txt", crib));
    ASSERT_EQ(crib.size(), 2u);
    EXPECT_EQ(crib[1], t1());
}

} // namespace
