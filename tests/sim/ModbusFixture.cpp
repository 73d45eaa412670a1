/*
 * Sends a request through the programs' serial component, pumps events until enough bytes are
 * counted or the deadline passes, then copies out what is queued.
 */
#include "tests/sim/ModbusFixture.h"

#include "tests/support/TestSupport.h"

namespace simtest {

Bytes ModbusSimTest::AskThroughComm(const Bytes& request, std::size_t expected, int deadlineMs)
{
    serial::TComm& comm = Comm();
    // Zeroing the count first means the wait below counts only this reply's bytes.
    comm.SetDataCount(0);
    comm.OutputBlockByte(request, static_cast<uint32_t>(request.size()));
    testsupport::PumpUntil([&] { return comm.DataCount() >= expected; }, deadlineMs);
    const uint8_t* data = nullptr;
    const int32_t last = comm.ReadInputByte(data);
    // ReadInputByte gives the index of the last queued byte, so last + 1 bytes are copied; a
    // negative index yields an empty reply.
    return last < 0 ? Bytes{} : Bytes(data, data + last + 1);
}

}  // namespace simtest
