// The core's operations as the plug-in and the host program call them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/core/TarskCore.h"
#include "host/core/TarskRecord.h"

namespace {

// The lines the log listener has received, in order.
struct Collected {
    std::vector<std::string> lines;
};

// A log listener whose context must point to a Collected; it copies each line it is given.
void Collect(const char* line, void* context) {
    static_cast<Collected*>(context)->lines.push_back(line);
}

class TarskCore : public ::testing::Test {
protected:
    // Each test starts with stderr logging off and this listener attached; a nonzero return from
    // either call or from core_start stops the test.
    void SetUp() override {
        tarskSetLogToStderr(0);
        ASSERT_EQ(tarskAddLogListener(Collect, &log_), 0);
        ASSERT_EQ(core_start(), 0);
    }
    // TearDown undoes SetUp and unloads the job, so the next test starts with no job loaded.
    void TearDown() override {
        tarskRemoveLogListener(Collect, &log_);
        tarskUnloadJob();
        tarskSetLogToStderr(1);
    }
    // Returns true when any collected line contains part as a substring.
    bool Logged(const std::string& part) const {
        for (const std::string& l : log_.lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    Collected log_;
};

// Reads pound variable 4006 for controller 0; the start value of -1 shows through if the call
// writes nothing.
double Units() {
    double v = -1;
    EXPECT_EQ(zrCntlGetPoundVar(0, 4006, &v), 0);
    return v;
}

TEST_F(TarskCore, Variable4006FollowsTheJobsUnit) {
    // Metric reads as 210 and inch as 200; with no job loaded the value is the metric one.
    EXPECT_EQ(Units(), 210.0); // no job
    ASSERT_EQ(tarskLoadJobText("G20 G0 X1\n", "inch.nc"), 0);
    EXPECT_EQ(Units(), 200.0);
    ASSERT_EQ(tarskLoadJobText("G21 G0 X1\n", "mm.nc"), 0);
    EXPECT_EQ(Units(), 210.0);
    ASSERT_EQ(tarskLoadJobText("G20 G0 X1\n", "inch.nc"), 0);
    // This job replaces the inch job and declares no unit, so it counts as metric and gives 210.
    ASSERT_EQ(tarskLoadJobText("G0 X1\n", "plain.nc"), 0); // declares neither: metric
    EXPECT_EQ(Units(), 210.0);

    double v = 5;
    // An unserved variable returns nonzero and zeroes the output; controller 1 and a null output
    // are refused as well.
    EXPECT_NE(zrCntlGetPoundVar(0, 5220, &v), 0);
    EXPECT_EQ(v, 0.0);
    EXPECT_NE(zrCntlGetPoundVar(1, 4006, &v), 0);
    EXPECT_NE(zrCntlGetPoundVar(0, 4006, nullptr), 0);
}

TEST_F(TarskCore, RecordsByIndexUntilThePastTheEnd) {
    // p starts non-null so the test can see a failed call clear it.
    const void* p = reinterpret_cast<const void*>(1);
    EXPECT_NE(zrToolPathGetExecution(0, 0, &p, nullptr), 0); // no job
    EXPECT_EQ(p, nullptr);
    // The G3 starts at (4, 2, 3) with F100 still in force, and I1 J0 puts its centre at (5, 2, 3).
    ASSERT_EQ(tarskLoadJobText("G21 G0 X1 Y2 Z3\nG1 X4 F100\nG3 X5 Y3 I1 J0\n", "a.nc"), 0);
    EXPECT_EQ(tarskRecordCount(), 3);
    int reserved = 0;
    ASSERT_EQ(zrToolPathGetExecution(0, 2, &p, &reserved), 0);
    TarskExecRecord r;
    std::memcpy(&r, p, sizeof r);
    EXPECT_EQ(r.flags, TarskExecRecord::kCounterClockwise);
    EXPECT_FLOAT_EQ(r.cx, 5.0f);
    EXPECT_FLOAT_EQ(r.cy, 2.0f);
    EXPECT_FLOAT_EQ(r.cz, 3.0f);
    EXPECT_FLOAT_EQ(r.nz, 1.0f);
    EXPECT_EQ(r.fileLine, 3);
    // The bytes are the documented little-endian layout.
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    float x;
    // x is stored as a float at byte offset 4.
    std::memcpy(&x, bytes + 4, 4);
    EXPECT_FLOAT_EQ(x, 5.0f);
    // fileLine is read at byte 52; in little-endian order its low byte holds 3.
    EXPECT_EQ(bytes[52], 3); // fileLine
    // Index 3 equals the record count, so it is past the end; index -1, controller 1 and a null
    // output are refused too.
    EXPECT_NE(zrToolPathGetExecution(0, 3, &p, nullptr), 0);
    EXPECT_NE(zrToolPathGetExecution(0, -1, &p, nullptr), 0);
    EXPECT_NE(zrToolPathGetExecution(1, 0, &p, nullptr), 0);
    EXPECT_NE(zrToolPathGetExecution(0, 0, nullptr, nullptr), 0);
}

// A record pointer taken before a reload still reads X8 after another thread loads a one-record
// job, while the count already reflects the new job.
TEST_F(TarskCore, RecordStaysValidWhenAnotherJobIsLoaded) {
    ASSERT_EQ(tarskLoadJobText("G0 X7\nG0 X8\n", "a.nc"), 0);
    const void* p = nullptr;
    ASSERT_EQ(zrToolPathGetExecution(0, 1, &p, nullptr), 0);
    // Another thread replaces the job meanwhile.
    std::thread([] { tarskLoadJobText("G0 X1\n", "b.nc"); }).join();
    EXPECT_FLOAT_EQ(static_cast<const TarskExecRecord*>(p)->x, 8.0f);
    EXPECT_EQ(tarskRecordCount(), 1);
}

TEST_F(TarskCore, AFailedLoadLeavesNoJobAndLogsTheReason) {
    ASSERT_EQ(tarskLoadJobText("G0 X1\n", "good.nc"), 0);
    EXPECT_TRUE(Logged("loaded job good.nc: 1 motions, metric"));
    // The G1 has no feed, so the load fails, and the earlier good job is gone too, leaving zero
    // records.
    EXPECT_NE(tarskLoadJobText("G0 X1\nG1 X2\n", "bad.nc"), 0);
    EXPECT_EQ(tarskRecordCount(), 0);
    const void* p = nullptr;
    EXPECT_NE(zrToolPathGetExecution(0, 0, &p, nullptr), 0);
    EXPECT_TRUE(Logged("bad.nc, line 2: G1 with no feed rate"));
    char message[256];
    // tarskGetLoadError returns the full message length, which here equals the strlen of what it
    // wrote.
    const int length = tarskGetLoadError(message, sizeof message);
    EXPECT_EQ(length, static_cast<int>(std::strlen(message)));
    EXPECT_EQ(std::string(message).rfind("bad.nc, line 2", 0), 0u);
    char small[4];
    // A 4-byte buffer gets the first three characters and a terminator, while the return value is
    // still the full length.
    EXPECT_EQ(tarskGetLoadError(small, sizeof small), length);
    EXPECT_STREQ(small, "bad");

    // A null path and a missing file also fail, and each one logs its reason.
    EXPECT_NE(tarskLoadJob(nullptr), 0);
    EXPECT_TRUE(Logged("job not loaded: no job file given"));
    EXPECT_NE(tarskLoadJob("/nonexistent/job.nc"), 0);
    EXPECT_TRUE(Logged("job.nc: cannot open /nonexistent/job.nc"));
}

TEST_F(TarskCore, HostDirectoryNeverArrivesCut) {
    // Trailing slashes are dropped, so "/opt/tarsk//" is stored as "/opt/tarsk".
    ASSERT_EQ(tarskSetHostDir("/opt/tarsk//"), 0);
    char buffer[79];
    ASSERT_EQ(zrCntlGetTarskDir(0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "/opt/tarsk");
    // Eleven bytes hold the 10 characters and the terminator, so an exact fit succeeds.
    char exact[11];
    EXPECT_EQ(zrCntlGetTarskDir(0, exact, sizeof exact), 0);
    EXPECT_STREQ(exact, "/opt/tarsk");

    // This path is 117 characters long, more than a 79-byte buffer can hold.
    const std::string deep =
        "/home/operator/machines/router-2/controller/installation/" + std::string(60, 'd');
    ASSERT_EQ(tarskSetHostDir(deep.c_str()), 0);
    std::memset(buffer, 'x', sizeof buffer);
    // When the buffer is too small, the call fails, leaves an empty string in place of a cut path,
    // and logs the buffer size.
    EXPECT_NE(zrCntlGetTarskDir(0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(Logged("a buffer of 79 bytes cannot hold the host directory"));
    std::vector<char> big(4096);
    EXPECT_EQ(zrCntlGetTarskDir(0, big.data(), static_cast<int>(big.size())), 0);
    EXPECT_EQ(deep, big.data());
    // A null buffer and an empty directory name are both refused.
    EXPECT_NE(zrCntlGetTarskDir(0, nullptr, 10), 0);
    EXPECT_NE(tarskSetHostDir(""), 0);
}

TEST_F(TarskCore, MachineSettingsComeFromTheHostDirectory) {
    char dir[] = "/tmp/kerfo-host-XXXXXX";
    // mkdtemp makes a fresh directory, which then serves as the host directory.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string ini = std::string(dir) + "/machine.ini";
    ASSERT_EQ(tarskSetHostDir(dir), 0);
    // Without machine.ini: machine Z0 is work Z0.
    ASSERT_EQ(tarskLoadJobText("G21 G0 X1 Z-5\nG53 G0 Z0\n", "retract.nc"), 0);
    const void* record = nullptr;
    int reserved = 0;
    ASSERT_EQ(zrToolPathGetExecution(0, 1, &record, &reserved), 0);
    EXPECT_FLOAT_EQ(static_cast<const TarskExecRecord*>(record)->z, 0.0f);

    // The X limits of -10 to 0 put X1 past the travel limit.
    std::ofstream(ini) << "[offsets]\nG54 = Z-80\n[limits]\nX = -10 0\n";
    ASSERT_EQ(tarskLoadJobText("G21 G0 X1 Z-5\nG53 G0 Z0\n", "retract.nc"), 0);
    ASSERT_EQ(zrToolPathGetExecution(0, 1, &record, &reserved), 0);
    // With G54 at Z-80, machine Z0 is work Z 0 - (-80) = 80.
    EXPECT_FLOAT_EQ(static_cast<const TarskExecRecord*>(record)->z, 80.0f);
    EXPECT_TRUE(Logged("Tarsk: machine settings from " + ini));
    // The limit breach is logged as a warning naming the file and line, and the job still loads.
    EXPECT_TRUE(Logged("Tarsk: warning: retract.nc, line 1: the move ends at X1.0000 in machine "
                       "coordinates, past the travel limit X0.0000"));

    // A faulty file stops the load, naming its line.
    std::ofstream(ini) << "[offsets]\nG54 = Z\n";
    EXPECT_NE(tarskLoadJobText("G21 G0 X1\n", "job.nc"), 0);
    EXPECT_EQ(tarskRecordCount(), 0);
    EXPECT_TRUE(Logged("Tarsk: job not loaded: machine.ini, line 2: Z needs a number"));

    // Cleans up and points the host directory back at /opt/tarsk.
    std::remove(ini.c_str());
    rmdir(dir);
    ASSERT_EQ(tarskSetHostDir("/opt/tarsk"), 0);
}

TEST_F(TarskCore, LogGoesToListenersAndTheLogFile) {
    char path[] = "/tmp/kerfo-tarsk-log-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(tarskSetLogFile(path), 0);
    // The first collected line is this message; the null message that follows is accepted too.
    EXPECT_EQ(zrCntlSetLastError(0, TARSK_SIMULATOR_CLOSED_LINE), 0);
    EXPECT_EQ(zrCntlSetLastError(0, nullptr), 0);
    // Registering a plug-in and then a device logs one line for each.
    EXPECT_EQ(zrPluginRegister(7, "Maker", "Job simulator", "Ver: 1.0160", -1), 0);
    EXPECT_EQ(zrDeviceRegister(0, 7, "Kerfo", "Job Simulator", 48, this), 0);
    // With the log file closed, the later message still reaches listeners but not the file.
    ASSERT_EQ(tarskSetLogFile(nullptr), 0);
    EXPECT_EQ(zrCntlSetLastError(0, "after the file was closed"), 0);

    ASSERT_GE(log_.lines.size(), 4u);
    EXPECT_EQ(log_.lines[0], TARSK_SIMULATOR_CLOSED_LINE);
    EXPECT_TRUE(Logged("plug-in 7 registered: Job simulator by Maker, Ver: 1.0160"));
    EXPECT_TRUE(Logged("device registered: \"Kerfo\" (Job Simulator), type 48"));

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    // The file opens with the first message followed by an empty line.
    EXPECT_EQ(text.str().rfind(std::string(TARSK_SIMULATOR_CLOSED_LINE) + "\n\n", 0), 0u);
    EXPECT_EQ(text.str().find("after the file"), std::string::npos);

    // An unopenable log path is refused, and removing the same listener a second time fails.
    EXPECT_NE(tarskSetLogFile("/nonexistent/dir/tarsk.log"), 0);
    EXPECT_EQ(tarskRemoveLogListener(Collect, &log_), 0);
    EXPECT_NE(tarskRemoveLogListener(Collect, &log_), 0);
    tarskAddLogListener(Collect, &log_); // for TearDown
}

// A listener that reads the log file while it is told of a line.
struct FileAtNotice {
    // The log file this listener reads.
    std::string path;
    // The file's whole text at each line announced to the listener.
    std::vector<std::string> fileThen;
};
// A listener that copies the log file's current contents; its context must point to a
// FileAtNotice.
void ReadFileAtNotice(const char*, void* context) {
    auto* notice = static_cast<FileAtNotice*>(context);
    std::ifstream in(notice->path);
    std::stringstream text;
    text << in.rdbuf();
    notice->fileThen.push_back(text.str());
}

TEST_F(TarskCore, ListenersHearALineBeforeTheLogShowsIt) {
    // A script that reads the log and answers a line at once must find the
    // host already acting on it (tarsk knows the simulator closed).
    char path[] = "/tmp/kerfo-tarsk-log-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    FileAtNotice notice{path, {}};
    ASSERT_EQ(tarskSetLogFile(path), 0);
    ASSERT_EQ(tarskAddLogListener(ReadFileAtNotice, &notice), 0);
    EXPECT_EQ(zrCntlSetLastError(0, "first"), 0);
    EXPECT_EQ(zrCntlSetLastError(0, "second"), 0);
    EXPECT_EQ(tarskRemoveLogListener(ReadFileAtNotice, &notice), 0);
    ASSERT_EQ(tarskSetLogFile(nullptr), 0);
    unlink(path);
    ASSERT_EQ(notice.fileThen.size(), 2u);
    // When "first" is announced the file is still empty, and when "second" is announced it holds
    // only "first", so each listener runs before its line is written.
    EXPECT_EQ(notice.fileThen[0], "");
    EXPECT_EQ(notice.fileThen[1], "first\n");
}

} // namespace
