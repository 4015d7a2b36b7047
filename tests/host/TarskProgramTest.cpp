// The built host directory: tarsk --records, and Tarsk4Core.so as the
// plug-in binds it.
#include <gtest/gtest.h>

#include "tests/support/SharedJobs.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/TarskCore.h"

namespace {

// Both directories come from build definitions: the built host binaries, and the shared G-code
// jobs that the job paths in these tests are relative to.
const std::string kHost = KERFO_HOST_DIR;
const std::string kShared = KERFO_SHARED_GCODE_DIR;

// The host's exit status, with everything it wrote to standard output and standard error.
struct Result {
    int status;
    std::string out, err;
};

// Runs the host through the shell and reads its standard output from the pipe. Standard error goes
// to a file and is read only after the host has exited.
Result Tarsk(const std::string& arguments) {
    // The process id keeps the file apart from other test processes running at the same time.
    const std::string errFile = "/tmp/kerfo-tarsk-err-" + std::to_string(getpid());
    const std::string command = kHost + "/tarsk " + arguments + " 2>" + errFile;
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    // Reads until end of file; pclose then waits for the child and hands back its wait status.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.out.append(buffer, n);
    const int status = pclose(pipe);
    // A host killed by a signal reports -1, so a crash can never pass as a normal exit code.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The file is read only after pclose, when the host has finished writing it.
    std::ifstream in(errFile);
    std::stringstream s;
    s << in.rdbuf();
    r.err = s.str();
    unlink(errFile.c_str());
    return r;
}

// Splits on newlines with getline, which drops the line ends; a final newline adds no empty last
// entry, so "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

TEST(TarskRecords, PrintsOneLinePerRecord) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    const Result r = Tarsk("--records " + kShared + "/linuxcnc/canned/g17-g98-g81.ngc");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    // The job yields 38 records, one per line; the first line is checked in full as a fixed
    // reference.
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines[0], "0 3 0.000000 0.000000 2.000000 0.000000 0.000000 0.000000 0.000000 "
                        "0.000000 0.000000 0.000000 10 6 200.000000 0");
    // The feed into the first hole.
    EXPECT_EQ(lines[3], "3 1 1.000000 1.000000 -1.000000 0.000000 0.000000 0.000000 0.000000 "
                        "0.000000 0.000000 0.000000 18 7 10.000000 0");
}

TEST(TarskRecords, ArcsShowCentreAndNormal) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    const Result r = Tarsk("--records " + kShared + "/cncjs/arc-yz-plane.gcode");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    // Two lines: the starting record and the single arc.
    ASSERT_EQ(lines.size(), 2u);
    // G19, G2 Y20 Z0 J0 K-20 from (0, 0, 20): clockwise about +X, centre at the origin.
    EXPECT_EQ(lines[1], "1 0 0.000000 20.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
                        "1.000000 0.000000 0.000000 3 3 200.000000 0");
}

TEST(TarskRecords, FailuresGoToStandardErrorWithAStatus) {
    // mkstemp replaces the XXXXXX in place and creates the file, so path then names a unique job
    // file.
    char path[] = "/tmp/kerfo-bad-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The third line is a G2 with an end point but no centre words, so loading must fail at that
    // line.
    const std::string job = "G21\nG0 X1\nG2 X5 Y5\n";
    ASSERT_EQ(write(fd, job.data(), job.size()), static_cast<ssize_t>(job.size()));
    close(fd);
    // substr(5) drops the "/tmp/" prefix, because the message names the file without its
    // directory: "/tmp/kerfo-bad-abc123" becomes "kerfo-bad-abc123".
    const std::string name = std::string(path).substr(5);
    Result r = Tarsk(std::string("--records ") + path);
    // The file is removed before the checks, so it is gone whichever checks fail.
    unlink(path);
    EXPECT_NE(r.status, 0);
    // Nothing reaches standard output on failure: no partial records are printed.
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find(name + ", line 3: G2 without a centre"), std::string::npos) << r.err;

    r = Tarsk("--records /nonexistent/job.nc");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("cannot open /nonexistent/job.nc"), std::string::npos) << r.err;

    // With no job path the host exits with status 2 and a usage message.
    r = Tarsk("--records");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage"), std::string::npos);
}

// The plug-in loads "Tarsk4Core.so" from its current directory while the host
// program already holds it: both must be one instance, with one job.
TEST(Tarsk4Core, ThePluginsLoadFindsTheHostsInstance) {
    const std::string file = kHost + "/Tarsk4Core.so";
    // RTLD_GLOBAL loads the core the way the host program holds it, with its symbols visible to
    // later loads.
    void* host = dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(host, nullptr) << dlerror();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The plug-in's load uses a relative path, so it is done from the host directory.
    ASSERT_EQ(chdir(kHost.c_str()), 0);
    void* plugin = dlopen("./Tarsk4Core.so", RTLD_NOW);
    // The working directory is restored before the handle is checked, so a failed load cannot
    // leave later tests running in the host directory.
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_NE(plugin, nullptr) << dlerror();
    // The same handle shows that the second dlopen found the instance already loaded rather than
    // mapping a second copy.
    EXPECT_EQ(plugin, host);

    // Each pointer takes its type from the declaration in TarskCore.h. Loading goes through the
    // host's handle and reading goes through the plug-in's, so one job seen through both proves
    // there is a single shared state.
    auto load = reinterpret_cast<decltype(&tarskLoadJobText)>(dlsym(host, "tarskLoadJobText"));
    auto quiet =
        reinterpret_cast<decltype(&tarskSetLogToStderr)>(dlsym(host, "tarskSetLogToStderr"));
    auto get = reinterpret_cast<decltype(&zrToolPathGetExecution)>(
        dlsym(plugin, "zrToolPathGetExecution"));
    ASSERT_TRUE(load && quiet && get);
    // Passes 0 to the log-to-stderr switch before any job is loaded.
    quiet(0);
    ASSERT_EQ(load("G0 X1\nG0 X2\n", "shared.nc"), 0);
    const void* record = nullptr;
    // With a two-move job, index 1 answers 0 and index 2 is refused, so the plug-in's handle sees
    // exactly the job the host loaded.
    EXPECT_EQ(get(0, 1, &record, nullptr), 0);
    EXPECT_NE(get(0, 2, &record, nullptr), 0);
    // Until told otherwise, the host directory is where the core lies.
    auto dir = reinterpret_cast<decltype(&zrCntlGetTarskDir)>(dlsym(plugin, "zrCntlGetTarskDir"));
    ASSERT_TRUE(dir);
    char buffer[PATH_MAX];
    // The core fills the caller's buffer and returns 0. The result is compared with the resolved
    // real path of the host directory, not with kHost as written.
    ASSERT_EQ(dir(0, buffer, sizeof buffer), 0);
    char real[PATH_MAX];
    ASSERT_NE(realpath(kHost.c_str(), real), nullptr);
    EXPECT_STREQ(buffer, real);

    // Every host operation is there by name; the reader's insides are not.
    for (const char* name :
         {"core_start", "zrPluginRegister", "zrDeviceRegister", "zrCntlSetLastError",
          "zrCntlGetTarskDir", "zrCntlGetPoundVar", "zrToolPathGetExecution", "tarskLoadJob",
          "tarskUnloadJob", "tarskSetHostDir", "tarskSetLogFile", "tarskAddLogListener"})
        EXPECT_NE(dlsym(plugin, name), nullptr) << name;
    // A C++ mangled name must not resolve through the plug-in's handle; only the extern "C" names
    // listed above are required.
    EXPECT_EQ(dlsym(plugin, "_Z13ReadGCodeFileRKNSt7__cxx1112basic_stringIcSt11char_"
                            "traitsIcESaIcEEER8GCodeJobRS4_RK16GCodeReadOptions"),
              nullptr);
    // Each dlopen is matched by its own dlclose.
    dlclose(plugin);
    dlclose(host);
}

// A host directory of its own, with the windowless plug-in in Plugins/.
class TarskWithPlugin : public ::testing::Test {
protected:
    // Builds a private host directory holding copies of tarsk and the core, with the fake plug-in
    // placed as Plugins/Kerfo.so. The tests then read calls.txt and tarsk.log from this directory.
    void SetUp() override {
        char dir[] = "/tmp/kerfo-host-XXXXXX";
        // mkdtemp fills in the XXXXXX in place; dir_ keeps the resulting name for the tests and
        // for TearDown.
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        namespace fs = std::filesystem;
        fs::create_directories(dir_ + "/Plugins/KerfoSupport");
        fs::copy_file(kHost + "/tarsk", dir_ + "/tarsk");
        fs::copy_file(kHost + "/Tarsk4Core.so", dir_ + "/Tarsk4Core.so");
        fs::copy_file(KERFO_FAKE_PLUGIN, dir_ + "/Plugins/Kerfo.so");
    }
    // Removes the whole temporary host directory, including any files the host or the plug-in
    // wrote there.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A missing file reads as an empty string, because nothing can be copied from an unopened
    // stream. ABadJobStopsBeforeThePluginLoads relies on this when it expects calls.txt to be "".
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_ + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs the host from another directory, with a job path relative to it.
    int Host(const std::string& arguments, const std::string& input = "") const {
        // The host's own output is thrown away; the tests judge it only by its exit status and the
        // files it leaves in dir_.
        const std::string command =
            "cd " + kShared + " && " + dir_ + "/tarsk " + arguments + " 2>/dev/null >/dev/null";
        // Opens the host's standard input for writing. pclose closes it, so the host reads end of
        // file right after the given commands; with no input it reads end of file at once.
        FILE* pipe = popen(command.c_str(), "w");
        if (!input.empty())
            fwrite(input.data(), 1, input.size(), pipe);
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_;
};

// The expected calls.txt is the fake plug-in's whole lifecycle, in order, for one job of 9 records
// with no commands sent.
TEST_F(TarskWithPlugin, RunsThePluginsLifecycleInOrder) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    ASSERT_EQ(Host("cncjs/g2-arc.gcode"), 0);
    // The plug-in bound the core from the host directory and saw the job.
    EXPECT_EQ(Read("calls.txt"), "load 1\n"
                                 "init 0 1\n"
                                 "diag 0 records 9\n"
                                 "closing with records 9\n"
                                 "cleanup 0\n"
                                 "unload\n");
    const std::string log = Read("tarsk.log");
    EXPECT_NE(log.find("loaded job g2-arc.gcode: 9 motions"), std::string::npos) << log;
    EXPECT_NE(log.find("plug-in 1 registered: fake plug-in"), std::string::npos) << log;
    EXPECT_NE(log.find(TARSK_SIMULATOR_CLOSED_LINE), std::string::npos) << log;
}

TEST_F(TarskWithPlugin, LoadsAnotherJobWhileTheSimulatorRuns) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    // The variable is set in this process so the popen child inherits it, and it is unset
    // afterwards so later tests do not see it.
    setenv("FAKE_PLUGIN_WAIT_FOR_RECORDS", "9", 1);
    // The first extra path goes up through "..", yet the log names the job by its bare file name,
    // circle.gcode.
    const int status = Host("cncjs/g2-arc.gcode", "load camotics/../cncjs/circle.gcode\n"
                                                  "load linuxcnc/arcspiral.ngc\n");
    unsetenv("FAKE_PLUGIN_WAIT_FOR_RECORDS");
    ASSERT_EQ(status, 0);
    const std::string calls = Read("calls.txt");
    EXPECT_NE(calls.find("closing with records 1005\n"), std::string::npos) << calls;
    EXPECT_NE(Read("tarsk.log").find("loaded job circle.gcode"), std::string::npos);
}

TEST_F(TarskWithPlugin, QuitCleansUpWithoutTheClosingLine) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    setenv("FAKE_PLUGIN_WAIT_FOR_RECORDS", "100000", 1); // never closes by itself soon
    const int status = Host("cncjs/g2-arc.gcode", "quit\n");
    unsetenv("FAKE_PLUGIN_WAIT_FOR_RECORDS");
    EXPECT_EQ(status, 0);
    const std::string calls = Read("calls.txt");
    EXPECT_NE(calls.find("cleanup 0\nunload\n"), std::string::npos) << calls;
    EXPECT_NE(Read("tarsk.log").find("Tarsk: quit requested."), std::string::npos);
}

TEST_F(TarskWithPlugin, CommandsWorkTheSimulatorAndTheReloadedPlugin) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    setenv("FAKE_PLUGIN_WAIT_FOR_RECORDS", "100000", 1); // closes only when told
    // Accepted simulator commands each add one "async" line to calls.txt, in command order. The
    // seven malformed or refused commands add nothing there and show up only in tarsk.log. After
    // "close", the next session starts again with load, init and diag once "plugin-load" and
    // "open" are accepted.
    const int status = Host("cncjs/g2-arc.gcode", "speed 0\n"
                                                  "play\n"
                                                  "speed 100\n"
                                                  "resolution extreme\n"
                                                  "resolution Huge\n"
                                                  "jump\n"
                                                  "pause now\n"
                                                  "reset\n"
                                                  "reload\n"
                                                  "plugin-unload\n"
                                                  "close\n"
                                                  "play\n"
                                                  "plugin-unload\n"
                                                  "open\n"
                                                  "plugin-load\n"
                                                  "open\n"
                                                  "pause\n"
                                                  "close\n"
                                                  "quit\n");
    unsetenv("FAKE_PLUGIN_WAIT_FOR_RECORDS");
    EXPECT_EQ(status, 0);
    // Closing the simulator by command leaves the host running; refused
    // commands reach nothing.
    EXPECT_EQ(Read("calls.txt"), "load 1\n"
                                 "init 0 1\n"
                                 "diag 0 records 9\n"
                                 "async 0 2001 0\n"
                                 "async 0 2003 100\n"
                                 "async 0 2006 3\n"
                                 "async 0 2004 0\n"
                                 "async 0 2005 0\n"
                                 "async 0 2007 0\n"
                                 "cleanup 0\n"
                                 "unload\n"
                                 "load 1\n"
                                 "init 0 1\n"
                                 "diag 0 records 9\n"
                                 "async 0 2002 0\n"
                                 "async 0 2007 0\n"
                                 "cleanup 0\n"
                                 "unload\n");
    const std::string log = Read("tarsk.log");
    for (const char* line :
         {"Tarsk: bad command \"speed 0\": \"speed\" needs a whole number from 1 to 100",
          "Tarsk: bad command \"resolution Huge\": \"resolution\" needs Low, Med, High or Extreme",
          "Tarsk: bad command \"jump\": unknown command \"jump\"",
          "Tarsk: bad command \"pause now\": \"pause\" takes nothing after it",
          "Tarsk: \"plugin-unload\" refused: the simulator is open; close it first.",
          "Tarsk: \"play\" refused: no simulator is open.", "Tarsk: plug-in unloaded.",
          "Tarsk: \"open\" refused: the plug-in is not loaded.", "Tarsk: plug-in loaded.",
          "Tarsk: quit requested."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(TarskWithPlugin, AnOverlongLineIsRefusedAndTheNextCommandsRun) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    setenv("FAKE_PLUGIN_WAIT_FOR_RECORDS", "100000", 1); // closes only when told
    // A megabyte with no line end, a "play" glued to its end, then commands.
    const std::string junk(1 << 20, 'x');
    const int status = Host("cncjs/g2-arc.gcode", junk + "play\npause\nclose\nquit\n");
    unsetenv("FAKE_PLUGIN_WAIT_FOR_RECORDS");
    EXPECT_EQ(status, 0);
    const std::string calls = Read("calls.txt");
    // No "async 0 2001" line appears, because the "play" glued to the junk was discarded with it.
    EXPECT_EQ(calls.find("async 0 2001"), std::string::npos) << calls;
    // The commands after the overlong line still run, in order.
    EXPECT_NE(calls.find("async 0 2002 0\nasync 0 2007 0\n"), std::string::npos) << calls;
    const std::string log = Read("tarsk.log");
    EXPECT_NE(log.find("Tarsk: bad command: a line longer than 4096 characters; ignored"),
              std::string::npos)
        << log.substr(0, 2000);
    // The log stays under 100,000 bytes, far below the megabyte of junk, so the rejected line is
    // not copied into it.
    EXPECT_LT(log.size(), 100000u); // the junk is not echoed
}

// "memory" reports the heap's live bytes: a job of 20,000 moves, loaded
// between two reports, shows in the second.
TEST_F(TarskWithPlugin, TheMemoryCommandReportsTheLiveHeap) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    {
        // The block closes the stream, so the file is complete before the host loads it. Each G1
        // moves on a grid: i = 19999 gives X99 Y199.
        std::ofstream job(dir_ + "/long.nc");
        job << "G21 G90\n";
        for (int i = 0; i < 20000; ++i)
            job << "G1 X" << i % 100 << " Y" << i / 100 << " F1000\n";
    }
    setenv("FAKE_PLUGIN_WAIT_FOR_RECORDS", "100000", 1); // closes only when told
    const int status =
        Host("cncjs/g2-arc.gcode", "memory\nload " + dir_ + "/long.nc\nmemory\nclose\nquit\n");
    unsetenv("FAKE_PLUGIN_WAIT_FOR_RECORDS");
    EXPECT_EQ(status, 0);
    const std::string log = Read("tarsk.log");
    std::vector<double> bytes;
    const std::string mark = "Tarsk: heap in use: ";
    // Each pass searches again from one character past the last match, so every report is found
    // once. strtod reads the number that follows the mark.
    for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
        bytes.push_back(std::strtod(log.c_str() + at + mark.size(), nullptr));
    ASSERT_EQ(bytes.size(), 2u) << log;
    EXPECT_GT(bytes[0], 0);
    // The second report must exceed the first by more than 20000 * 68 = 1,360,000 bytes.
    EXPECT_GT(bytes[1], bytes[0] + 20000 * 68) << "the job's records are not counted";
}

TEST_F(TarskWithPlugin, ABadJobStopsBeforeThePluginLoads) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    // A job that fails to load makes the host exit with status 1 before any plug-in call, so
    // calls.txt is never written.
    EXPECT_EQ(Host("cncjs/full-circle-without-xyz.gcode"), 1);
    EXPECT_EQ(Read("calls.txt"), "");
    EXPECT_NE(Read("tarsk.log").find("full-circle-without-xyz.gcode, line 11"), std::string::npos);
}

} // namespace
