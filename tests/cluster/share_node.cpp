// A helper program of the cluster tests: a DOS process on one host that
// opens files through int 21h as the door does, on the commands of its
// standard input, one answer line each:
//
//   open MODE HOSTPATH   "ok" or "error N"; the handle is held (MODE in hex)
//   close                closes the handle opened last: "closed"
//
// `share_node table` prints DOS's sharing table instead: the 15 modes in
// hex, then for a writable file and for a read-only one 15 rows of 15
// verdicts (Y lets the next open in, N refuses it).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/config.h"
#include "pc/cpu.h"
#include "pc/machine.h"
#include "support/sharing_table.h"

namespace {

constexpr uint16_t kScratch = 0x9000;

void PrintTable() {
  const auto modes = sharing::TableModes();
  for (uint8_t mode : modes) std::printf("%x ", mode);
  std::printf("\n");
  for (bool readOnly : {false, true}) {
    for (int row = 0; row < 15; ++row) {
      for (int column = 0; column < 15; ++column) {
        std::putchar(sharing::TableSays(row, column, readOnly) ? 'Y' : 'N');
      }
      std::putchar('\n');
    }
  }
}

// int 21h as a program calls it; the carry flag set gives "error N".
std::string Call(pc::Regs& r) {
  pc::Intr(0x21, r);
  return r.Carry() ? "error " + std::to_string(r.ax) : "ok";
}

std::string Open(uint8_t mode, const std::string& hostPath, std::vector<uint16_t>& held) {
  const std::string name = "C:" + hostPath;  // C: is the host's root
  for (size_t i = 0; i <= name.size(); ++i) {
    pc::Poke(kScratch, static_cast<uint16_t>(i), i < name.size() ? name[i] : 0);
  }
  pc::Regs r;
  r.ds = kScratch;
  r.dx = 0;
  r.SetAh(0x3D);
  r.SetAl(mode);
  const std::string answer = Call(r);
  if (answer == "ok") held.push_back(r.ax);
  return answer;
}

std::string Close(std::vector<uint16_t>& held) {
  if (held.empty()) return "error nothing held";
  pc::Regs r;
  r.SetAh(0x3E);
  r.bx = held.back();
  held.pop_back();
  const std::string answer = Call(r);
  return answer == "ok" ? "closed" : answer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "table") {
    PrintTable();
    return 0;
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: share_node [table]\n");
    return 2;
  }
  pc::Boot(pc::MachineConfig::ForTests());
  std::vector<uint16_t> held;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string verb, mode, path;
    words >> verb >> mode >> path;
    std::string answer = "error bad command";
    if (verb == "open" && !path.empty()) {
      answer = Open(static_cast<uint8_t>(std::strtoul(mode.c_str(), nullptr, 16)), path, held);
    } else if (verb == "close") {
      answer = Close(held);
    }
    std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
  }
  pc::PowerOff();
  return 0;
}
