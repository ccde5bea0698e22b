// A freshly booted test machine: virtual clock, headless console, no lines.
#pragma once
#include <gtest/gtest.h>

#include "pc/config.h"
#include "pc/machine.h"

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(pc::MachineConfig::ForTests()); }
  void TearDown() override { pc::PowerOff(); }
  // Reboots with a changed configuration.
  pc::Machine& Boot(const pc::MachineConfig& config) { return pc::Boot(config); }
};
