// The binding to the host core: where it looks for the core, what it answers
// when the core or one of its operations is missing, and what it passes on.
#include <gtest/gtest.h>

#include <unistd.h>

#include "PluginTestSupport.h"
#include "StubCore.h"
#include "plugin/HostCore.h"

namespace {

// What Place puts under the core's file name: nothing, a copy of a stub core, or a file that is
// not a library.
enum class Content { kNone, kCore, kGarbage };

// A host directory with a plug-in folder below it; the test runs inside the
// plug-in folder, as a host that starts its plug-ins from there would.
class HostCoreTest : public ::testing::Test {
protected:
    // The working directory is saved and later restored in TearDown, because each test runs from
    // inside host/Plugins.
    void SetUp() override {
        m_previous = CurrentDir();
        m_parent = m_root.MakeSubdir("host");
        m_here = m_root.MakeSubdir("host/Plugins");
        ASSERT_EQ(chdir(m_here.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(m_previous.c_str()), 0); }

    static void Place(Content content, const std::string& directory,
                      const char* stub = KERFO_STUB_CORE) {
        const std::string path = directory + "/Tarsk4Core.so";
        if (content == Content::kCore) {
            ASSERT_TRUE(CopyFile(stub, path));
        } else if (content == Content::kGarbage) {
            // A file with the core's name that dlopen cannot load, so the search must treat it as
            // if no core were there.
            ASSERT_TRUE(WriteFile(path, std::string(4096, '\x7f') + "not a library"));
        }
    }

    TempDir m_root;
    std::string m_previous, m_parent, m_here;
};

TEST_F(HostCoreTest, CoreFileNameCarriesThePlatformSuffix) {
    EXPECT_EQ(CHostCore::DefaultCoreFileName(), "Tarsk4Core.so");
}

struct SearchCase {
    const char* name;
    Content here;
    Content parent;
    bool bound;
    // When true, binding used the parent's copy and left the working directory there.
    bool endsInParent; // where the current directory is afterwards
};

TEST_F(HostCoreTest, LooksInTheCurrentDirectoryThenItsParent) {
    // The parent is used only when the current directory has no loadable core. A failed search
    // leaves the working directory where it started.
    const SearchCase cases[] = {
        {"core here", Content::kCore, Content::kNone, true, false},
        {"core here and above", Content::kCore, Content::kCore, true, false},
        {"core above", Content::kNone, Content::kCore, true, true},
        {"garbage here, core above", Content::kGarbage, Content::kCore, true, true},
        {"no core", Content::kNone, Content::kNone, false, false},
        {"garbage everywhere", Content::kGarbage, Content::kGarbage, false, false},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const std::string parent = root.MakeSubdir("host");
        const std::string here = root.MakeSubdir("host/Plugins");
        Place(c.here, here);
        Place(c.parent, parent);
        ASSERT_EQ(chdir(here.c_str()), 0);

        CHostCore core;
        // Every operation goes through the guard; a failed binding is tried
        // again by each of them and must not wander off each time.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(core.zrCntlSetLastError(0, "line"), c.bound ? 0 : kKerfoCoreNotLoadable);
        EXPECT_EQ(core.IsBound(), c.bound);
        const std::string expectedDir = c.endsInParent ? parent : here;
        EXPECT_EQ(RealPath(CurrentDir()), RealPath(expectedDir));
        if (c.bound) {
            EXPECT_EQ(RealPath(core.CorePath()), RealPath(expectedDir + "/Tarsk4Core.so"));
            StubCoreView stub;
            ASSERT_TRUE(stub.Open(core.CorePath()));
            // Three operations, yet the core's start function ran only once.
            EXPECT_EQ(stub.startCalls(), 1);
            EXPECT_EQ(stub.Log(), "line\nline\nline\n");
        } else {
            EXPECT_EQ(core.CorePath(), "");
            EXPECT_NE(core.LastError(), "");
        }
    }
}

// A failed call leaves the output untouched. Once the file exists, the next call binds and returns
// the stub's value.
TEST_F(HostCoreTest, BindsOnALaterCallOnceTheCoreIsThere) {
    CHostCore core;
    double value = -1.0;
    EXPECT_EQ(core.zrCntlGetPoundVar(0, 4006, &value), kKerfoCoreNotLoadable);
    EXPECT_EQ(value, -1.0);
    EXPECT_EQ(RealPath(CurrentDir()), RealPath(m_here));

    Place(Content::kCore, m_here);
    EXPECT_EQ(core.zrCntlGetPoundVar(0, 4006, &value), 0);
    EXPECT_EQ(value, 210.0);
    EXPECT_EQ(RealPath(CurrentDir()), RealPath(m_here));
}

TEST_F(HostCoreTest, StartsTheCoreOnceAndPassesEveryResultBack) {
    Place(Content::kCore, m_here);
    CHostCore core;
    int marker = 0;
    // Four rounds of calls: the start count stays at 1, while the registration count reaches 4.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(core.zrPluginRegister(7, "author", "description", "Ver: 1.0160", -1),
                  kStubRegisterResult);
        EXPECT_EQ(core.zrDeviceRegister(0, 7, "Kerfo", "Job Simulator", 48, &marker),
                  kStubDeviceResult);
        const void* record = &marker;
        int reserved = 0;
        EXPECT_EQ(core.zrToolPathGetExecution(0, i, &record, &reserved), kStubNoRecord);
    }
    StubCoreView stub;
    ASSERT_TRUE(stub.Open(core.CorePath()));
    EXPECT_EQ(stub.startCalls(), 1);

    const StubRegistration plugin = stub.pluginRegistration();
    EXPECT_EQ(plugin.count, 4);
    EXPECT_EQ(plugin.id, 7);
    EXPECT_STREQ(plugin.version, "Ver: 1.0160");
    EXPECT_EQ(plugin.type, -1);
    const StubRegistration device = stub.deviceRegistration();
    EXPECT_STREQ(device.name, "Kerfo");
    EXPECT_STREQ(device.description, "Job Simulator");
    EXPECT_EQ(device.type, 48);
    // The device instance pointer reaches the core unchanged.
    EXPECT_EQ(device.instance, &marker);
}

TEST_F(HostCoreTest, OperationsTheCoreLacksAnswerMinus13) {
    // The partial stub lacks most operations; each of those answers kKerfoOperationMissing without
    // touching its outputs.
    Place(Content::kCore, m_here, KERFO_STUB_CORE_PARTIAL);
    CHostCore core;
    // The partial core has no start function either: it binds all the same.
    EXPECT_EQ(core.zrPluginRegister(7, "a", "d", "v", -1), kStubRegisterResult);
    EXPECT_TRUE(core.IsBound());
    EXPECT_EQ(core.zrCntlSetLastError(0, "still logged"), 0);

    int marker = 0;
    char buffer[16] = "untouched";
    double value = -1.0;
    const void* record = nullptr;
    int reserved = 0;
    EXPECT_EQ(core.zrDeviceRegister(0, 7, "Kerfo", "Job Simulator", 48, &marker),
              kKerfoOperationMissing);
    EXPECT_EQ(core.zrCntlGetTarskDir(0, buffer, sizeof buffer), kKerfoOperationMissing);
    EXPECT_EQ(core.zrCntlGetPoundVar(0, 4006, &value), kKerfoOperationMissing);
    EXPECT_EQ(core.zrToolPathGetExecution(0, 0, &record, &reserved), kKerfoOperationMissing);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(value, -1.0);
    EXPECT_EQ(record, nullptr);
    // TarskDir gives an empty string when its operation is missing.
    EXPECT_EQ(core.TarskDir(0), "");

    StubCoreView stub;
    ASSERT_TRUE(stub.Open(core.CorePath()));
    EXPECT_EQ(stub.Log(), "still logged\n");
}

TEST_F(HostCoreTest, ADeepHostDirectoryArrivesWhole) {
    // The stub's directory is longer than 79 characters. The stub saw a buffer of at least 1024
    // bytes, so the long path arrives uncut.
    ASSERT_GT(kStubTarskDir.size(), 79u);
    Place(Content::kCore, m_here);
    CHostCore core;
    EXPECT_EQ(core.TarskDir(0), kStubTarskDir);
    StubCoreView stub;
    ASSERT_TRUE(stub.Open(core.CorePath()));
    EXPECT_GE(stub.lastTarskDirSize(), 1024);
}

TEST_F(HostCoreTest, NoCoreLeavesTheHostDirectoryEmpty) {
    CHostCore core;
    // Without a core, TarskDir gives an empty string and the binding stays unbound.
    EXPECT_EQ(core.TarskDir(0), "");
    EXPECT_FALSE(core.IsBound());
}

} // namespace
