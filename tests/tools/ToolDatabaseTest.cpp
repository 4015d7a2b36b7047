// Tools.dat byte for byte, its damaged forms, and the safe save.
#include "TempDir.h"
#include "ToolArchive.h"
#include "ToolDatabase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <sstream>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// Little-endian bytes put together by hand, field by field, independently of
// the writer.
struct Bytes {
    // Accumulates the expected file, with each helper appending in file order.
    std::string s;
    Bytes& u8(unsigned v) {
        s += static_cast<char>(v);
        return *this;
    }
    Bytes& raw(const std::string& b) {
        s += b;
        return *this;
    }
    // The value goes through uint32_t so negative values keep their two's-complement bytes, for
    // example -1 gives four 0xFF bytes, lowest byte first.
    Bytes& i32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            u8((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& f64(double v) {
        uint64_t bits;
        // memcpy takes the double's bit pattern without aliasing it through another pointer type.
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            u8((bits >> (8 * i)) & 0xFF);
        return *this;
    }
    // One record with the given encoded name; the other fields are fixed
    // values so that each can be found at its place.
    Bytes& record(const std::string& encodedName, double plunge = 7, double feed = 4) {
        // Five doubles and a flag byte (41 bytes) come before the name. After it come five
        // doubles, three int32 values, a byte, eight zero int32 values and eight zero doubles.
        // That is 190 fixed bytes plus the name.
        f64(1).f64(2).f64(3).f64(feed).f64(5).u8(1).raw(encodedName);
        f64(6).f64(plunge).f64(8).f64(9).f64(10);
        i32(11).i32(2).i32(1).u8(1);
        for (int i = 0; i < 8; ++i)
            i32(0);
        for (int i = 0; i < 8; ++i)
            f64(0);
        return *this;
    }
};

// With record()'s defaults the fields line up value for value, so this tool and record(name)
// describe the same bytes.
CToolClass recordTool(const std::wstring& name) {
    CToolClass t;
    t.bottomFlat = 1;
    t.bottomRad = 2;
    t.diameter = 3;
    t.feedRate = 4;
    t.fluteLength = 5;
    t.metric = true;
    t.name = name;
    t.perPass = 6;
    t.plungeRate = 7;
    t.spindleRpm = 8;
    t.stepover = 9;
    t.taper = 10;
    t.tNumber = 11;
    t.toolType = 2;
    t.feedType = 1;
    t.favorite = true;
    return t;
}

std::string bytesOf(const std::vector<CToolClass>& crib) {
    std::ostringstream out;
    writeToolDatabase(out, crib);
    return out.str();
}

ToolFileResult readBytes(const std::string& bytes, std::vector<CToolClass>& crib) {
    std::istringstream in(bytes);
    return readToolDatabase(in, crib);
}

// The writer's form of L"abc": a four-byte prefix plus two bytes per character, 10 bytes in all.
// kEmpty is the same prefix with no characters.
const std::string kAbc("\xFF\xFE\xFF\x03"
                       "a\0b\0c\0",
                       10);
const std::string kEmpty("\xFF\xFE\xFF\x00", 4);

TEST(ToolDatabase, TwoToolsByteForByte) {
    const std::vector<CToolClass> crib = {recordTool(L"abc"), recordTool(L"")};
    const std::string bytes = bytesOf(crib);
    // 398 = 4 for the count + (190+10) for "abc" + (190+4) for the empty name.
    EXPECT_EQ(bytes.size(), 398u);
    EXPECT_EQ(bytes, Bytes().i32(2).record(kAbc).record(kEmpty).s);

    std::vector<CToolClass> back;
    // Reading back must give records equal to what was written.
    EXPECT_EQ(readBytes(bytes, back), ToolFileResult::Loaded);
    EXPECT_EQ(back, crib);
}

TEST(ToolDatabase, LongNameCountPrefixes) {
    struct {
        size_t length;
        std::string prefix;
    } cases[] = {
        {254, std::string("\xFF\xFE\xFF\xFE", 4)},
        {255, std::string("\xFF\xFE\xFF\xFF\xFF\x00", 6)},
        {300, std::string("\xFF\xFE\xFF\xFF\x2C\x01", 6)},
        {0xFFFD, std::string("\xFF\xFE\xFF\xFF\xFD\xFF", 6)},
        {0xFFFE, std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFE\xFF\x00\x00", 10)},
        {70000, std::string("\xFF\xFE\xFF\xFF\xFF\xFF\x70\x11\x01\x00", 10)},
    };
    for (const auto& c : cases) {
        std::wstring name(c.length, L'x');
        name[c.length - 1] = L'Z';
        const std::string bytes = bytesOf({recordTool(name)});
        // The name starts at 4+41: after the tool count, the first five doubles and the flag byte.
        // The final 'Z' shows any wrong count or cut-off.
        EXPECT_EQ(bytes.substr(4 + 41, c.prefix.size()), c.prefix) << c.length;
        // The prefix grows with length: 4 bytes up to 254 characters, 6 from 255 to 0xFFFD, and 10
        // from 0xFFFE on.
        EXPECT_EQ(bytes.size(), 4 + 190 + c.prefix.size() + 2 * c.length);
        std::vector<CToolClass> back;
        EXPECT_EQ(readBytes(bytes, back), ToolFileResult::Loaded);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].name, name) << c.length;
    }
}

// The reader must also accept encodings the writer never produces. Single-byte text and UTF-8 give
// the same name.
TEST(ToolDatabase, UntaggedEightBitNames) {
    struct {
        std::string encoded;
        std::wstring name;
    } cases[] = {
        {std::string("\x05"
                     "Cutty",
                     6),
         L"Cutty"},
        {std::string("\x05"
                     "Fr\xE4se",
                     6),
         L"Fr\u00E4se"}, // single-byte text
        {std::string("\x06"
                     "Fr\xC3\xA4se",
                     7),
         L"Fr\u00E4se"}, // UTF-8
        {std::string("\xFF\x03\x00"
                     "abc",
                     6),
         L"abc"}, // 16-bit count
        {std::string("\xFF\xFF\xFF\x02\x00\x00\x00"
                     "ab",
                     9),
         L"ab"}, // 32-bit count
        {std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01\0\0\0\0\0\0\0"
                     "q",
                     16),
         L"q"}, // 64-bit
        {std::string("\xFF\xFE\xFF\xFF\x01\x00"
                     "a\0",
                     8),
         L"a"}, // tagged, 16-bit count
    };
    for (const auto& c : cases) {
        std::vector<CToolClass> back;
        EXPECT_EQ(readBytes(Bytes().i32(1).record(c.encoded).s, back), ToolFileResult::Loaded);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].name, c.name);
        // tNumber lands at 11 only if the reader consumed exactly the encoded name.
        EXPECT_EQ(back[0].tNumber, 11) << "the fields after the name are in place";
    }
}

TEST(ToolDatabase, NamesOutsideTheBasicPlaneWriteBackUnchanged) {
    // U+1F6E0 as a surrogate pair, and a lone surrogate that only a damaged
    // file holds: both read and write back to the very same bytes.
    const std::string pair("\xFF\xFE\xFF\x03"
                           "a\0"
                           "\x3D\xD8\xE0\xDE",
                           10);
    const std::string lone("\xFF\xFE\xFF\x02"
                           "\x3D\xD8"
                           "b\0",
                           8);
    const std::string file = Bytes().i32(2).record(pair).record(lone).s;
    std::vector<CToolClass> back;
    ASSERT_EQ(readBytes(file, back), ToolFileResult::Loaded);
    // The pair arrives as one wchar_t above 0xFFFF, so this relies on a wide wchar_t.
    EXPECT_EQ(back[0].name, std::wstring(L"a") + static_cast<wchar_t>(0x1F6E0));
    // The lone surrogate also survives, so both records write back to the same bytes.
    EXPECT_EQ(bytesOf(back), file);
}

TEST(ToolDatabase, TruncatedFileKeepsItsCompleteRecords) {
    const std::vector<CToolClass> crib = {recordTool(L"one"), recordTool(L"two"),
                                          recordTool(L"six")};
    const std::string full = bytesOf(crib);
    // Each three-letter name takes 4+2*3=10 bytes, so each record is 200.
    const size_t recordSize = 190 + 10;
    for (size_t len = 0; len <= full.size(); ++len) {
        // The stale entry checks that the reader empties the crib before reading.
        std::vector<CToolClass> back = {recordTool(L"stale")};
        const ToolFileResult r = readBytes(full.substr(0, len), back);
        // For example, a file cut at 250 bytes holds (250-4)/200 = 1 complete record. Every
        // shorter record count is Incomplete, and only all three is Loaded.
        const size_t complete = len < 4 ? 0 : (len - 4) / recordSize;
        ASSERT_EQ(back.size(), complete) << len;
        EXPECT_EQ(r, complete == 3 ? ToolFileResult::Loaded : ToolFileResult::Incomplete) << len;
        for (size_t i = 0; i < complete; ++i)
            EXPECT_EQ(back[i], crib[i]);
    }
}

TEST(ToolDatabase, CountOfThreeEndingInsideRecordTwo) {
    std::string file = Bytes().i32(3).record(kAbc).record(kAbc).s;
    // Cutting 50 bytes off the second record leaves one complete record of the three announced.
    file.resize(file.size() - 50);
    std::vector<CToolClass> back;
    EXPECT_EQ(readBytes(file, back), ToolFileResult::Incomplete);
    EXPECT_EQ(back.size(), 1u);
}

TEST(ToolDatabase, CountsLargerThanTheFileCanHold) {
    struct {
        const char* what;
        std::string file;
        size_t tools;
    } cases[] = {
        {"tool count 2^31-1", Bytes().i32(0x7FFFFFFF).record(kAbc).s, 1},
        {"8-bit name of 254 in a short file",
         Bytes()
             .i32(2)
             .record(kAbc)
             .raw("\xFE"
                  "ab")
             .s,
         1},
        {"16-bit name count", Bytes().i32(2).record(kAbc).raw("\xFF\xFE\xFF\xFF\xFD\xFF").s, 1},
        {"32-bit name count",
         Bytes().i32(2).record(kAbc).raw("\xFF\xFE\xFF\xFF\xFF\xFF\xF0\xFF\xFF\xFF").s, 1},
        {"64-bit name count",
         Bytes()
             .i32(2)
             .record(kAbc)
             .raw(std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                              "\x00\x00\x00\x00\x00\x00\x00\x40",
                              18))
             .s,
         1},
        {"64-bit count of all ones",
         Bytes().i32(1).raw(std::string(41, '\0')).raw(std::string(18, '\xFF')).s, 0},
    };
    // Each count claims more than the file holds. The reader must report Incomplete and keep the
    // records before it. The last case has no complete record, so nothing is kept.
    for (const auto& c : cases) {
        std::vector<CToolClass> back;
        EXPECT_EQ(readBytes(c.file, back), ToolFileResult::Incomplete) << c.what;
        EXPECT_EQ(back.size(), c.tools) << c.what;
    }
}

TEST(ToolDatabase, NegativeCountReadsNoTools) {
    std::vector<CToolClass> back = {recordTool(L"stale")};
    // A negative count still clears the crib, including its stale entry.
    EXPECT_EQ(readBytes(Bytes().i32(-1).record(kAbc).s, back), ToolFileResult::Incomplete);
    EXPECT_TRUE(back.empty());
}

TEST(ToolDatabase, ZeroPlungeReadsAsTheFeed) {
    std::vector<CToolClass> back;
    // Both 0.0 and -0.0 compare equal to zero, so each plunge takes its record's feed: 600 and 50.
    readBytes(Bytes().i32(2).record(kAbc, 0.0, 600).record(kAbc, -0.0, 50).s, back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].plungeRate, 600);
    EXPECT_EQ(back[1].plungeRate, 50);
}

TEST(ToolDatabase, AnyNonZeroByteIsTrue) {
    std::string file = Bytes().i32(1).record(kAbc).s;
    // Offset 4+40 is the flag byte after the first five doubles.
    file[4 + 40] = '\x07';                    // metric
    // Favorite follows the flag, the 10-byte kAbc name, five doubles and three int32 values.
    file[4 + 40 + 1 + 10 + 40 + 12] = '\x80'; // favorite
    std::vector<CToolClass> back;
    readBytes(file, back);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].metric);
    EXPECT_TRUE(back[0].favorite);
}

TEST(ToolDatabase, GarbageNeverCrashes) {
    // The fixed seed makes the garbage repeat from run to run. About a quarter of the bytes are
    // 0xFF, which sends the reader into its longer name counts.
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::string bytes(rng() % 600, '\0');
        for (char& c : bytes)
            c = static_cast<char>(rng() % 4 == 0 ? 0xFF : rng());
        std::vector<CToolClass> back;
        readBytes(bytes, back);
        // Each record needs its 190 fixed bytes plus at least one byte for the name count, so no
        // more records than that can fit.
        EXPECT_LE(back.size(), bytes.size() / 191);
    }
}

TEST(ToolDatabaseFile, LoadOfAMissingFileKeepsTheCrib) {
    TempDir dir;
    std::vector<CToolClass> crib = {recordTool(L"kept")};
    // A missing file and a folder both give NotOpened and leave the crib untouched.
    EXPECT_EQ(loadToolDatabase(dir / "Tools.dat", crib), ToolFileResult::NotOpened);
    EXPECT_EQ(loadToolDatabase(dir.path(), crib), ToolFileResult::NotOpened);
    ASSERT_EQ(crib.size(), 1u);
    EXPECT_EQ(crib[0].name, L"kept");
}

TEST(ToolDatabaseFile, SaveWritesAndReloads) {
    TempDir dir;
    const std::string path = dir / "Tools.dat";
    CToolClass a = recordTool(L"abc");
    a.plungeRate = 0;
    a.feedRate = 600;
    std::vector<CToolClass> crib = {a, recordTool(L"")};
    std::string error;
    // After a successful save, the crib is reloaded from the file.
    ASSERT_TRUE(saveToolDatabase(path, crib, &error)) << error;
    // The file holds what the crib held; the reload then reads plunge 0 as
    // the feed, in memory.
    a.plungeRate = 0;
    EXPECT_EQ(readFile(path), bytesOf({a, recordTool(L"")}));
    // The file kept plunge 0, but the reload turned the in-memory plunge into the feed, 600.
    EXPECT_EQ(crib[0].plungeRate, 600);
    EXPECT_EQ(readFile(path).size(), 398u);
}

// Every name except "." and ".." is listed in readdir order. The callers expect a single entry, so
// order does not matter.
std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

TEST(ToolDatabaseFile, SaveReplacesTheFileAndLeavesNothingElse) {
    TempDir dir;
    const std::string path = dir / "Tools.dat";
    writeFile(path, "old contents");
    ::chmod(path.c_str(), 0640);
    std::vector<CToolClass> crib = {recordTool(L"new")};
    ASSERT_TRUE(saveToolDatabase(path, crib));
    EXPECT_EQ(readFile(path), bytesOf(crib));
    // Only the database remains, so no scratch file is left beside it.
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"Tools.dat"});
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The replaced file keeps its 0640 permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ToolDatabaseFile, SaveThroughASymbolicLinkKeepsTheLink) {
    TempDir dir;
    ::mkdir((dir / "real").c_str(), 0755);
    writeFile(dir / "real/Tools.dat", "old");
    ASSERT_EQ(::symlink("real/Tools.dat", (dir / "Tools.dat").c_str()), 0);
    std::vector<CToolClass> crib = {recordTool(L"linked")};
    // The save goes through the link to its target, and the link itself stays a link.
    ASSERT_TRUE(saveToolDatabase(dir / "Tools.dat", crib));
    struct stat st;
    ASSERT_EQ(::lstat((dir / "Tools.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(dir / "real/Tools.dat"), bytesOf(crib));
}

TEST(ToolDatabaseFile, SaveIntoAMissingFolderDoesNothing) {
    TempDir dir;
    const std::string path = dir / "KerfoSupport/Tools.dat";
    std::vector<CToolClass> crib = {recordTool(L"only in memory")};
    crib[0].plungeRate = 0;
    std::string error;
    // A missing folder is not created. The save fails and sets an error text.
    EXPECT_FALSE(saveToolDatabase(path, crib, &error));
    EXPECT_FALSE(error.empty());
    struct stat st;
    EXPECT_NE(::stat(path.c_str(), &st), 0);
    ASSERT_EQ(crib.size(), 1u);
    // A failed save leaves the crib as it was, so plunge stays 0.
    EXPECT_EQ(crib[0].plungeRate, 0) << "no reload after a failed save";
}

// A disk that fills up while the database is written: the process may write
// only a few bytes to any file. The old database must come through whole.
TEST(ToolDatabaseFile, FullDiskLeavesTheOldFileIntact) {
    TempDir dir;
    const std::string path = dir / "Tools.dat";
    std::vector<CToolClass> old = {recordTool(L"old")};
    ASSERT_TRUE(saveToolDatabase(path, old));
    const std::string before = readFile(path);

    // The size limit and the ignored signal must apply only to the child, so the save runs in a
    // forked process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, writing past the limit returns an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        // A 100-byte limit is less than even one 190-byte record, so the 20 records cannot fit.
        struct rlimit lim = {100, 100};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        std::vector<CToolClass> crib(20, recordTool(L"a name that takes some room"));
        std::string error;
        const bool saved = saveToolDatabase(path, crib, &error);
        ::_exit(!saved && !error.empty() && crib.size() == 20 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must report its failure";
    // The old bytes must be intact, with no partly written file left in the folder.
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"Tools.dat"});
}

// Runs the check in a child process, as an unprivileged user when the tests
// run as the superuser (permissions do not bind the superuser).
int inChildWithoutPrivileges(const std::function<bool()>& check) {
    const pid_t child = ::fork();
    // Returns -1 if fork fails or the child does not exit normally, 3 if dropping privileges
    // fails, and otherwise 0 or 1 from the check.
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ToolDatabaseFile, WriteProtectedFileOrFolderIsLeftAlone) {
    TempDir dir;
    const std::string path = dir / "Tools.dat";
    writeFile(path, "protected");
    // The folder is open to everyone, the file writable by nobody but its
    // owner: a rename would replace it, the save must not.
    ::chmod(dir.path().c_str(), 0777);
    ::chmod(path.c_str(), 0444);
    auto saveFails = [&] {
        std::vector<CToolClass> crib = {recordTool(L"x")};
        return !saveToolDatabase(path, crib);
    };
    EXPECT_EQ(inChildWithoutPrivileges(saveFails), 0);
    EXPECT_EQ(readFile(path), "protected");

    // A writable file in a folder that is not.
    ::chmod(path.c_str(), 0666);
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_EQ(inChildWithoutPrivileges(saveFails), 0);
    EXPECT_EQ(readFile(path), "protected");
    ::chmod(dir.path().c_str(), 0700);
}

TEST(ToolDatabaseFile, SupportPaths) {
    // A path without a trailing slash gets one added. One that already ends in a slash gets no
    // second slash.
    EXPECT_EQ(toolDatabasePath("/opt/tarsk"), "/opt/tarsk/Plugins/KerfoSupport/Tools.dat");
    EXPECT_EQ(kerfoSupportDir("/opt/tarsk/"), "/opt/tarsk/Plugins/KerfoSupport/");
}

} // namespace
