// The analyser-sim program: serves on its link, says "ready COMn", logs what
// it receives and cleans up when stopped.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/sim/PcSide.h"
#include "tests/sim/Program.h"

namespace simtest {
namespace {

// Each test gets a new temporary directory, removed with its contents afterwards.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = MakeTempDir(); }
    void TearDown() override { RemoveTree(dir_); }
    std::string dir_;
};

TEST_F(ProgramTest, ServesLogsAndCleansUpOnEachStopSignal)
{
    // Both stop signals run the same scenario, each with a new process in the same directory.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::string log = dir_ + "/frames.log";
        Program p(ANALYSER_SIM_PATH, {"--ports", dir_, "--com", "9", "--address", "3", "--model", "20", "--log", log});
        ASSERT_NE(p.OutputUntil("ready COM9\n").find("ready COM9\n"), std::string::npos);
        const std::string link = dir_ + "/COM9";
        EXPECT_NE(ReadText(link + ".pnp").find("PID_5737"), std::string::npos);
        {
            // The port is closed at the end of this block, before the stop signal is sent.
            PcPort pc(link);
            // The program was given address 3, so the request uses it. 13 registers are 26 data
            // bytes, plus address, function, byte count and two CRC bytes: 31.
            const Bytes reply = pc.Ask(ReadFrame(3, 2000, 13), 31);
            ASSERT_EQ(reply.size(), 31u);
            EXPECT_EQ(reply[3 + 19], 20);  // the model asked for
        }
        // The program must exit with code 0 on the signal and remove the link and its .pnp file.
        EXPECT_EQ(p.StopWith(signal), 0);
        EXPECT_FALSE(PathExists(link));
        EXPECT_FALSE(PathExists(link + ".pnp"));
        // The log shows the request in hex: address 03, function 03, register 07 D0 (2000) and
        // count 00 0D (13).
        EXPECT_NE(ReadText(log).find(" 03 03 07 D0 00 0D "), std::string::npos) << ReadText(log);
    }
}

TEST_F(ProgramTest, PlainPortHasNoUsbIdAndTakesTheWaveformFromTheCommandLine)
{
    Program p(ANALYSER_SIM_PATH, {"--ports", dir_, "--com", "4", "--plain", "--voltage", "110", "--current", "0", "--voltage-harmonics", "",
               "--frequency", "60"});
    ASSERT_NE(p.OutputUntil("ready COM4\n").find("ready COM4\n"), std::string::npos);
    EXPECT_FALSE(PathExists(dir_ + "/COM4.pnp"));
    PcPort pc(dir_ + "/COM4");
    // 8 registers from 100 are 16 data bytes, 21 with the header and CRC.
    const Bytes reply = pc.Ask(ReadFrame(1, 100, 8), 21);
    ASSERT_EQ(reply.size(), 21u);
    const Image m(reply, 100);
    EXPECT_NEAR(m.F(100), 110.0, 0.2);
    // Register 106 is data bytes 12 to 15, three floats after the first.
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
        Program p(ANALYSER_SIM_PATH, args);
        // Wait sends signal 0, so only the program's own exit ends it; 2 is the refusal code
        // expected.
        EXPECT_EQ(p.Wait(), 2);
        EXPECT_NE(p.OutputUntil("usage").find("usage"), std::string::npos);
    }
}

}  // namespace
}  // namespace simtest
