// A fresh machine with a clean run-time library, and a watch on int 21h that
// records what the program writes to the standard output and the exit code
// it hands to DOS, then passes every call on to DOS.
#pragma once
#include <optional>
#include <string>

#include "pc/cpu.h"
#include "pc/interrupts.h"
#include "rtl/files.h"
#include "rtl/system.h"
#include "support/fixture.h"

class RtlTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    rtl::StartSystem();
    rtl::StartFiles();
    pc::Interrupts& ints = pc::TheMachine().Ints();
    const pc::FarPtr dos = pc::GetIntVec(0x21);
    pc::SetIntVec(0x21, ints.RegisterNative([this, dos](pc::Regs& r) {
      if (r.Ah() == 0x40 && r.bx == rtl::kStdOutHandle) {
        for (uint16_t i = 0; i < r.cx; ++i) {
          stdOut += static_cast<char>(pc::Peek(r.ds, static_cast<uint16_t>(r.dx + i)));
        }
      }
      if (r.Ah() == 0x4C) dosExitCode = r.Al();
      pc::TheMachine().Ints().Call(dos, r);
    }));
  }

  std::string stdOut;
  std::optional<uint8_t> dosExitCode;
};
