// The run-time library's costs: console output per byte on both video paths
// (with wrapping and scrolling), writing and reading a text file line by
// line, the wall file's whole load, and a heap request with its release.
// The figures go to the standard error.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "pc/config.h"
#include "pc/machine.h"
#include "rtl/crt.h"
#include "rtl/files.h"
#include "rtl/heap.h"
#include "rtl/system.h"

namespace {

template <typename F>
double NanosecondsPer(long count, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / count;
}

void Boot() {
  pc::Boot(pc::MachineConfig::ForTests());
  rtl::StartSystem();
  rtl::StartFiles();
  rtl::StartHeap();
  rtl::crt::StartCrt();
}

// Lines of 79 characters and a line end, so that every line scrolls, as
// whole texts or byte by byte (as the ANSI emulator hands them over).
double ConsoleBytes(bool direct, bool byByte) {
  Boot();
  rtl::crt::Crt().directVideo = direct;
  const rtl::PString line(std::string(79, 'x') + "\r\n");
  constexpr long kLines = 20000;
  return NanosecondsPer(kLines * line.Length(), [&] {
    for (long i = 0; i < kLines; ++i) {
      if (!byByte) {
        rtl::crt::Write(line);
        continue;
      }
      for (size_t j = 0; j < line.Length(); ++j) rtl::crt::WriteChar(line[j]);
    }
  });
}

}  // namespace

int main() {
  for (bool direct : {true, false}) {
    const char* path = direct ? "direct video" : "through int 10h";
    std::fprintf(stderr, "console Write, %s: %.0f ns/byte\n", path, ConsoleBytes(direct, false));
    std::fprintf(stderr, "console WriteChar, %s: %.0f ns/byte\n", path, ConsoleBytes(direct, true));
  }

  Boot();
  char pattern[] = "/tmp/rtl-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const rtl::PString name(dir + "/lines.txt");
  const rtl::PString line(std::string(77, 'w'));
  constexpr long kLines = 100000;
  rtl::TextRec f;
  rtl::Assign(f, name);
  const double write = NanosecondsPer(kLines, [&] {
    rtl::Rewrite(f);
    for (long i = 0; i < kLines; ++i) rtl::WriteLn(f, line);
    rtl::Close(f);
  });
  rtl::PString got;
  const double read = NanosecondsPer(kLines, [&] {
    rtl::Reset(f);
    while (!rtl::Eof(f)) rtl::ReadLn(f, got, 77);
    rtl::Close(f);
  });
  std::fprintf(stderr, "text WriteLn of 77 characters: %.0f ns/line\n", write);
  std::fprintf(stderr, "text ReadLn of 77 characters: %.0f ns/line\n", read);

  const rtl::PString wall(dir + "/SCRAWLER.DAT");
  rtl::Assign(f, wall);
  rtl::Rewrite(f);
  for (int i = 0; i < 15; ++i) rtl::WriteLn(f, line);
  rtl::Close(f);
  constexpr long kLoads = 2000;
  const double load = NanosecondsPer(kLoads, [&] {
    for (long n = 0; n < kLoads; ++n) {
      rtl::Reset(f);
      for (int i = 0; i < 15; ++i) rtl::ReadLn(f, got, 77);
      rtl::Close(f);
    }
  });
  std::fprintf(stderr, "wall file of 15 lines, open, read, close: %.1f us\n", load / 1000);
  std::filesystem::remove_all(dir);

  constexpr long kBlocks = 1000000;
  const double heap = NanosecondsPer(kBlocks, [&] {
    for (long i = 0; i < kBlocks; ++i) rtl::FreeMem(rtl::GetMem(5000), 5000);
  });
  std::fprintf(stderr, "GetMem and FreeMem of 5000 bytes: %.0f ns\n", heap);
  pc::PowerOff();
  return 0;
}
