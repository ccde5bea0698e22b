// ansiview FILE: shows an ANSI file through the door's emulator on the
// machine's console, waits for a key and ends.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "console/ansi.h"
#include "pc/config.h"
#include "pc/host/backends.h"
#include "pc/machine.h"
#include "rtl/crt.h"

namespace {
// A DOS text file ends at its first Ctrl-Z (what follows, such as a
// description record, is not shown).
constexpr char kEndOfFile = 0x1A;

constexpr const char* kUsage = "usage: scrawler-ansiview FILE\nManual: scrawler-ansiview(1)\n";
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "ansiview: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes = bytes.substr(0, bytes.find(kEndOfFile));

  const pc::MachineConfig config = pc::MachineConfig::FromHost(1, argv);
  pc::Boot(config, pc::AllHostBackends());
  rtl::crt::StartCrt();
  console::StartAnsi();
  for (size_t i = 0; i < bytes.size(); i += rtl::PString::kMax) {
    console::AnsiWrite(rtl::PString(std::string_view(bytes).substr(i, rtl::PString::kMax)));
  }
  if (rtl::crt::ReadKey() == 0) rtl::crt::ReadKey();  // an extended key comes in two
  pc::PowerOff();
  return 0;
}
