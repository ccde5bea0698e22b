// The board's host files: reading a node's drop file and board
// configuration at start-up, writing both back at exit, a conference record
// near the end of a long CONFER.CFG, the call counters, and the 21 attempts
// on a file that cannot be opened (a read-only drop file is refused each time
// as a held one would be).
// The figures go to the standard error.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/core.h"
#include "door/hostfiles.h"
#include "door/options.h"
#include "door/startup.h"
#include "pc/config.h"
#include "pc/machine.h"
#include "support.h"

namespace {

using bench::NanosecondsPerCall;

void MakeFile(const std::string& path, size_t size) {
  std::ofstream(path, std::ios::binary) << std::string(size, '\x55');
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/hostfilesbench.XXXXXX";
  const std::string root = ::mkdtemp(tmpl);
  MakeFile(root + "/PCEDOOR.DA0", door::DoorInfo::kSize);
  MakeFile(root + "/EXPRESS.CF0", door::BoardConfig::kSize);
  MakeFile(root + "/CONFER.CFG", door::ConferenceRecord::kSize * 200);
  MakeFile(root + "/BBS.DAT", door::BoardStats::kSize);
  MakeFile(root + "/PCEDOOR.DA1", door::DoorInfo::kSize);
  std::filesystem::permissions(root + "/PCEDOOR.DA1", std::filesystem::perms::owner_read);

  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.drives['D'] = root;
  config.environment["PCEXPRESS"] = "D:\\";
  pc::Boot(config);
  door::StartSubsystems();
  door::FindBoardDir();

  const double read = NanosecondsPerCall(2000,
                                         [] {
                                           door::ReadDropFile();
                                           door::ReadBoardConfig();
                                         }) /
                      1000;
  const double back = NanosecondsPerCall(2000, [] { door::WriteBackHostFiles(); }) / 1000;
  const double conference = NanosecondsPerCall(2000, [] { door::ReadConference(200); }) / 1000;
  const double stats = NanosecondsPerCall(2000, [] { door::ReadBoardStats(); }) / 1000;
  door::Options().Node = 1;
  const double refused = NanosecondsPerCall(2000, [] { door::ReadDropFile(); }) / 1000;
  std::fprintf(stderr, "drop file and board configuration read: %7.1f us\n", read);
  std::fprintf(stderr, "both written back:                      %7.1f us\n", back);
  std::fprintf(stderr, "conference 200 of 200:                  %7.1f us\n", conference);
  std::fprintf(stderr, "call counters:                          %7.1f us\n", stats);
  std::fprintf(stderr, "21 refused opens of a drop file:        %7.1f us\n", refused);
  pc::PowerOff();
  std::filesystem::remove_all(root);
  return 0;
}
