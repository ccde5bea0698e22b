// Fuzz target for the bridge's drop-file reader: a foreign board's
// DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or CHAIN.TXT. The first byte picks the
// file's name (which tells the formats apart, or leaves it to the length);
// the rest is the file. Checked: a file is taken with every number within
// its range, or refused with a reason; the same file with CR LF for each LF
// reads the same.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "dropfile.h"

namespace {

using bridge::CallerInfo;
using bridge::Link;

const char* const kNames[] = {"DOOR32.SYS",   "DOOR.SYS",   "door32.sys", "DROPFILE.TXT",
                              "DORINFO1.DEF", "dorinfo.12", "CHAIN.TXT",  "DORINFO0.DEF"};

// The board's node directory, removed when the program ends.
struct NodeDir {
  std::string path;
  NodeDir() {
    char tmpl[] = "/tmp/dropfile_fuzz.XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~NodeDir() { std::filesystem::remove_all(path); }
};

const std::string& Dir() {
  static const NodeDir dir;
  return dir.path;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

std::optional<CallerInfo> Read(const std::string& name, const std::string& bytes,
                               std::string& error) {
  const std::string path = Dir() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return bridge::ReadDropFile(path, error);
}

bool Same(const CallerInfo& a, const CallerInfo& b) {
  return a.link == b.link && a.handle == b.handle && a.baud == b.baud &&
         a.boardName == b.boardName && a.userName == b.userName && a.location == b.location &&
         a.security == b.security && a.minutesLeft == b.minutesLeft && a.ansi == b.ansi &&
         a.node == b.node && a.screenLines == b.screenLines;
}

void CheckTaken(const CallerInfo& info) {
  Check(info.node >= 0 && info.node <= 255);
  Check(info.baud >= 0 && info.security >= 0 && info.security <= 65535);
  Check(info.minutesLeft >= 0 && info.minutesLeft <= 32767);
  Check(info.screenLines >= 1 && info.screenLines <= 255);
  // A socket or a serial line comes with its descriptor; standard input and
  // output (a DOOR.SYS's caller) with none.
  if (info.link == Link::Socket || info.link == Link::Serial) {
    Check(info.handle >= 0 && info.handle <= 65535);
  }
  if (info.link == Link::Stdio) Check(info.handle == -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string name = kNames[data[0] % std::size(kNames)];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string error;
  const std::optional<CallerInfo> info = Read(name, bytes, error);
  Check(info.has_value() == error.empty());
  if (info) CheckTaken(*info);

  std::string crlf;
  for (const char c : bytes) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string crlfError;
  const std::optional<CallerInfo> crlfInfo = Read(name, crlf, crlfError);
  Check(crlfInfo.has_value() == info.has_value() && crlfError == error);
  if (info) Check(Same(*info, *crlfInfo));
  return 0;
}
