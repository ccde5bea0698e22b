// Fuzz target for the board's host files. The first byte is a conference
// number; the rest is the contents of the drop file, the board configuration
// and CONFER.CFG alike. Checked: a file is taken only when it holds a whole
// record, and written back with the time limit off it is byte for byte what
// it was; a conference read gives a message base directory of at most 79
// characters, "NODIR" or ending in "MSGBASE\".
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "door/core.h"
#include "door/hostfiles.h"
#include "door/options.h"
#include "door/startup.h"
#include "pc/config.h"
#include "pc/machine.h"

namespace {

const char* const kFiles[] = {"PCEDOOR.DA0", "EXPRESS.CF0", "CONFER.CFG"};

// The board directory, removed when the program ends.
struct BoardDir {
  std::string path;
  BoardDir() {
    char tmpl[] = "/tmp/hostfiles_fuzz.XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~BoardDir() { std::filesystem::remove_all(path); }
};

const std::string& Dir() {
  static const BoardDir dir;
  return dir.path;
}

std::string Contents(const std::string& file) {
  std::ifstream in(Dir() + "/" + file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const char* file : kFiles) std::ofstream(Dir() + "/" + file, std::ios::binary) << bytes;
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.environment["PCEXPRESS"] = "C:" + Dir();
  pc::Boot(config);
  door::StartSubsystems();
  door::FindBoardDir();
  door::ReadDropFile();
  door::ReadBoardConfig();
  Check(door::Core().dropFileRead == (bytes.size() >= door::DoorInfo::kSize));
  Check(door::Core().boardConfigRead == (bytes.size() >= door::BoardConfig::kSize));
  door::Options().TimeLimit = false;
  door::WriteBackHostFiles();
  for (const char* file : kFiles) Check(Contents(file) == bytes);

  door::ReadConference(data[0]);
  const rtl::PString& dir = door::Host().MessageBaseDir;
  if (data[0] <= door::kLastConference) {
    Check(dir.Length() <= door::kMessageBaseDirMax);
    Check(dir == "NODIR" || dir.View().ends_with("MSGBASE\\") || dir.Length() == 79);
  }
  pc::PowerOff();
  return 0;
}
