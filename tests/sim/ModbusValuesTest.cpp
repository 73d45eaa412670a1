// What the slaves answer: the quantities of each slave as floats whose data
// bytes are the little-endian image, read through the programs' serial
// component and through a plain client; the edges of the map; the cutting of
// the request stream.
#include <cmath>
#include <limits>
#include <thread>

#include "tests/sim/ModbusFixture.h"

namespace simtest {

namespace {

using namespace std::chrono_literals;

// Gives the float's four bytes in host memory order, so that NaN and -0.0 are compared by their
// bits rather than by float equality.
Bytes Image(float v)
{
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

TEST_F(ModbusSimTest, EachQuantityOfEachSlaveReadThroughTheSerialComponent)
{
    for (int slave : {1, 2, 3}) {
        for (int q = 0; q < sim::kModbusQuantities; ++q) {
            SCOPED_TRACE(testing::Message() << "slave " << slave << " quantity " << q);
            // Quantity q sits at register 2q, two registers per float.
            const Bytes reply = AskThroughComm(ReadFrame(static_cast<uint8_t>(slave), static_cast<uint16_t>(2 * q), 2), 9);
            ASSERT_EQ(reply.size(), 9u);
            EXPECT_TRUE(CrcOk(reply));
            // The header is the slave address, function 3 and byte count 4.
            EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 3), Bytes({static_cast<uint8_t>(slave), 0x03, 0x04}));
            EXPECT_EQ(FloatAt(reply, 3), sim_->Value(slave, q));
        }
    }
}

TEST_F(ModbusSimTest, BlockOfNineteenFloatsReadByAPlainClient)
{
    for (int slave : {1, 2, 3}) {
        SCOPED_TRACE(slave);
        // 38 registers are 19 floats: 76 data bytes, or 81 with header and CRC.
        const Bytes reply = pc_->Ask(ReadFrame(static_cast<uint8_t>(slave), 0, 38), 81);
        ASSERT_EQ(reply.size(), 81u);
        EXPECT_TRUE(CrcOk(reply));
        EXPECT_EQ(reply[2], 76);
        for (int k = 0; k < 19; ++k)
            EXPECT_EQ(FloatAt(reply, 3 + 4 * k), sim_->Value(slave, k)) << k;
        // The last float is 1.0: its image 00 00 80 3F, in that order.
        EXPECT_EQ(Bytes(reply.begin() + 75, reply.begin() + 79), Bytes({0x00, 0x00, 0x80, 0x3F}));
    }
}

TEST_F(ModbusSimTest, QuantitiesSuitTheirUnitsAndAgreeWithEachOther)
{
    // Each slave runs alone after a restart, including 247, the highest address the simulator
    // accepts.
    for (int slave : {1, 2, 3, 4, 5, 6, 7, 247}) {
        SCOPED_TRACE(slave);
        sim::ModbusSimOptions o;
        o.slaves = {slave};
        Restart(o);
        auto v = [&](int q) { return static_cast<double>(sim_->Value(slave, q)); };
        // Indices as this test reads them: 0 is voltage, 2 frequency, 3 current and 5 the phase in
        // degrees, converted here to radians.
        const double u = v(0), f = v(2), i = v(3), phase = v(5) * M_PI / 180.0;
        EXPECT_NEAR(u, 230, 8);
        EXPECT_NEAR(f, 50, 0.1);
        EXPECT_GT(i, 0.5);
        EXPECT_LT(i, 10);
        EXPECT_GT(v(5), 0);
        EXPECT_LT(v(5), 90);
        // Floats 6, 7, 8 and 9 must follow the phase as power factor, active, apparent and
        // reactive power, within 1 %.
        EXPECT_NEAR(v(6), std::cos(phase), 1e-5);
        EXPECT_NEAR(v(7), u * i * std::cos(phase), 0.01 * u * i);
        EXPECT_NEAR(v(8), u * i, 0.01 * u * i);
        EXPECT_NEAR(v(9), u * i * std::sin(phase), 0.01 * u * i);
        // The power triangle: P squared plus Q squared equals S squared.
        EXPECT_NEAR(v(7) * v(7) + v(9) * v(9), v(8) * v(8), 0.01 * v(8) * v(8));
        for (int thd : {10, 11}) {
            EXPECT_GT(v(thd), 0.0);
            EXPECT_LT(v(thd), 0.1) << "a fraction, not percent";
        }
        // Floats 12 and 13 are crest factors near the square root of 2, and floats 1 and 4 are the
        // peaks they imply.
        EXPECT_NEAR(v(12), 1.414, 0.03);
        EXPECT_NEAR(v(13), 1.414, 0.06);
        EXPECT_NEAR(v(1), u * v(12), 0.001 * u);
        EXPECT_NEAR(v(4), i * v(13), 0.001 * i);
        // Float 15 carries the slave address, and floats 19 to 64 are zero.
        EXPECT_EQ(v(15), slave);
        for (int q = 19; q < 65; ++q)
            EXPECT_EQ(v(q), 0.0) << q;
    }
}

TEST_F(ModbusSimTest, ValuesDifferPerSlaveAndDriftSmoothlyUntilFrozen)
{
    // SetUp leaves the simulator frozen, so values hold still over the sleep.
    EXPECT_NE(sim_->Value(1, 0), sim_->Value(2, 0));
    EXPECT_NE(sim_->Value(2, 3), sim_->Value(3, 3));
    const float frozen = sim_->Value(1, 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sim_->Value(1, 0), frozen);

    sim_->SetFrozen(false);
    const float before = sim_->Value(1, 0);
    // Once unfrozen, the loop waits up to 3 seconds for the value to change, and the change must
    // then be smaller than 1.
    const auto deadline = Clock::now() + 3s;
    while (sim_->Value(1, 0) == before && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    const float after = sim_->Value(1, 0);
    EXPECT_NE(after, before);
    EXPECT_LT(std::fabs(after - before), 1.0f) << "no jumps";
}

TEST_F(ModbusSimTest, PinnedValuesGoOutBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN, the infinities, a huge value and negative zero must go out unchanged. Comparing images
    // catches a changed NaN payload or sign of zero that float equality would miss.
    for (float v : {nan, inf, -inf, 1e30f, -0.0f}) {
        SCOPED_TRACE(v);
        sim_->SetValue(2, 7, v);
        // Float 7 sits at registers 14 and 15.
        const Bytes reply = pc_->Ask(ReadFrame(2, 14, 2), 9);
        ASSERT_EQ(reply.size(), 9u);
        EXPECT_EQ(Bytes(reply.begin() + 3, reply.begin() + 7), Image(v));
        EXPECT_EQ(Image(sim_->Value(2, 7)), Image(v));
        EXPECT_EQ(FloatAt(pc_->Ask(ReadFrame(1, 14, 2), 9), 3), sim_->Value(1, 7)) << "only that slave's float";
    }
    // A float beyond the quantities can be pinned as well; clearing gives back the quantity.
    sim_->SetValue(3, 64, 1e30f);
    EXPECT_EQ(FloatAt(pc_->Ask(ReadFrame(3, 128, 2), 9), 3), 1e30f);
    // Clearing the pin brings back a finite computed quantity.
    sim_->ClearValue(2, 7);
    EXPECT_TRUE(std::isfinite(sim_->Value(2, 7)));
    EXPECT_EQ(FloatAt(pc_->Ask(ReadFrame(2, 14, 2), 9), 3), sim_->Value(2, 7));
}

TEST_F(ModbusSimTest, EdgesOfTheMap)
{
    // Every quantity index the recorder can poll is answered: floats 0 to 64.
    EXPECT_EQ(pc_->Ask(ReadFrame(1, 128, 2), 9), WithCrc({0x01, 0x03, 0x04, 0, 0, 0, 0}));
    // Each request comes with the exact reply it must get. Modbus allows at most 125 registers per
    // read, so 126 brings exception 3, while function 4 and a write with function 16 bring
    // exception 1.
    const struct {
        const char* name;
        Bytes request;
        Bytes reply;  // empty: none at all
    } cases[] = {
        {"register range beyond the map", ReadFrame(1, 129, 2), WithCrc({0x01, 0x83, 0x02})},
        {"more registers than one reply holds", ReadFrame(2, 0, 126), WithCrc({0x02, 0x83, 0x03})},
        {"another function", WithCrc({0x03, 0x04, 0x00, 0x00, 0x00, 0x02}), WithCrc({0x03, 0x84, 0x01})},
        {"a write", WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x12, 0x34}), WithCrc({0x01, 0x90, 0x01})},
        {"absent slave", ReadFrame(4, 0, 2), {}},
        {"broadcast", ReadFrame(0, 0, 2), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A reply is read whole however late a busy machine brings it, then
        // the line must stay quiet; none at all is told by quiet alone.
        pc_->Write(c.request);
        // An expected reply is awaited for up to 10 seconds, and a trailing quiet read catches any
        // extra bytes.
        Bytes got = c.reply.empty() ? Bytes{} : pc_->Read(c.reply.size(), 10000);
        const Bytes more = pc_->ReadUntilQuiet(300);
        got.insert(got.end(), more.begin(), more.end());
        EXPECT_EQ(got, c.reply);
    }
    // A smaller map ends earlier.
    sim::ModbusSimOptions o;
    // 38 registers map floats 0 to 18, so a read of registers 36 to 39 runs past the map.
    o.registers = 38;
    Restart(o);
    EXPECT_EQ(pc_->Ask(ReadFrame(1, 0, 38), 81).size(), 81u);
    pc_->Write(ReadFrame(1, 36, 4));
    EXPECT_EQ(pc_->ReadUntilQuiet(300), WithCrc({0x01, 0x83, 0x02}));
    // Float 19 lies outside this map and reads as zero.
    EXPECT_EQ(sim_->Value(1, 19), 0.0f);
}

TEST_F(ModbusSimTest, RequestsAreCutFromTheStreamAndLogged)
{
    const Bytes a = ReadFrame(1, 0, 2), b = ReadFrame(2, 4, 2), absent = ReadFrame(9, 0, 2);
    // Noise before a request, and requests glued together.
    Bytes stream{0x55, 0x01, 0x03};
    for (const Bytes& r : {a, absent, b})
        stream.insert(stream.end(), r.begin(), r.end());
    pc_->Write(stream);
    const Bytes replies = pc_->Read(18);
    ASSERT_EQ(replies.size(), 18u);
    EXPECT_EQ(replies[0], 1);
    EXPECT_EQ(replies[9], 2);
    EXPECT_TRUE(CrcOk(Bytes(replies.begin(), replies.begin() + 9)));
    EXPECT_TRUE(CrcOk(Bytes(replies.begin() + 9, replies.end())));

    // A partial request dropped by the quiet line does not spoil the next one.
    pc_->Write(Bytes(a.begin(), a.begin() + 5));
    std::this_thread::sleep_for(60ms);
    pc_->Write(b);
    EXPECT_EQ(pc_->ReadUntilQuiet(300).size(), 9u);

    const std::vector<sim::ModbusRequestLogEntry> log = sim_->Requests();
    // The log holds four entries: a, the absent-slave request, b, and b again. The noise and the
    // dropped partial request do not appear.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].bytes, a);
    EXPECT_EQ(log[1].bytes, absent) << "requests to every address are logged";
    EXPECT_EQ(log[2].bytes, b);
    EXPECT_EQ(log[3].bytes, b);
    // Timestamps do not go backwards across the log.
    EXPECT_LE(log[0].at, log[3].at);
    sim_->ClearRequests();
    EXPECT_TRUE(sim_->Requests().empty());
}

TEST(ModbusSimStart, RefusesSlavesItCannotServe)
{
    testsupport::TempPortsDir dir;
    // Address 0, address 248 and a repeated slave are each refused before any port is made.
    const std::vector<std::vector<int>> bad = {{0}, {248}, {1, 2, 1}};
    for (const auto& slaves : bad) {
        sim::ModbusSimOptions o;
        o.portsDir = dir.Path();
        o.slaves = slaves;
        sim::ModbusSim s(o);
        std::string error;
        EXPECT_FALSE(s.Start(&error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(PathExists(s.PortPath()));
    }
    sim::ModbusSimOptions o;
    // A ports folder that does not exist also fails, with an error naming it.
    o.portsDir = dir.Path() + "/missing";
    sim::ModbusSim s(o);
    std::string error;
    EXPECT_FALSE(s.Start(&error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace simtest
