#include "dropformats.h"

#include "droplines.h"

namespace bridge {

namespace {

constexpr long kBaudMax = 2147483647;
constexpr long kMinutesMax = 32767;

int Int(long value) {
  return static_cast<int>(value);
}

// DOOR32.SYS: comm type (0 local, 1 serial, 2 telnet), handle, baud, board
// name, user record, real name, alias, security, minutes left, emulation,
// node.
std::optional<CallerInfo> ReadDoor32(DropLines& r) {
  const auto comm = r.Number(1, 0, 2, "comm type");
  const auto handle = comm ? r.Number(2, 0, 65535, "handle") : std::nullopt;
  const auto baud = handle ? r.Number(3, 0, kBaudMax, "baud rate") : std::nullopt;
  const auto security = baud ? r.Number(8, 0, 65535, "security level") : std::nullopt;
  const auto minutes = security ? r.Number(9, 0, kMinutesMax, "minutes left") : std::nullopt;
  const auto emulation = minutes ? r.Number(10, 0, 4, "emulation") : std::nullopt;
  const auto node = emulation ? r.Number(11, 0, 255, "node") : std::nullopt;
  if (!node) return std::nullopt;
  CallerInfo info;
  info.link = *comm == 0 ? Link::Local : *comm == 1 ? Link::Serial : Link::Socket;
  info.handle = Int(*handle);
  info.baud = *baud;
  info.boardName = r.Text(4);
  // The name the caller goes by on the board; the real name without one.
  info.userName = r.Text(7).empty() ? r.Text(6) : r.Text(7);
  info.security = Int(*security);
  info.minutesLeft = Int(*minutes);
  info.ansi = *emulation != 0;
  info.node = Int(*node);
  return info;
}

// A port line as DOOR.SYS and DORINFOx.DEF write it: COM0 is the board's
// own keyboard, COMn a caller; either way the caller, if any, is on
// standard input and output.
Link PortLink(const std::string& port) {
  return Upper(port).rfind("COM0", 0) == 0 ? Link::Local : Link::Stdio;
}

// DOOR.SYS: the port ("COM0:" local), baud, parity, node, locked rate,
// ..., the caller's name (10), location (11), ..., security (15), ...,
// minutes left (19), graphics (20: GR, NG, 7E), screen length (21).
std::optional<CallerInfo> ReadDoorSys(DropLines& r) {
  const auto node = r.Number(4, 0, 255, "node");
  const auto baud = node ? r.Number(2, 0, kBaudMax, "baud rate") : std::nullopt;
  const auto security = baud ? r.Number(15, 0, 65535, "security level") : std::nullopt;
  const auto minutes = security ? r.Number(19, 0, kMinutesMax, "minutes left") : std::nullopt;
  const auto screen = minutes ? r.Number(21, 0, 255, "screen length") : std::nullopt;
  if (!screen) return std::nullopt;
  CallerInfo info;
  info.link = PortLink(r.Raw(1));
  info.baud = *baud;
  info.userName = r.Text(10);
  info.location = r.Text(11);
  info.security = Int(*security);
  info.minutesLeft = Int(*minutes);
  info.ansi = Upper(r.Text(20)) != "NG";
  info.node = Int(*node);
  if (*screen > 0) info.screenLines = Int(*screen);
  return info;
}

// DORINFOx.DEF: board name, the sysop's first and last name, port (COM0
// local), speed ("38400 BAUD,N,8,1"), network type, the caller's first and
// last name, location, graphics (0 none; ANSI is 1 on most boards, 2 where
// the file's first boards had it), security, minutes left, FOSSIL (-1).
std::optional<CallerInfo> ReadDorInfo(DropLines& r, int node) {
  const auto baud = r.LeadingNumber(5, kBaudMax, "speed");
  const auto graphics = baud ? r.Number(10, 0, 255, "graphics") : std::nullopt;
  const auto security = graphics ? r.Number(11, 0, 65535, "security level") : std::nullopt;
  const auto minutes = security ? r.Number(12, 0, kMinutesMax, "minutes left") : std::nullopt;
  if (!minutes) return std::nullopt;
  CallerInfo info;
  info.link = PortLink(r.Raw(4));
  info.baud = *baud;
  info.boardName = r.Text(1);
  info.userName = r.Text(8).empty() ? r.Text(7) : r.Text(7) + " " + r.Text(8);
  info.location = r.Text(9);
  info.security = Int(*security);
  info.minutesLeft = Int(*minutes);
  info.ansi = *graphics != 0;
  info.node = node;
  return info;
}

// CHAIN.TXT: user number, alias, real name, ..., screen columns and rows
// (9, 10), security (11), ..., ANSI (14), ..., seconds left (16), ...,
// "KB" or the baud rate (21), COM port (22: 0 local), board name (23), ...
// It names no node: the board's command line gives it.
std::optional<CallerInfo> ReadChain(DropLines& r) {
  const auto rows = r.Number(10, 0, 255, "screen rows");
  const auto security = rows ? r.Number(11, 0, 65535, "security level") : std::nullopt;
  const auto ansi = security ? r.Number(14, 0, 1, "ANSI") : std::nullopt;
  const auto seconds = ansi ? r.Number(16, 0, kMinutesMax * 60 + 59, "seconds left") : std::nullopt;
  const bool keyboard = Upper(r.Raw(21)) == "KB";
  const auto baud = !seconds   ? std::nullopt
                    : keyboard ? std::optional<long>(0)
                               : r.Number(21, 0, kBaudMax, "baud rate");
  const auto port = baud ? r.Number(22, 0, 255, "COM port") : std::nullopt;
  if (!port) return std::nullopt;
  CallerInfo info;
  info.link = keyboard || *port == 0 ? Link::Local : Link::Stdio;
  info.baud = *baud;
  info.boardName = r.Text(23);
  info.userName = r.Text(2).empty() ? r.Text(3) : r.Text(2);
  info.security = Int(*security);
  info.minutesLeft = Int(*seconds / 60);
  info.ansi = *ansi != 0;
  info.node = 1;
  if (*rows > 0) info.screenLines = Int(*rows);
  return info;
}

}  // namespace

const FormatRule& RuleOf(DropFormat format) {
  static const FormatRule kRules[] = {
      {"DOOR32.SYS", 11}, {"DOOR.SYS", 21}, {"DORINFOx.DEF", 12}, {"CHAIN.TXT", 22}};
  return kRules[static_cast<int>(format)];
}

std::optional<CallerInfo> ReadFormat(DropFormat format, const std::vector<std::string>& lines,
                                     int node, std::string& error) {
  DropLines r(lines, error, RuleOf(format).kind);
  switch (format) {
    case DropFormat::Door32:
      return ReadDoor32(r);
    case DropFormat::DoorSys:
      return ReadDoorSys(r);
    case DropFormat::DorInfo:
      return ReadDorInfo(r, node);
    case DropFormat::Chain:
      return ReadChain(r);
  }
  return std::nullopt;
}

}  // namespace bridge
