// The modbus-sim program: serves its slaves on the link, says "ready COMn",
// logs every request, takes values and faults from its command line and
// cleans up when stopped.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "tests/sim/ModbusFixture.h"
#include "tests/sim/Program.h"

namespace simtest {
namespace {

// Each test gets its own temporary folder for the program's ports and log, removed afterwards.
class ModbusProgramTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = MakeTempDir(); }
    void TearDown() override { RemoveTree(dir_); }
    bool Ready(Program& p, int com)
    {
        // Reads the program's output until the line announcing the port appears, and reports
        // whether it was found.
        const std::string ready = "ready COM" + std::to_string(com) + "\n";
        return p.OutputUntil(ready).find(ready) != std::string::npos;
    }
    std::string dir_;
};

TEST_F(ModbusProgramTest, ServesLogsAndCleansUpOnEachStopSignal)
{
    // Each stop signal gets its own run of the program in the same folder, with the same log path.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string log = dir_ + "/requests.log";
        Program p(MODBUS_SIM_PATH, {"--ports", dir_, "--com", "7", "--slaves", "1,5", "--log", log});
        ASSERT_TRUE(Ready(p, 7));
        const std::string link = dir_ + "/COM7";
        // Without --pnp, no .pnp file is made beside the link.
        EXPECT_FALSE(PathExists(link + ".pnp"));
        {
            PcPort pc(link);
            // Registers 30 and 31 hold float 15. The 9-byte reply is 3 header bytes, 4 data bytes
            // and the CRC.
            const Bytes reply = pc.Ask(ReadFrame(5, 30, 2), 9);
            ASSERT_EQ(reply.size(), 9u);
            EXPECT_EQ(FloatAt(reply, 3), 5.0f) << "float 15 is the slave's address";
            pc.Write(ReadFrame(2, 0, 2));
            EXPECT_TRUE(pc.ReadUntilQuiet(300).empty()) << "slave 2 is not on this line";
            // Three bytes with nothing to follow make a cut-short request, which the log must show
            // as dropped.
            pc.Write({0x01, 0x03, 0x00});
            pc.ReadUntilQuiet(100);
            // The request without a reply and the cut-short one are logged
            // once the simulator read them (a busy machine may take its time).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Polls the log for up to 10 seconds, with each short quiet read serving as the pause
            // between looks.
            while (std::chrono::steady_clock::now() < deadline &&
                   (ReadText(log).find(" 02 03 00 00 00 02 ") == std::string::npos ||
                    ReadText(log).find(" 01 03 00 (dropped)\n") == std::string::npos))
                pc.ReadUntilQuiet(50, 50);
        }
        // A clean stop exits with 0 and removes the link.
        EXPECT_EQ(p.StopWith(signal), 0);
        EXPECT_FALSE(PathExists(link));
        const std::string text = ReadText(log);
        // Log lines show the request bytes in hex: slave 5, function 3, start 0x001E (register
        // 30), count 2.
        EXPECT_NE(text.find(" 05 03 00 1E 00 02 "), std::string::npos) << text;
        EXPECT_NE(text.find(" 02 03 00 00 00 02 "), std::string::npos) << text;
        EXPECT_NE(text.find(" 01 03 00 (dropped)\n"), std::string::npos) << text;
        // Each line starts with the date and the time to the millisecond.
        EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} 05 03 )"))) << text;
    }
}

TEST_F(ModbusProgramTest, ValuesAndFaultsFromTheCommandLine)
{
    // Forty registers give floats 0 to 19. NaN and -inf are pinned on slave 1 and 1e30 on slave 3.
    // Slave 2 gets a silence without a count, while slaves 3 and 1 get counted faults.
    Program p(MODBUS_SIM_PATH, {"--ports", dir_, "--com", "3", "--registers", "40", "--frozen", "--pnp", "USB\\VID_0403&PID_6001\\M1",
                                "--value", "1:3:nan", "--value", "1:4:-inf", "--value", "3:0:1e30",
                                "--fault", "silence,slave=2", "--fault", "bad-crc,slave=3,count=2",
                                "--fault", "exception,slave=1,code=6,count=1"});
    ASSERT_TRUE(Ready(p, 3));
    EXPECT_NE(ReadText(dir_ + "/COM3.pnp").find("PID_6001"), std::string::npos);
    PcPort pc(dir_ + "/COM3");
    // The first request to slave 1 spends its single exception, code 6. That reply is 5 bytes: 3
    // plus the CRC.
    EXPECT_EQ(pc.Ask(ReadFrame(1, 0, 2), 5), WithCrc({0x01, 0x83, 0x06}));
    // Once the exception is spent, slave 1 answers normally: 38 registers make 76 data bytes, or
    // 81 with header and CRC.
    const Bytes block = pc.Ask(ReadFrame(1, 0, 38), 81);
    ASSERT_EQ(block.size(), 81u);
    EXPECT_TRUE(std::isnan(FloatAt(block, 3 + 4 * 3)));
    EXPECT_EQ(FloatAt(block, 3 + 4 * 4), -INFINITY);
    // Registers 38 to 41 run past the 40 of the map, so exception 2 comes.
    pc.Write(ReadFrame(1, 38, 4));
    EXPECT_EQ(pc.ReadUntilQuiet(300), WithCrc({0x01, 0x83, 0x02})) << "40 registers only";
    pc.Write(ReadFrame(2, 0, 2));
    EXPECT_TRUE(pc.ReadUntilQuiet(300).empty());
    // A bad CRC with count 2 spoils the first two replies only. The value is right in all three,
    // so only the checksum is altered.
    for (int k = 0; k < 3; ++k) {
        const Bytes reply = pc.Ask(ReadFrame(3, 0, 2), 9);
        ASSERT_EQ(reply.size(), 9u);
        EXPECT_EQ(CrcOk(reply), k == 2) << k;
        EXPECT_EQ(FloatAt(reply, 3), 1e30f);
    }
    EXPECT_EQ(p.StopWith(SIGTERM), 0);
}

TEST_F(ModbusProgramTest, PeriodicFaultsSpoilRepliesInTurn)
{
    // With --faults 1 the program announces its faults on the output, and the test waits until two
    // are listed.
    Program p(MODBUS_SIM_PATH, {"--ports", dir_, "--com", "4", "--slaves", "1", "--faults", "1"});
    ASSERT_TRUE(Ready(p, 4));
    // Two faults wait in line: the first reply is lost, the second has a bad CRC.
    ASSERT_NE(p.OutputUntil("fault 2\n").find("fault 1\nfault 2\n"), std::string::npos);
    PcPort pc(dir_ + "/COM4");
    pc.Write(ReadFrame(1, 0, 2));
    EXPECT_TRUE(pc.ReadUntilQuiet(300).empty());
    // The first reply was lost; this one carries the second fault.
    const Bytes reply = pc.Ask(ReadFrame(1, 0, 2), 9);
    ASSERT_EQ(reply.size(), 9u);
    EXPECT_FALSE(CrcOk(reply));
    EXPECT_EQ(p.StopWith(SIGTERM), 0);
}

TEST_F(ModbusProgramTest, RefusesBadArguments)
{
    // Each list lacks a required option or gives a value the program must refuse: no ports, no
    // com, com 0, an empty slave, slave 248, zero registers, a value without its float or with a
    // word, an unknown fault, a pause that is not a duration, count 0, --faults 0, or an unknown
    // option.
    const std::vector<std::vector<std::string>> bad = {
        {"--com", "1"},
        {"--ports", dir_},
        {"--ports", dir_, "--com", "0"},
        {"--ports", dir_, "--com", "1", "--slaves", "1,,2"},
        {"--ports", dir_, "--com", "1", "--slaves", "248"},
        {"--ports", dir_, "--com", "1", "--registers", "0"},
        {"--ports", dir_, "--com", "1", "--value", "1:2"},
        {"--ports", dir_, "--com", "1", "--value", "1:2:volts"},
        {"--ports", dir_, "--com", "1", "--fault", "flood"},
        {"--ports", dir_, "--com", "1", "--fault", "delay,pause=soon"},
        {"--ports", dir_, "--com", "1", "--fault", "no-reply,count=0"},
        {"--ports", dir_, "--com", "1", "--faults", "0"},
        {"--ports", dir_, "--com", "1", "--surprise"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.back());
        Program p(MODBUS_SIM_PATH, args);
        // Each refused argument list must exit with 2 and print usage.
        EXPECT_EQ(p.Wait(), 2);
        EXPECT_NE(p.OutputUntil("usage").find("usage"), std::string::npos);
    }
    // Arguments it takes but a port it cannot make: a plain failure.
    Program p(MODBUS_SIM_PATH, {"--ports", dir_ + "/missing", "--com", "1", "--slaves", "1,1"});
    // This run exits with 1, not 2, and its output must contain "distinct", given the slave list
    // 1,1.
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_NE(p.OutputUntil("distinct").find("distinct"), std::string::npos);
}

}  // namespace
}  // namespace simtest
