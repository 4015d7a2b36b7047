// The whole path as an operator takes it: the stand-in host opens the
// simulator on a job, the window appears on the display, the operator closes
// it and the host exits cleanly.
#include <gtest/gtest.h>

#include "tests/support/SharedJobs.h"

#include <csignal>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PluginTestSupport.h"
#include "XWindowProbe.h"

namespace {

const char kCaption[] = "Kerfo GCode Job Simulator";

// A child process that is killed if the test leaves it running.
class Child {
public:
    // Runs `program` with `args` in `directory`, standard error to `errFile`.
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::string& directory, const std::string& errFile) {
        m_pid = fork();
        if (m_pid == 0) {
            if (chdir(directory.c_str()) != 0)
                _exit(126);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = open("/dev/null", O_RDONLY);
            if (err < 0 || in < 0 || dup2(err, STDERR_FILENO) < 0 || dup2(in, STDIN_FILENO) < 0)
                _exit(126);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Child() {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Started() const { return m_pid > 0; }
    long Pid() const { return m_pid; }
    // True once the child has ended; its wait status in Status().
    bool Ended() {
        if (m_status)
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_status = status;
        return m_status.has_value();
    }
    int Status() const { return m_status.value_or(-1); }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

TEST(HostWindowTest, TheHostOpensTheSimulatorOnAJobAndExitsWhenItCloses) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    XWindowProbe x;
    ASSERT_TRUE(x.IsOpen()) << "no X display";

    // Started from elsewhere, as a user does: the job path is relative to
    // where the user stands.
    TempDir work;
    const std::string job = std::string(KERFO_SHARED_GCODE_DIR) + "/cncjs/arc-xy-plane.gcode";
    const std::string errFile = work.Path() + "/stderr.txt";
    Child tarsk(std::string(KERFO_HOST_DIR) + "/tarsk", {job}, work.Path(), errFile);
    ASSERT_TRUE(tarsk.Started());

    ASSERT_TRUE(
        WaitUntil([&] { return x.CountViewable(kCaption, tarsk.Pid()) == 1 || tarsk.Ended(); },
                  std::chrono::seconds(30)))
        << "no simulator window; host log:\n"
        << ReadFile(errFile);
    ASSERT_FALSE(tarsk.Ended()) << "the host ended early; host log:\n" << ReadFile(errFile);
    EXPECT_EQ(x.CountViewable(kCaption, tarsk.Pid()), 1);

    // While the simulator is open the host keeps running: it is still there
    // to take the close request below (the window is found by the host's
    // process, and the host logs the simulator's closing, which only that
    // request causes, before it exits).
    EXPECT_FALSE(tarsk.Ended());

    ASSERT_EQ(x.RequestClose(kCaption, tarsk.Pid()), 1);
    ASSERT_TRUE(WaitUntil([&] { return tarsk.Ended(); }, std::chrono::seconds(20)))
        << "the host did not exit after the simulator closed; host log:\n"
        << ReadFile(errFile);
    EXPECT_TRUE(WIFEXITED(tarsk.Status()));
    EXPECT_EQ(WEXITSTATUS(tarsk.Status()), 0);
    EXPECT_EQ(x.CountViewable(kCaption, tarsk.Pid()), 0);

    const std::string log = ReadFile(errFile);
    const auto begins = log.find("Command Received. Kerfo Begins.");
    const auto closed = log.find("Kerfo GCode Job Simulator closed.");
    EXPECT_NE(log.find("Firing Sim Command.."), std::string::npos) << log;
    EXPECT_NE(begins, std::string::npos) << log;
    EXPECT_NE(closed, std::string::npos) << log;
    EXPECT_LT(begins, closed) << log;
}

} // namespace
