#include "dropfile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "args.h"
#include "boardfiles.h"
#include "pc/host/hostoutput.h"
#include "text.h"

namespace bridge {

namespace {

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A text for the door's records: UTF-8 where it is, else the board's bytes.
std::string Cp437Of(const std::string& text) {
  return board::ToCp437(text).value_or(text);
}

// A line of the drop file as a message shows it.
std::string Shown(const std::string& line) {
  return pc::LogText(Cp437Of(line), pc::HostLocaleIsUtf8());
}

struct Reader {
  const std::vector<std::string>& lines;
  std::string& error;
  const char* kind;

  // Line n (from 1) as a number within min..max.
  std::optional<long> Number(size_t n, long min, long max, const char* what) {
    const std::optional<int64_t> v =
        n <= lines.size() ? board::ParseNumber(lines[n - 1], min, max) : std::nullopt;
    if (!v) {
      // The board's bytes are shown, never let act on the sysop's terminal.
      const std::string shown = n <= lines.size() ? Shown(lines[n - 1]) : "";
      error = std::string(kind) + " line " + std::to_string(n) + " (" + what + "): \"" + shown +
              "\" is not a number from " + std::to_string(min) + " to " + std::to_string(max);
      return std::nullopt;
    }
    return static_cast<long>(*v);
  }
  std::string Text(size_t n) { return n <= lines.size() ? Cp437Of(lines[n - 1]) : ""; }
};

// DOOR32.SYS: comm type (0 local, 1 serial, 2 telnet), handle, baud, board
// name, user record, real name, alias, security, minutes left, emulation,
// node.
std::optional<CallerInfo> ReadDoor32(const std::vector<std::string>& lines, std::string& error) {
  Reader r{lines, error, "DOOR32.SYS"};
  CallerInfo info;
  const auto comm = r.Number(1, 0, 2, "comm type");
  const auto handle = comm ? r.Number(2, 0, 65535, "handle") : std::nullopt;
  const auto baud = handle ? r.Number(3, 0, 2147483647, "baud rate") : std::nullopt;
  const auto security = baud ? r.Number(8, 0, 65535, "security level") : std::nullopt;
  const auto minutes = security ? r.Number(9, 0, 32767, "minutes left") : std::nullopt;
  const auto emulation = minutes ? r.Number(10, 0, 4, "emulation") : std::nullopt;
  const auto node = emulation ? r.Number(11, 0, 255, "node") : std::nullopt;
  if (!node) return std::nullopt;
  info.link = *comm == 0 ? Link::Local : *comm == 1 ? Link::Serial : Link::Socket;
  info.handle = static_cast<int>(*handle);
  info.baud = *baud;
  info.boardName = r.Text(4);
  // The name the caller goes by on the board; the real name without one.
  info.userName = r.Text(7).empty() ? r.Text(6) : r.Text(7);
  info.security = static_cast<int>(*security);
  info.minutesLeft = static_cast<int>(*minutes);
  info.ansi = *emulation != 0;
  info.node = static_cast<int>(*node);
  return info;
}

// DOOR.SYS: the port ("COM0:" local), baud, parity, node, locked rate,
// ..., the caller's name (10), location (11), ..., security (15), ...,
// minutes left (19), graphics (20: GR, NG, 7E), screen length (21).
std::optional<CallerInfo> ReadDoorSys(const std::vector<std::string>& lines, std::string& error) {
  Reader r{lines, error, "DOOR.SYS"};
  CallerInfo info;
  const auto node = r.Number(4, 0, 255, "node");
  const auto baud = node ? r.Number(2, 0, 2147483647, "baud rate") : std::nullopt;
  const auto security = baud ? r.Number(15, 0, 65535, "security level") : std::nullopt;
  const auto minutes = security ? r.Number(19, 0, 32767, "minutes left") : std::nullopt;
  const auto screen = minutes ? r.Number(21, 0, 255, "screen length") : std::nullopt;
  if (!screen) return std::nullopt;
  info.link = Upper(lines[0]).rfind("COM0", 0) == 0 ? Link::Local : Link::Stdio;
  info.baud = *baud;
  info.userName = r.Text(10);
  info.location = r.Text(11);
  info.security = static_cast<int>(*security);
  info.minutesLeft = static_cast<int>(*minutes);
  info.ansi = Upper(r.Text(20)) != "NG";
  info.node = static_cast<int>(*node);
  info.screenLines = *screen > 0 ? static_cast<int>(*screen) : 24;
  return info;
}

}  // namespace

std::optional<CallerInfo> ReadDropFile(const std::string& path, std::string& error) {
  const std::optional<std::string> bytes = board::ReadHostFile(path);
  if (!bytes) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  const std::vector<std::string> lines = Lines(*bytes);
  const std::string name = Upper(std::filesystem::path(path).filename().string());
  const bool door32 = name == "DOOR32.SYS" || (name != "DOOR.SYS" && lines.size() < 20);
  if (lines.size() < (door32 ? 11u : 21u)) {
    error = path + ": too short for a " + (door32 ? "DOOR32.SYS" : "DOOR.SYS");
    return std::nullopt;
  }
  return door32 ? ReadDoor32(lines, error) : ReadDoorSys(lines, error);
}

}  // namespace bridge
