// The analyser-sim program: serves on its link, says "ready COMn", logs what
// it receives and cleans up when stopped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/sim/PcSide.h"

extern char** environ;

namespace simtest {
namespace {

class Program {
public:
    explicit Program(std::vector<std::string> args)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        args.insert(args.begin(), ANALYSER_SIM_PATH);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, ANALYSER_SIM_PATH, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
    }
    ~Program()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }

    // Output until it holds text or the deadline passed.
    std::string OutputUntil(const std::string& text, int deadlineMs = 5000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
        while (output_.find(text) == std::string::npos && Clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buf[512];
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0)
                break;
            output_.append(buf, static_cast<std::size_t>(n));
        }
        return output_;
    }

    // Exit status after a signal, or -1 when it did not end in time.
    int StopWith(int signal, int deadlineMs = 5000)
    {
        kill(pid_, signal);
        const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
        int status = 0;
        while (Clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }
    int Wait(int deadlineMs = 5000) { return StopWith(0, deadlineMs); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = MakeTempDir(); }
    void TearDown() override { RemoveTree(dir_); }
    std::string dir_;
};

TEST_F(ProgramTest, ServesLogsAndCleansUpOnEachStopSignal)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::string log = dir_ + "/frames.log";
        Program p({"--ports", dir_, "--com", "9", "--address", "3", "--model", "20", "--log", log});
        ASSERT_NE(p.OutputUntil("ready COM9\n").find("ready COM9\n"), std::string::npos);
        const std::string link = dir_ + "/COM9";
        EXPECT_NE(ReadText(link + ".pnp").find("PID_5737"), std::string::npos);
        {
            PcPort pc(link);
            const Bytes reply = pc.Ask(ReadFrame(3, 2000, 13), 31);
            ASSERT_EQ(reply.size(), 31u);
            EXPECT_EQ(reply[3 + 19], 20);  // the model asked for
        }
        EXPECT_EQ(p.StopWith(signal), 0);
        EXPECT_FALSE(PathExists(link));
        EXPECT_FALSE(PathExists(link + ".pnp"));
        EXPECT_NE(ReadText(log).find(" 03 03 07 D0 00 0D "), std::string::npos) << ReadText(log);
    }
}

TEST_F(ProgramTest, PlainPortHasNoUsbIdAndTakesTheWaveformFromTheCommandLine)
{
    Program p({"--ports", dir_, "--com", "4", "--plain", "--voltage", "110", "--current", "0", "--voltage-harmonics", "",
               "--frequency", "60"});
    ASSERT_NE(p.OutputUntil("ready COM4\n").find("ready COM4\n"), std::string::npos);
    EXPECT_FALSE(PathExists(dir_ + "/COM4.pnp"));
    PcPort pc(dir_ + "/COM4");
    const Bytes reply = pc.Ask(ReadFrame(1, 100, 8), 21);
    ASSERT_EQ(reply.size(), 21u);
    const Image m(reply, 100);
    EXPECT_NEAR(m.F(100), 110.0, 0.2);
    EXPECT_FLOAT_EQ(m.F(106), 60.0f);
    EXPECT_EQ(p.StopWith(SIGTERM), 0);
}

TEST_F(ProgramTest, RefusesBadArguments)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--com", "1"},
        {"--ports", dir_},
        {"--ports", dir_, "--com", "256"},
        {"--ports", dir_, "--com", "1", "--model", "7"},
        {"--ports", dir_, "--com", "1", "--voltage-harmonics", "1:0.5"},
        {"--ports", dir_, "--com", "1", "--surprise"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.back());
        Program p(args);
        EXPECT_EQ(p.Wait(), 2);
        EXPECT_NE(p.OutputUntil("usage").find("usage"), std::string::npos);
    }
}

}  // namespace
}  // namespace simtest
