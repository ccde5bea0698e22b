// A machine with drive D: on a scratch directory, current there, a clean
// run-time library with a guarded heap, and the DOS shell started. The DOS
// environment is what env() held at the last Reboot.
#pragma once
#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>

#include "pc/abi/dos.h"
#include "pc/cpu.h"
#include "rtl/files.h"
#include "rtl/heap.h"
#include "rtl/hostdir.h"
#include "rtl/system.h"
#include "shell/doscall.h"
#include "shell/startup.h"
#include "shell/swapmask.h"
#include "support/fixture.h"

// Any store, a swap file not reserved on a network drive (the door's mask).
constexpr uint16_t kAnyStore = shell::SwapMask::Stores | shell::SwapMask::NoNetReserve;

class ShellTest : public MachineTest {
 protected:
  void SetUp() override { Reboot(); }

  void Reboot(const std::map<std::string, std::string>& env = {}) {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.drives['D'] = dir.Path();
    config.environment = env;
    configure(config);
    Boot(config);
    rtl::StartSystem();
    rtl::StartFiles();
    rtl::StartHeap();
    rtl::Heap().heapError = &rtl::NoBlockOnFailure;
    shell::StartShell();
    pc::Regs r;
    r.SetDl(3);  // D:
    shell::DosCall(pc::DosFn::SelectDisk, r);
  }

  void MakeDir(const std::string& leaf) const { ::mkdir(dir.Host(leaf).c_str(), 0755); }

  // A chance to change the machine before it boots.
  std::function<void(pc::MachineConfig&)> configure = [](pc::MachineConfig&) {};
  HostDir dir;
};
