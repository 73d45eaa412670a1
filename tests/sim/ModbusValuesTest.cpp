// What the slaves answer: the quantities of each slave as floats whose data
// bytes are the little-endian image, read through the programs' serial
// component and through a plain client.
#include <cmath>

#include "tests/sim/ModbusFixture.h"
#include "tests/support/TestSupport.h"

namespace simtest {

Bytes ModbusSimTest::AskThroughComm(const Bytes& request, std::size_t expected, int deadlineMs)
{
    serial::TComm& comm = Comm();
    comm.SetDataCount(0);
    comm.OutputBlockByte(request, static_cast<uint32_t>(request.size()));
    testsupport::PumpUntil([&] { return comm.DataCount() >= expected; }, deadlineMs);
    const uint8_t* data = nullptr;
    const int32_t last = comm.ReadInputByte(data);
    return last < 0 ? Bytes{} : Bytes(data, data + last + 1);
}

namespace {

TEST_F(ModbusSimTest, EachQuantityOfEachSlaveReadThroughTheSerialComponent)
{
    for (int slave : {1, 2, 3}) {
        for (int q = 0; q < sim::kModbusQuantities; ++q) {
            SCOPED_TRACE(testing::Message() << "slave " << slave << " quantity " << q);
            const Bytes reply = AskThroughComm(ReadFrame(static_cast<uint8_t>(slave), static_cast<uint16_t>(2 * q), 2), 9);
            ASSERT_EQ(reply.size(), 9u);
            EXPECT_TRUE(CrcOk(reply));
            EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 3), Bytes({static_cast<uint8_t>(slave), 0x03, 0x04}));
            EXPECT_EQ(FloatAt(reply, 3), sim_->Value(slave, q));
        }
    }
}

}  // namespace
}  // namespace simtest
