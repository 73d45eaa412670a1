#pragma once
// A simulator on a fresh ports folder with the PC's end of its port opened.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/AnalyserSim.h"
#include "tests/sim/PcSide.h"

namespace simtest {

class SimTest : public ::testing::Test {
protected:
    void SetUp() override { Restart({}); }
    void TearDown() override
    {
        pc_.reset();
        sim_.reset();
        RemoveTree(dir_);
    }

    // (Re)starts the simulator with these options on COM5 of a new folder.
    void Restart(sim::SimOptions options, speed_t speed = B115200)
    {
        TearDown();
        dir_ = MakeTempDir();
        ASSERT_FALSE(dir_.empty());
        options.portsDir = dir_;
        options.com = 5;
        sim_ = std::make_unique<sim::AnalyserSim>(options);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
        pc_ = std::make_unique<PcPort>(sim_->PortPath(), speed);
        ASSERT_TRUE(pc_->IsOpen());
    }

    // Asserts that nothing arrives for quietMs.
    void ExpectSilence(int quietMs = 300)
    {
        const Bytes got = pc_->ReadUntilQuiet(quietMs, quietMs);
        EXPECT_TRUE(got.empty()) << got.size() << " unexpected bytes";
    }

    std::string dir_;
    std::unique_ptr<sim::AnalyserSim> sim_;
    std::unique_ptr<PcPort> pc_;
};

}  // namespace simtest
