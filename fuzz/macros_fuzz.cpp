// Fuzz target for the macros. The first byte picks local or remote mode, the
// second the length of the caller's name (at most 30), which follows; the
// rest is the text. Checked: the expansion ends; what precedes the text's
// first "@" is kept; a text without "@" is unchanged; and the caller's name,
// whatever it holds, comes out of @USERNAME@ exactly as it is, never
// expanded again.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "door/hostfiles.h"
#include "door/macros.h"
#include "door/options.h"
#include "door/startup.h"
#include "pc/config.h"
#include "pc/machine.h"

namespace {

constexpr size_t kNameMax = 30;

// A board directory with a conference file and call counters, removed when
// the program ends.
struct BoardDir {
  std::string path;
  BoardDir() {
    char tmpl[] = "/tmp/macros_fuzz.XXXXXX";
    path = ::mkdtemp(tmpl);
    std::string stats(door::BoardStats::kSize, '\x05');
    std::ofstream(path + "/BBS.DAT", std::ios::binary) << stats;
    std::string conference(door::ConferenceRecord::kSize * 3, '\x03');
    std::ofstream(path + "/CONFER.CFG", std::ios::binary) << conference;
  }
  ~BoardDir() { std::filesystem::remove_all(path); }
};

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Expand(std::string_view text) {
  rtl::PString s(text);
  door::ExpandMacros(s);
  return s.Str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const BoardDir board;
  if (size < 2) return 0;
  // A machine of its own for each input, as for each run of the door: the
  // start-up routines register handlers with the machine they start on.
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.environment["PCEXPRESS"] = "C:" + board.path;
  pc::Boot(config);
  door::StartSubsystems();
  door::FindBoardDir();
  door::Options().LocalMode = (data[0] & 1) != 0;
  const size_t nameLength = std::min<size_t>(data[1] % (kNameMax + 1), size - 2);
  const std::string name(reinterpret_cast<const char*>(data + 2), nameLength);
  door::Host().doorInfo.Set(door::DoorInfo::UserName, rtl::PString(name));
  const std::string_view text(reinterpret_cast<const char*>(data + 2 + nameLength),
                              std::min<size_t>(size - 2 - nameLength, rtl::PString::kMax));

  const std::string expanded = Expand(text);
  const size_t at = text.find('@');
  if (at == std::string_view::npos) {
    Check(expanded == text);
  } else {
    Check(expanded.compare(0, at, text.substr(0, at)) == 0);
  }
  Check(Expand("@USERNAME@") == name);
  pc::PowerOff();
  return 0;
}
