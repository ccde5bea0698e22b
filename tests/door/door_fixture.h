// A fresh machine booted for a door run: a clean run-time library and door
// state, and a watch on int 21h that records what the program writes to the
// standard output (the local console's message channel) before passing
// every call on to DOS.
#pragma once
#include <string>

#include "door/options.h"
#include "pc/abi/vectors.h"
#include "pc/config.h"
#include "pc/cpu.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "rtl/crt.h"
#include "rtl/files.h"
#include "rtl/system.h"
#include "support/fixture.h"

class DoorTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    Start();
  }
  // Reboots with a changed configuration and starts afresh.
  void BootDoor(const pc::MachineConfig& config) {
    Boot(config);
    Start();
  }
  // The command tail as DOS hands it over, with the board directory in
  // PCEXPRESS when one is given.
  static pc::MachineConfig WithCommandLine(const std::string& tail, const std::string& board = "") {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.commandTail = tail;
    if (!board.empty()) config.environment["PCEXPRESS"] = board;
    return config;
  }

  std::string stdOut;

 private:
  void Start() {
    stdOut.clear();
    rtl::StartSystem();
    rtl::StartFiles();
    rtl::crt::StartCrt();
    door::StartDoorRun();
    const pc::FarPtr dos = pc::GetIntVec(pc::kDosInt);
    pc::SetIntVec(pc::kDosInt, pc::TheMachine().Ints().RegisterNative([this, dos](pc::Regs& r) {
      if (r.Ah() == 0x40 && r.bx == rtl::kStdOutHandle) {
        for (uint16_t i = 0; i < r.cx; ++i) {
          stdOut += static_cast<char>(pc::Peek(r.ds, static_cast<uint16_t>(r.dx + i)));
        }
      }
      pc::TheMachine().Ints().Call(dos, r);
    }));
  }
};
