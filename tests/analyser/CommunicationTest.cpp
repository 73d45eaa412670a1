// The analyser's request frames as they reach the instrument's end of the
// line, and the CRC that guards them.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>

#include "analyser/link/Communication.h"
#include "serial/TComm1.h"
#include "tests/support/PtyFixture.h"
#include "tests/support/TestSupport.h"

using namespace ovindra;
using Bytes = std::vector<uint8_t>;

namespace {

// The field is read by value: the record is packed.
int32_t MaxRxByte() { return Communication_data.MaxRxByte; }

// Appends the CRC of the whole frame as GetCRC computes it, low byte first and then high byte, and
// returns the longer copy. The expected frames below are built with it, so they match the
// program's byte order whatever the CRC value is.
Bytes WithCrc(Bytes frame)
{
    const uint16_t crc = GetCRC(frame, static_cast<uint16_t>(frame.size()));
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

// Each test opens its own pseudo-terminal port under a temporary folder, with its own number, and
// points the link at a fresh component on it. TearDown detaches the component and takes any
// pending reply, so a test that ends with the link waiting leaves nothing to the next test.
class LinkTest : public ::testing::Test {
protected:
    // The link's component on its own port n, open.
    void Open(int n)
    {
        pty = std::make_unique<testsupport::PtyPort>(dir.Path(), n);
        comm = std::make_unique<serial::TComm>(nullptr);
        // The port enumeration counts from zero, so port n is enumerator n - 1. The component must
        // be on the same number as the pseudo-terminal made just before it.
        comm->SetCommPort(static_cast<serial::TComPortNumber>(n - 1));
        comm->SetPortOpen(true);
        SetCommunicationComm(comm.get());
    }
    void TearDown() override
    {
        SetCommunicationComm(nullptr);
        ReplyTaken();
    }
    // Copies the whole send buffer, not just the last frame. Comparing copies taken before and
    // after a request shows whether a refused request touched any byte.
    Bytes Sent() const { return Bytes(SentBuff.begin(), SentBuff.end()); }

    // The members are destroyed in reverse order: the component closes before the pseudo-terminal
    // goes, and the folder is removed last.
    testsupport::TempPortsDir dir;
    // Answers any message box the link raises; the closed-port test expects it to have shown none.
    testsupport::ScriptedResponder boxes;
    std::unique_ptr<testsupport::PtyPort> pty;
    std::unique_ptr<serial::TComm> comm;
};

}  // namespace

// 0x4B37 is the published CRC-16/MODBUS check value for "123456789". A length of 0 leaves the
// initial value 0xFFFF, and a length past the data's end is cut to the data's size.
TEST(GetCRC, IsCrc16Modbus)
{
    const std::string check = "123456789";
    const Bytes digits(check.begin(), check.end());
    EXPECT_EQ(GetCRC(digits, 9), 0x4B37);
    EXPECT_EQ(GetCRC(digits, 0), 0xFFFF);
    EXPECT_EQ(GetCRC(digits, 60000), 0x4B37) << "never past the data";
    // A frame followed by its own CRC, low byte first, checks to 0.
    const Bytes frames[] = {{0x01}, {0x01, 0x03, 0x00, 0x64, 0x04, 0x32}, Bytes(2151, 0xA5), Bytes(4107, 0x00)};
    for (const Bytes& f : frames) {
        const Bytes sealed = WithCrc(f);
        EXPECT_EQ(GetCRC(sealed, static_cast<uint16_t>(sealed.size())), 0) << f.size();
    }
    // Known frame: read of two registers from 0 at slave 1.
    EXPECT_EQ(WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x02}), Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
}

// Function 3 frame: address, 3, then the register (100 = 0x0064) and the count (1074 = 0x0432),
// each high byte first. The expected reply length is 1074 registers × 2 bytes + 5 (address,
// function, byte count, CRC) = 2153.
TEST_F(LinkTest, ReadRequest)
{
    Open(201);
    // Zeroed first, so 2153 can only come from this request.
    Communication_data.MaxRxByte = 0;
    ASSERT_TRUE(ReadInstrumentCommand(1, 100, 1074));
    const Bytes frame = WithCrc({0x01, 0x03, 0x00, 0x64, 0x04, 0x32});
    EXPECT_EQ(pty->ReadExactly(8), frame);
    EXPECT_TRUE(pty->ReadExactly(1, 100).empty()) << "exactly the frame is sent";
    EXPECT_EQ(Bytes(SentBuff.begin(), SentBuff.begin() + 8), frame);
    EXPECT_EQ(MaxRxByte(), 2153);

    // 30001 = 0x7531. Two registers give 2 × 2 + 5 = 9 reply bytes.
    ASSERT_TRUE(ReadInstrumentCommand(0xF7, 30001, 2));
    EXPECT_EQ(pty->ReadExactly(8), WithCrc({0xF7, 0x03, 0x75, 0x31, 0x00, 0x02}));
    EXPECT_EQ(MaxRxByte(), 9);
}

// Function 0x10: register 2000 = 0x07D0, 26 bytes = 13 registers (0x000D), and byte count 0x1A.
// Then come the data and the CRC: 7 + 26 + 2 = 35 bytes.
TEST_F(LinkTest, WriteRequest)
{
    Open(202);
    // Preset to a value no write would compute, so the check below shows that the write left it
    // alone.
    Communication_data.MaxRxByte = 31;
    Bytes data(26);
    std::iota(data.begin(), data.end(), 0x40);
    ASSERT_TRUE(WriteInstrumentBlockByte(1, 2000, data, 26));
    const Bytes frame = pty->ReadExactly(35);
    ASSERT_EQ(frame.size(), 35u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 7), Bytes({0x01, 0x10, 0x07, 0xD0, 0x00, 0x0D, 0x1A}));
    EXPECT_EQ(Bytes(frame.begin() + 7, frame.begin() + 33), data);
    EXPECT_EQ(GetCRC(frame, 35), 0);
    EXPECT_EQ(MaxRxByte(), 31) << "a write expects no reply length";

    // The buffer's room: 119 data bytes fill all 128; more is refused.
    Bytes big(200, 0x5A);
    // The header is 7 bytes and the CRC 2, so 119 data bytes make 128. With 120 the frame would be
    // 129 bytes, and the request is refused.
    ASSERT_TRUE(WriteInstrumentBlockByte(1, 2100, big, 119));
    EXPECT_EQ(pty->ReadExactly(128).size(), 128u);
    // Byte 6 is the byte count, sent here as 119.
    EXPECT_EQ(SentBuff[6], 119);
    EXPECT_EQ(GetCRC(SentBuff, 128), 0);
    const Bytes before = Sent();
    // Each refused request returns false. It changes nothing in the buffer and puts nothing on the
    // line, which the next three checks confirm.
    EXPECT_FALSE(WriteInstrumentBlockByte(1, 2100, big, 120));
    EXPECT_FALSE(WriteInstrumentBlockByte(1, 2100, data, 27)) << "more than the data holds";
    EXPECT_EQ(Sent(), before);
    EXPECT_TRUE(pty->ReadExactly(1, 100).empty());
}

// The recording request is 14 bytes. It carries the address, 3, and 5000 = 0x1388, then 64 as two
// bytes and 192512 as four bytes, high byte first (00 02 F0 00), then the two one-byte values and
// the CRC. The expected reply length is 192512 × 4 + 8.
TEST_F(LinkTest, RecordingRequests)
{
    Open(203);
    ASSERT_TRUE(ReadInstrumentRecdorCommand(1, 5000, 64, 192512, 5, 4));
    const Bytes start = pty->ReadExactly(14);
    EXPECT_EQ(start, WithCrc({0x01, 0x03, 0x13, 0x88, 0x00, 0x40, 0x00, 0x02, 0xF0, 0x00, 0x05, 0x04}));
    EXPECT_EQ(MaxRxByte(), 192512 * 4 + 8);

    // With every value zero the expected length is only the 8 fixed bytes.
    ASSERT_TRUE(ReadInstrumentRecdorCommand(1, 5000, 0, 0, 0, 0));
    EXPECT_EQ(pty->ReadExactly(14), WithCrc({0x01, 0x03, 0x13, 0x88, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(MaxRxByte(), 8);

    ASSERT_TRUE(ReadInstrumentRecdorCommand(2, 5000, 128, 0x01020304u, 1, 2));
    // 0x01020304 is laid out high byte first after the two-byte 128 (00 80).
    EXPECT_EQ(Bytes(SentBuff.begin() + 4, SentBuff.begin() + 12), Bytes({0x00, 0x80, 0x01, 0x02, 0x03, 0x04, 1, 2}));
}

// The 35-byte write fills the buffer up to byte 34, and the 8-byte read then rewrites only bytes 0
// to 7. Its register 2116 = 0x0844. Byte 10 still holds write data, so Sent() is not the last
// frame alone.
TEST_F(LinkTest, LaterShorterFrameLeavesTheRestOfTheBuffer)
{
    Open(204);
    Bytes data(26, 0x77);
    ASSERT_TRUE(WriteInstrumentBlockByte(1, 2000, data, 26));
    ASSERT_TRUE(ReadInstrumentCommand(1, 2116, 2));
    EXPECT_EQ(SentBuff[2], 0x08);
    EXPECT_EQ(SentBuff[3], 0x44);
    EXPECT_EQ(SentBuff[10], 0x77) << "bytes after the last frame keep older contents";
}

// Once the port is closed, each request builder returns false. None of them changes the buffer or
// the expected reply length, and none shows a box.
TEST_F(LinkTest, ClosedPortSendsNothing)
{
    Open(205);
    ASSERT_TRUE(ReadInstrumentCommand(1, 100, 1074));
    pty->ReadExactly(8);
    comm->SetPortOpen(false);
    const Bytes before = Sent();
    Communication_data.MaxRxByte = 1234;
    const Bytes data(4, 1);
    EXPECT_FALSE(ReadInstrumentCommand(1, 8000, 1));
    EXPECT_FALSE(WriteInstrumentBlockByte(0, 8000, data, 2));
    EXPECT_FALSE(ReadInstrumentRecdorCommand(1, 5000, 64, 1024, 1, 1));
    EXPECT_EQ(Sent(), before);
    EXPECT_EQ(MaxRxByte(), 1234);
    EXPECT_TRUE(boxes.Shown.empty()) << "the builders test the port before sending";

    // Without a component the link acts as closed.
    SetCommunicationComm(nullptr);
    // A detached link also returns false. Reopening the port afterwards shows that nothing was
    // queued for it while it was closed or detached.
    EXPECT_FALSE(ReadInstrumentCommand(1, 100, 1074));
    EXPECT_EQ(MaxRxByte(), 1234);
    comm->SetPortOpen(true);
    EXPECT_TRUE(pty->ReadExactly(1, 100).empty());
}

// LeadingReplyLength returns the length of the reply at the block's start only when that reply is
// whole and its CRC checks; otherwise it returns 0. Lengths: keep-alive 3 + 4 + 2 = 9, settings 3
// + 26 + 2 = 31, acknowledgement 5 + 2 = 7, exception 3 + 2 = 5, write echo 6 + 2 = 8.
TEST(LeadingReplyLength, FindsTheWholeReplyABlockStartsWith)
{
    const Bytes keepAlive = WithCrc({1, 3, 4, 0, 0, 0, 0});
    const Bytes settings = WithCrc([] {
        Bytes b = {1, 3, 26};
        b.resize(29, 0x11);
        return b;
    }());
    const Bytes acknowledgement = WithCrc({1, 9, 0, 0xD0, 0x07});
    const Bytes exception = WithCrc({1, 0x83, 2});
    const Bytes echo = WithCrc({1, 0x10, 0x07, 0xD0, 0x00, 0x0D});
    auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    Bytes brokenSettings = settings;
    // Flips one data byte, so the settings reply fails its CRC and the block is rejected even
    // though a good reply follows it.
    brokenSettings[10] ^= 0xFF;
    const struct {
        const char* name;
        Bytes block;
        size_t length;
    } cases[] = {
        {"a keep-alive answer alone", keepAlive, 9},
        {"a keep-alive answer, then the settings", join(keepAlive, settings), 9},
        {"the settings, then a keep-alive answer", join(settings, keepAlive), 31},
        {"an acknowledgement, then more", join(acknowledgement, keepAlive), 7},
        {"an exception reply", join(exception, settings), 5},
        {"a write echoed", echo, 8},
        {"a reply cut short", Bytes(settings.begin(), settings.end() - 1), 0},
        {"a broken reply", join(brokenSettings, keepAlive), 0},
        {"bytes in front of a reply", join({0x00, 0xFF}, keepAlive), 0},
        {"too short for any reply", {1, 3, 0, 0}, 0},
        {"nothing", {}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(LeadingReplyLength(c.block), c.length) << c.name;
}

TEST_F(LinkTest, AnAnsweredRequestKeepsTheLinkBusyUntilItsReplyIsInOrOverdue)
{
    Open(206);
    // Fixes the line speed, and with it the line time that the reply deadlines below are measured
    // by.
    comm->SetBaudRate(serial::br115200);
    EXPECT_FALSE(LinkBusy());

    // A keep-alive read: busy until its nine bytes are queued.
    ASSERT_TRUE(ReadInstrumentCommand(1, 30001, 2));
    pty->ReadExactly(8);
    EXPECT_TRUE(LinkBusy());
    const Bytes reply = WithCrc({1, 3, 4, 0, 0, 0, 0});
    // Only 5 of the 9 reply bytes are written, so the link must stay busy until the other 4
    // arrive.
    ASSERT_TRUE(pty->Write(Bytes(reply.begin(), reply.begin() + 5)));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return comm->DataCount() == 5; }, 2000));
    EXPECT_TRUE(LinkBusy()) << "part of the reply is in";
    ASSERT_TRUE(pty->Write(Bytes(reply.begin() + 5, reply.end())));
    // The link stops being busy as soon as the whole reply is queued, before the program reads it.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !LinkBusy(); }, 2000));
    const uint8_t* block = nullptr;
    // Takes the queued block and reports it taken, as the program does with each reply.
    comm->ReadInputByte(block);
    ReplyTaken();
    EXPECT_FALSE(LinkBusy()) << "the block read ends the wait";

    // A write waits for its acknowledgement; reading any block ends the wait.
    const Bytes word(2, 0);
    // The pseudo-terminal never acknowledges this write, so only ReplyTaken ends the wait.
    ASSERT_TRUE(WriteInstrumentBlockByte(1, 36, word, 2));
    EXPECT_TRUE(LinkBusy());
    ReplyTaken();
    EXPECT_FALSE(LinkBusy());

    // A recording's start waits for its header; the stop is never answered.
    ASSERT_TRUE(ReadInstrumentRecdorCommand(1, 5000, 64, 1024, 0, 0));
    EXPECT_TRUE(LinkBusy());
    // The stop request leaves the link idle, although the start's header never came.
    ASSERT_TRUE(ReadInstrumentRecdorCommand(1, 5000, 0, 0, 0, 0));
    EXPECT_FALSE(LinkBusy());

    // A reply that does not come is overdue after its line time and a margin.
    ASSERT_TRUE(ReadInstrumentCommand(1, 2000, 13));
    EXPECT_TRUE(LinkBusy());
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !LinkBusy(); }, 3000));

    // A reply still coming in at its deadline is waited for once more, for
    // its missing bytes' time; one whose rest never comes is given up once
    // the line has stayed quiet for twice the longest pause, and its request
    // asked again (whose answer is then overdue in its turn).
    for (const bool restComes : {true, false}) {
        // Drains whatever the earlier requests left on the instrument's side, so the next 8 bytes
        // read are this round's request.
        pty->ReadAvailable();  // the requests sent before
        ASSERT_TRUE(ReadInstrumentCommand(1, 30001, 2));
        pty->ReadExactly(8);
        ASSERT_TRUE(pty->Write(Bytes(reply.begin(), reply.begin() + 5)));
        EXPECT_TRUE(testsupport::PumpUntil([&] { return comm->DataCount() == 5; }, 2000));
        // Waits 600 ms with only five of the nine bytes in, so the link is checked while the reply
        // is still partial long past its line time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        testsupport::PumpUntil([&] { return std::chrono::steady_clock::now() >= deadline; }, 2000);
        EXPECT_TRUE(LinkBusy()) << "the reply's first bytes are in";
        if (restComes) {
            ASSERT_TRUE(pty->Write(Bytes(reply.begin() + 5, reply.end())));
            EXPECT_TRUE(testsupport::PumpUntil([&] { return comm->DataCount() == reply.size(); }, 2000));
            EXPECT_FALSE(LinkBusy()) << "the whole reply is in";
        } else {
            // The limit covers the two longest pauses of quiet plus a margin. Once the wait is
            // given up, the same keep-alive request must appear again on the line.
            EXPECT_TRUE(testsupport::PumpUntil([&] { return !LinkBusy(); }, 2 * kLongestPauseMs + 3000));
            EXPECT_EQ(pty->ReadExactly(8), WithCrc({0x01, 0x03, 0x75, 0x31, 0x00, 0x02})) << "asked again";
        }
        // Clears the partial or whole block and the pending wait, so each round starts idle.
        comm->ReadInputByte(block);
        ReplyTaken();
    }

    // A closed port waits for nothing.
    ASSERT_TRUE(ReadInstrumentCommand(1, 2000, 13));
    // A request is pending when the port closes, yet the link reports not busy at once.
    comm->SetPortOpen(false);
    EXPECT_FALSE(LinkBusy());
    ReplyTaken();
}
