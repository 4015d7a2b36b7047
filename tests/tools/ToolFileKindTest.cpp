// The tool file's kind from its first bytes, and either kind loaded into the
// crib alike (a plunge rate of 0 read as the feed rate in both).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "TempDir.h"
#include "tools/ToolDatabase.h"
#include "tools/ToolFileKind.h"
#include "tools/ToolTable.h"

namespace {

TEST(ToolFileKind, ToldByTheFirstBytes) {
    struct Case {
        std::string head;
        ToolFileKind kind;
    };
    const Case cases[] = {
        {"1, this is the number of objects , each having 4 lines.\r\n", ToolFileKind::Table},
        {"12\r\n------", ToolFileKind::Table},
        {" 3 \n", ToolFileKind::Table},
        {std::string("\x03\0\0\0", 4), ToolFileKind::Database},
        {std::string("\x31\0\0\0", 4), ToolFileKind::Database}, // 49 tools: '1' then zeros
        {"", ToolFileKind::Database},
        {"garbage", ToolFileKind::Database},
        {"123", ToolFileKind::Database}, // no end of line: not a count line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(toolFileKindOf(c.head), c.kind);
    }
}

TEST(ToolFileKind, BothKindsLoadTheSameCrib) {
    TempDir dir;
    std::vector<CToolClass> crib(2);
    crib[0].name = L"Ball 3mm";
    crib[0].tNumber = 3;
    crib[0].diameter = 3.0;
    crib[0].feedRate = 900.0;
    crib[0].plungeRate = 0.0; // read as the feed rate
    crib[1].name = L"End 6mm";
    crib[1].tNumber = 7;
    crib[1].diameter = 6.0;
    crib[1].feedRate = 600.0;
    crib[1].plungeRate = 150.0;
    {
        std::ofstream out(dir / "tools.dat", std::ios::binary);
        writeToolDatabase(out, crib);
    }
    // The table under a database's name: the content decides.
    ASSERT_TRUE(exportToolTable(dir / "table.dat", crib));

    std::vector<CToolClass> fromDb, fromTable;
    EXPECT_EQ(loadToolFile(dir / "tools.dat", fromDb), ToolFileLoad::Database);
    EXPECT_EQ(loadToolFile(dir / "table.dat", fromTable), ToolFileLoad::Table);
    ASSERT_EQ(fromDb.size(), 2u);
    ASSERT_EQ(fromTable.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(fromDb[i].name, fromTable[i].name);
        EXPECT_EQ(fromDb[i].tNumber, fromTable[i].tNumber);
        EXPECT_DOUBLE_EQ(fromDb[i].diameter, fromTable[i].diameter);
        EXPECT_DOUBLE_EQ(fromDb[i].plungeRate, fromTable[i].plungeRate);
    }
    EXPECT_DOUBLE_EQ(fromTable[0].plungeRate, 900.0);

    // Truncated, missing, a folder: told, the crib as the reader left it.
    {
        std::ofstream out(dir / "cut.dat", std::ios::binary);
        std::ostringstream whole;
        writeToolDatabase(whole, crib);
        out << whole.str().substr(0, whole.str().size() - 10);
    }
    std::vector<CToolClass> cut;
    EXPECT_EQ(loadToolFile(dir / "cut.dat", cut), ToolFileLoad::DamagedDatabase);
    EXPECT_EQ(cut.size(), 1u);
    std::vector<CToolClass> none;
    EXPECT_EQ(loadToolFile(dir / "absent.dat", none), ToolFileLoad::NotOpened);
    EXPECT_EQ(loadToolFile(dir.path(), none), ToolFileLoad::NotOpened);
    // A table's count line over garbage: read by position as the table
    // reader does: no more tools than the count, and no crash.
    {
        std::ofstream out(dir / "garbage.txt", std::ios::binary);
        out << "5, tools\r\n\x01\xff garbage\r\n,,,,\r\n";
    }
    std::vector<CToolClass> garbage;
    EXPECT_EQ(loadToolFile(dir / "garbage.txt", garbage), ToolFileLoad::Table);
    EXPECT_LE(garbage.size(), 5u);
    // An oversized table (sparse) is not read at all.
    {
        std::ofstream out(dir / "huge.txt", std::ios::binary);
        out << "1, tools\r\n";
    }
    ASSERT_EQ(::truncate((dir / "huge.txt").c_str(), static_cast<off_t>(kMaxToolTableBytes) + 1),
              0);
    std::vector<CToolClass> huge;
    EXPECT_EQ(loadToolFile(dir / "huge.txt", huge), ToolFileLoad::TableTooLarge);
    EXPECT_TRUE(huge.empty());
}

} // namespace
