// DOS file services on the host: opening a name given in upper case whose
// host file is in lower case (a scan of the directory) in directories of
// growing size, opening a file that other handles hold open (the sharing
// check against each of them), and moving a file through int 21h in 128-byte
// text buffers.
// The figures go to the standard error.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/abi/dos.h"
#include "pc/abi/vectors.h"
#include "pc/config.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "support.h"

namespace {

using bench::NanosecondsPerCall;

constexpr uint16_t kScratch = 0x9000;

pc::Regs Int21(uint8_t ah, pc::Regs r) {
  r.SetAh(ah);
  pc::Intr(pc::kDosInt, r);
  return r;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/dosbench.XXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.drives['D'] = root;
  pc::Boot(config);
  pc::Dos& dos = pc::TheMachine().DosServices();

  int made = 0;
  for (int files : {10, 100, 1000, 10000}) {
    for (; made < files; ++made) std::ofstream(root + "/file" + std::to_string(made) + ".dat");
    const double exact = NanosecondsPerCall(
        2000, [&](int) { dos.CloseFile(dos.OpenFile("D:\\file5.dat", pc::OpenMode::Read).value); });
    const double folded = NanosecondsPerCall(
        2000, [&](int) { dos.CloseFile(dos.OpenFile("D:\\FILE5.DAT", pc::OpenMode::Read).value); });
    std::fprintf(stderr, "open+close in %5d files: exact name %8.0f ns, other case %9.0f ns\n",
                 files, exact, folded);
  }

  namespace Mode = pc::OpenMode;
  for (int held : {0, 1, 10}) {
    std::vector<uint16_t> handles;
    for (int i = 0; i < held; ++i) {
      handles.push_back(dos.OpenFile("D:\\file5.dat", Mode::Read | Mode::SharingDenyNone).value);
    }
    const double shared = NanosecondsPerCall(2000, [&](int) {
      dos.CloseFile(dos.OpenFile("D:\\file5.dat", Mode::Read | Mode::SharingDenyWrite).value);
    });
    const double refused = NanosecondsPerCall(
        2000, [&](int) { dos.OpenFile("D:\\file5.dat", Mode::ReadWrite | Mode::SharingDenyAll); });
    std::fprintf(
        stderr,
        "open+close deny write with %2d other opens: %8.0f ns; a refused deny all %8.0f ns\n", held,
        shared, refused);
    for (uint16_t h : handles) dos.CloseFile(h);
  }

  const uint16_t h = dos.CreateFile("D:\\BIG.DAT", 0).value;
  constexpr int kChunks = 8192;  // 1 MiB
  pc::Regs r;
  r.bx = h;
  r.cx = 128;
  r.ds = kScratch;
  r.dx = 0;
  const double write = NanosecondsPerCall(kChunks, [&](int) { Int21(pc::DosFn::Write, r); });
  dos.SeekFile(h, pc::SeekFrom::Start, 0);
  const double read = NanosecondsPerCall(kChunks, [&](int) { Int21(pc::DosFn::Read, r); });
  dos.CloseFile(h);
  std::fprintf(stderr, "int 21h 128-byte write %.0f ns, read %.0f ns (%.1f and %.1f MB/s)\n", write,
               read, 128e3 / write, 128e3 / read);

  pc::PowerOff();
  std::filesystem::remove_all(root);
  return 0;
}
