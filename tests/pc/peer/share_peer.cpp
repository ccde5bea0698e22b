// A helper program of the pc tests: another DOS process on the host. It
// boots its own machine, opens or creates a file through int 21h with a DOS
// open mode, prints what DOS answered ("ok" or "error N") and holds the file
// open until its standard input ends (or it is killed).
//
//   share_peer open MODE HOSTPATH      MODE in hex, as int 21h AL takes it
//   share_peer create 0 HOSTPATH
//   share_peer wait:MS MODE HOSTPATH   an open that may wait MS milliseconds
//                                      for the opens in its way (int 21h
//                                      AX=440Bh), on the host's clock; it
//                                      prints "waiting" before it opens
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/config.h"
#include "pc/cpu.h"
#include "pc/machine.h"

namespace {
constexpr uint16_t kScratch = 0x9000;
constexpr uint8_t kCreate = 0x3C;
constexpr uint8_t kOpen = 0x3D;
constexpr uint16_t kSetSharingRetry = 0x440B;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: share_peer open|create|wait:MS MODE HOSTPATH\n");
    return 2;
  }
  const std::string verb = argv[1];
  const auto mode = static_cast<uint8_t>(std::strtoul(argv[2], nullptr, 16));
  const std::string name = std::string("C:") + argv[3];  // C: is the host's root
  const bool waits = verb.rfind("wait:", 0) == 0;
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.clock.virtualTime = !waits;
  pc::Boot(config);
  if (waits) {
    pc::Regs retry;
    retry.ax = kSetSharingRetry;
    retry.dx = static_cast<uint16_t>(std::strtoul(verb.c_str() + 5, nullptr, 10));
    retry.cx = 1;
    pc::Intr(0x21, retry);
    std::printf("waiting\n");
    std::fflush(stdout);
  }
  for (size_t i = 0; i <= name.size(); ++i) {
    pc::Poke(kScratch, static_cast<uint16_t>(i), i < name.size() ? name[i] : 0);
  }
  pc::Regs r;
  r.ds = kScratch;
  r.dx = 0;
  r.SetAh(verb == "create" ? kCreate : kOpen);
  r.SetAl(mode);
  r.cx = 0;
  pc::Intr(0x21, r);
  if (r.Carry()) {
    std::printf("error %u\n", r.ax);
  } else {
    std::printf("ok\n");
  }
  std::fflush(stdout);
  char c;
  while (::read(0, &c, 1) > 0) {
  }
  pc::PowerOff();
  return 0;
}
