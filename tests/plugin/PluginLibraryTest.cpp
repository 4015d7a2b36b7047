// Kerfo.so as a host sees it: the names it exports, and a whole session from
// loading the library to the operator closing the simulator window, three
// times in one process, with the window looked for on the X display.
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <set>
#include <type_traits>
#include <unistd.h>

#include "PluginTestSupport.h"
#include "StubCore.h"
#include "XWindowProbe.h"

namespace {

const char kCaption[] = "Kerfo GCode Job Simulator";
const char kClosedLine[] = "Kerfo GCode Job Simulator closed.\n";

// Compared with the exported set for equality, so the test fails on a missing entry point and on
// any extra exported name alike.
const std::set<std::string> kEntryPoints = {
    "zrGUIMsg",     "zrPluginAsyncMsg", "zrPluginCleanup", "zrPluginConfig", "zrPluginDiag",
    "zrPluginInit", "zrPluginLoad",     "zrPluginMsg",     "zrPluginProbe",  "zrPluginUnload"};

TEST(PluginLibraryTest, ExportsTheTenEntryPointsAndNothingElse) {
    const std::string command =
        std::string("nm -D --defined-only '") + KERFO_PLUGIN_LIBRARY + "' 2>/dev/null";
    FILE* nm = popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> exported;
    char line[1024];
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        char type = 0;
        char name[900] = {};
        // Each nm line is address, type letter, name; the address is skipped, a line that does not
        // yield both a type and a name is dropped, and the 899 width keeps the name inside its
        // buffer.
        if (std::sscanf(line, "%*s %c %899s", &type, name) == 2)
            exported.insert(name);
    }
    // pclose gives nm's wait status, so nm failing, for example on an unreadable library, fails
    // here instead of passing off an empty symbol set.
    ASSERT_EQ(pclose(nm), 0);
    EXPECT_EQ(exported, kEntryPoints);
}

struct EntryPoints {
    int (*guiMsg)(int, int, int, int);
    int (*asyncMsg)(int, int, int, int);
    int (*cleanup)(int);
    int (*config)(int);
    int (*diag)(int);
    int (*init)(int, int);
    int (*load)(int);
    int (*msg)(int, int, int, int);
    int (*probe)(int);
    int (*unload)(int);

    bool Resolve(void* library) {
        auto get = [&](auto& fn, const char* name) {
            // remove_reference_t turns the deduced reference into the field's own function-pointer
            // type, so one lambda casts for all ten signatures.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(library, name));
            return fn != nullptr;
        };
        // The && chain stops at the first name dlsym cannot find, so a false result leaves the
        // later fields null from the zero-initialized EntryPoints.
        return get(guiMsg, "zrGUIMsg") && get(asyncMsg, "zrPluginAsyncMsg") &&
               get(cleanup, "zrPluginCleanup") && get(config, "zrPluginConfig") &&
               get(diag, "zrPluginDiag") && get(init, "zrPluginInit") &&
               get(load, "zrPluginLoad") && get(msg, "zrPluginMsg") &&
               get(probe, "zrPluginProbe") && get(unload, "zrPluginUnload");
    }
};

TEST(PluginLibraryTest, AHostSessionOpensAndClosesTheSimulatorWindowThreeTimes) {
    XWindowProbe x;
    ASSERT_TRUE(x.IsOpen()) << "no X display";

    // A host directory with the core, the test running in its plug-in
    // folder: the plug-in finds the core one level up.
    TempDir root;
    const std::string hostDir = root.MakeSubdir("host");
    const std::string pluginDir = root.MakeSubdir("host/Plugins");
    ASSERT_TRUE(CopyFile(KERFO_STUB_CORE, hostDir + "/Tarsk4Core.so"));
    const std::string previous = CurrentDir();
    ASSERT_EQ(chdir(pluginDir.c_str()), 0);
    StubCoreView stub;
    // The counts checked after the loop are read through this view, so it opens the copy of the
    // core that sits where the plug-in looks for it.
    ASSERT_TRUE(stub.Open(hostDir + "/Tarsk4Core.so"));

    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE(session);
        void* library = dlopen(KERFO_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        EntryPoints zr{};
        ASSERT_TRUE(zr.Resolve(library));

        // Close lines are counted before each session so the wait below expects exactly one more:
        // in session 1 closed is 1 and the wait looks for 2.
        const int closed = Occurrences(stub.Log(), kClosedLine);
        // Within a session the calls go load, init, then diag, and the window is waited for only
        // after diag; guiMsg answers 1 while the instance is set up.
        ASSERT_EQ(zr.load(9), 0);
        ASSERT_EQ(zr.init(0, 9), 0);
        EXPECT_EQ(zr.guiMsg(0, 0, 0, 0), 1);
        EXPECT_EQ(zr.probe(0), -13);
        ASSERT_EQ(zr.diag(0), 0);

        ASSERT_TRUE(WaitUntil([&] { return x.CountViewable(kCaption, getpid()) == 1; }))
            << "the simulator window did not appear";
        EXPECT_EQ(Occurrences(stub.Log(), kClosedLine), closed);

        // The operator closes it with the window's close box.
        ASSERT_EQ(x.RequestClose(kCaption, getpid()), 1);
        ASSERT_TRUE(WaitUntil([&] { return Occurrences(stub.Log(), kClosedLine) == closed + 1; }));
        EXPECT_TRUE(WaitUntil([&] { return x.CountViewable(kCaption, getpid()) == 0; }));

        EXPECT_EQ(zr.cleanup(0), 0);
        // After cleanup the same call answers 0.
        EXPECT_EQ(zr.guiMsg(0, 0, 0, 0), 0);
        EXPECT_EQ(zr.unload(0), 0);
        EXPECT_EQ(dlclose(library), 0);
    }
    // Three sessions start the core once but register the plug-in and its device once per session,
    // hence 1 against 3.
    EXPECT_EQ(stub.startCalls(), 1);
    EXPECT_EQ(stub.pluginRegistration().count, 3);
    EXPECT_EQ(stub.deviceRegistration().count, 3);
    ASSERT_EQ(chdir(previous.c_str()), 0);
}

} // namespace
