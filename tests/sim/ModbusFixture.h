#pragma once
// The simulated Modbus slaves on a fresh ports folder (set as COMPORTS_DIR),
// and the two ways tests talk to them: the programs' serial component and a
// plain pty client.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "serial/TComm1.h"
#include "sim/ModbusSim.h"
#include "tests/sim/PcSide.h"
#include "tests/support/PtyFixture.h"

namespace simtest {

// The float whose little-endian image is the four bytes at data, in that order.
inline float FloatAt(const Bytes& reply, std::size_t at)
{
    float v = 0;
    if (at + 4 <= reply.size())
        std::memcpy(&v, reply.data() + at, 4);
    return v;
}

class ModbusSimTest : public ::testing::Test {
protected:
    static constexpr int kCom = 2;

    void SetUp() override { Restart({}); }
    void TearDown() override
    {
        comm_.reset();
        pc_.reset();
        sim_.reset();
    }

    // (Re)starts the slaves with these options on COM2 of the folder, frozen.
    void Restart(sim::ModbusSimOptions options)
    {
        TearDown();
        options.portsDir = dir_.Path();
        options.com = kCom;
        sim_ = std::make_unique<sim::ModbusSim>(options);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
        sim_->SetFrozen(true);
        pc_ = std::make_unique<PcPort>(sim_->PortPath());
        ASSERT_TRUE(pc_->IsOpen());
    }

    // The programs' serial component on COM2, open (the plain client closed).
    serial::TComm& Comm()
    {
        if (!comm_) {
            pc_.reset();
            comm_ = std::make_unique<serial::TComm>(nullptr);
            comm_->SetCommPort(static_cast<serial::TComPortNumber>(kCom - 1));
            comm_->SetPortOpen(true);
        }
        return *comm_;
    }
    // Sends the request through the component and takes what is queued once
    // `expected` bytes came (or the deadline passed).
    Bytes AskThroughComm(const Bytes& request, std::size_t expected, int deadlineMs = 3000);

    // Asserts that nothing arrives at the plain client for quietMs.
    void ExpectSilence(int quietMs = 300)
    {
        const Bytes got = pc_->ReadUntilQuiet(quietMs, quietMs);
        EXPECT_TRUE(got.empty()) << got.size() << " unexpected bytes";
    }

    testsupport::TempPortsDir dir_;
    std::unique_ptr<sim::ModbusSim> sim_;
    std::unique_ptr<PcPort> pc_;
    std::unique_ptr<serial::TComm> comm_;
};

}  // namespace simtest
