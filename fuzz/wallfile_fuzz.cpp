// Fuzz target for the wall file: the input is SCRAWLER.DAT. Checked: it
// loads without a run-time error into fifteen entries of at most 77
// characters with no line ends in them; saving a new entry writes exactly
// fifteen CR LF lines and loading that gives the old entries 2 to 15 and the
// new one.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/startup.h"
#include "pc/config.h"
#include "pc/machine.h"
#include "rtl/system.h"
#include "wall/wall.h"

namespace {

// Runs one step of the wall as a program of its own on a fresh machine.
void Run(void (*step)()) {
  pc::Boot(pc::MachineConfig::ForTests());
  door::StartSubsystems();
  if (rtl::RunProgram(step) != 0 || rtl::System().errorAddrSet) std::abort();
}

std::string ReadAll(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool inScratch = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "wallfuzz-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    std::filesystem::current_path(dir);
    return true;
  }();
  (void)inScratch;
  std::filesystem::remove("SCRAWLER.NEW");
  std::ofstream("SCRAWLER.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  // One program run per boot, as DOS runs it.
  std::array<rtl::PString, wall::kEntries> before;
  Run([] {
    wall::StartWall();
    wall::LoadWall();
    for (const rtl::PString& entry : wall::Wall().WallTable) {
      if (entry.Length() > wall::kEntryMax || entry.Contains('\r') || entry.Contains('\n')) {
        std::abort();
      }
    }
  });
  before = wall::Wall().WallTable;
  Run([] { wall::SaveWall("new entry"); });
  const std::string saved = ReadAll("SCRAWLER.DAT");
  size_t lines = 0;
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i] == '\n' && (i == 0 || saved[i - 1] != '\r')) std::abort();
    lines += saved[i] == '\n';
  }
  if (lines != wall::kEntries || saved.size() < 2 || saved.substr(saved.size() - 2) != "\r\n") {
    std::abort();
  }
  Run(wall::LoadWall);
  const auto& after = wall::Wall().WallTable;
  for (size_t i = 0; i + 1 < wall::kEntries; ++i) {
    if (!(after[i] == before[i + 1])) std::abort();
  }
  if (!(after[wall::kEntries - 1] == "new entry")) std::abort();
  pc::PowerOff();
  return 0;
}
