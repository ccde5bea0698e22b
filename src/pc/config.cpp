/*
 * Turns the host's environment and command line into a MachineConfig. FromHost copies environ into
 * a map and gives it to ReadSettings, which reads the lines first, then the console, the drives
 * and the table of independent settings. The first two depend on that order: ReadLines sets
 * messageFd to 2 when a caller is on standard input or output, and ReadConsole uses it to decide
 * whether the local screen may have the terminal. A bad value does not stop the run; its reader
 * settles on a fallback and the fault comes back as a report string, which FromHost prints.
 */
#include "pc/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "pc/host/hostoutput.h"
#include "pc/host/line_setting.h"
#include "pc/settingtext.h"

// POSIX leaves it to the program to declare this array of NAME=VALUE strings, which ends with a
// null pointer.
extern char** environ;

namespace pc {

namespace {

using Environment = std::map<std::string, std::string>;

constexpr uint32_t kMaxKb = 65535;
// A day of the clock in a second of the host's: faster, and the machine's
// own timers (a tick, the hang-up's DTR drop) shrink below what they can do.
constexpr uint32_t kMaxClockSpeed = 86400;

// What a bad value of a setting was taken as, for the report.
struct Taken {
  // Both strings go into one report: DOORPC_EMS=x gives "DOORPC_EMS=x: expected kilobytes from 0
  // to 65535; taking 1024", with why after the value and instead at the end.
  std::string why;
  std::string instead;
};
using Reader = std::optional<Taken> (*)(const std::string& value, MachineConfig& c);

// Compares exactly, case included. The first pair doubles as the fallback: DOORPC_VIDEO=VGA
// matches nothing, sets Vga and reports "taking vga". Keep names[0] equal to the default in
// MachineConfig, or a bad value and a missing one would give different machines.
template <class T, size_t N>
std::optional<Taken> Choose(const std::string& value, const std::pair<const char*, T> (&names)[N],
                            T& field, const char* expected) {
  for (const auto& [name, choice] : names) {
    if (value == name) {
      field = choice;
      return std::nullopt;
    }
  }
  field = names[0].second;
  return Taken{std::string("expected ") + expected, names[0].first};
}

std::optional<Taken> ReadFossil(const std::string& v, MachineConfig& c) {
  static constexpr std::pair<const char*, bool> names[] = {{"off", false}, {"on", true}};
  return Choose(v, names, c.fossil, "on or off");
}

std::optional<Taken> ReadVideo(const std::string& v, MachineConfig& c) {
  static constexpr std::pair<const char*, VideoAdapter> names[] = {{"vga", VideoAdapter::Vga},
                                                                   {"ega", VideoAdapter::Ega},
                                                                   {"cga", VideoAdapter::Cga},
                                                                   {"mono", VideoAdapter::Mono}};
  return Choose(v, names, c.video, "vga, ega, cga or mono");
}

std::optional<Taken> ReadModel(const std::string& v, MachineConfig& c) {
  static constexpr std::pair<const char*, Model> names[] = {{"at", Model::At}, {"ps2", Model::Ps2}};
  return Choose(v, names, c.model, "at or ps2");
}

// On entry the field still holds its default, so a refused value leaves it alone and the report
// names what it holds.
std::optional<Taken> ReadKb(const std::string& v, uint32_t& field) {
  const uint32_t standard = field;
  const auto kb = ParseDecimal(v, kMaxKb);
  if (kb) {
    field = *kb;
    return std::nullopt;
  }
  return Taken{"expected kilobytes from 0 to " + std::to_string(kMaxKb), std::to_string(standard)};
}
std::optional<Taken> ReadEms(const std::string& v, MachineConfig& c) {
  return ReadKb(v, c.emsKb);
}
std::optional<Taken> ReadXms(const std::string& v, MachineConfig& c) {
  return ReadKb(v, c.xmsKb);
}

// Both parts are required, so "6" is refused; "3.30" gives dosMajor 3 and dosMinor 30. A refused
// value writes neither field, and the 6.22 in the report is the default they keep, so the two must
// change together.
std::optional<Taken> ReadDos(const std::string& v, MachineConfig& c) {
  const size_t dot = v.find('.');
  const auto major = ParseDecimal(std::string_view(v).substr(0, dot), 9);
  const auto minor = dot == std::string::npos
                         ? std::nullopt
                         : ParseDecimal(std::string_view(v).substr(dot + 1), 99);
  if (!major || *major < 2 || !minor) return Taken{"expected a version such as 6.22", "6.22"};
  c.dosMajor = static_cast<uint8_t>(*major);
  c.dosMinor = static_cast<uint8_t>(*minor);
  return std::nullopt;
}

// HH:MM:SS, each part one or two digits.
std::optional<uint32_t> ParseTimeOfDay(std::string_view text) {
  uint32_t seconds = 0;
  const uint32_t limits[] = {23, 59, 59};
  for (int part = 0; part < 3; ++part) {
    // The last part takes all the text that is left, so 12:00:00:00 leaves "00:00" here and fails
    // the length check.
    const size_t colon = part < 2 ? text.find(':') : text.size();
    if (colon > 2) return std::nullopt;  // npos too
    const auto n = ParseDecimal(text.substr(0, colon), limits[part]);
    if (!n) return std::nullopt;
    // 01:02:03 runs through 1, 62 and 3723.
    seconds = seconds * 60 + *n;
    // In the last round colon is already text.size(), and remove_prefix must not be given more
    // than the view holds.
    text.remove_prefix(std::min(text.size(), colon + 1));
  }
  return seconds;
}

std::optional<Taken> ReadClock(const std::string& v, MachineConfig& c) {
  if (v == "host") return std::nullopt;
  // Items go into a copy that is stored only when all of them pass. With start=08:00:00,speed=0
  // the start time is dropped as well, as the reported "taking host" says.
  ClockConfig clock = c.clock;
  // pos may equal v.size() for one round: that is the empty item after a trailing comma, which
  // matches neither name and makes the whole value bad. Otherwise the last item leaves pos one
  // past the size and the loop ends.
  for (size_t pos = 0; pos <= v.size();) {
    size_t comma = v.find(',', pos);
    if (comma == std::string::npos) comma = v.size();
    const std::string_view item = std::string_view(v).substr(pos, comma - pos);
    std::optional<uint32_t> n;
    if (item.starts_with("start=") && (n = ParseTimeOfDay(item.substr(6)))) {
      clock.startSecond = *n;
    } else if (item.starts_with("speed=") && (n = ParseDecimal(item.substr(6), kMaxClockSpeed)) &&
               *n >= 1) {
      clock.speed = *n;
    } else {
      return Taken{"expected host or start=HH:MM:SS,speed=N with N from 1 to " +
                       std::to_string(kMaxClockSpeed),
                   "host"};
    }
    pos = comma + 1;
  }
  c.clock = clock;
  return std::nullopt;
}

// The key script reports its own faults when the keyboard starts.
std::optional<Taken> ReadKeys(const std::string& v, MachineConfig& c) {
  c.keyScript = v;
  return std::nullopt;
}
std::optional<Taken> ReadScreenDump(const std::string& v, MachineConfig& c) {
  c.screenDump = v;
  return std::nullopt;
}
// The trace reports its own faults when the machine boots.
std::optional<Taken> ReadTrace(const std::string& v, MachineConfig& c) {
  c.trace = v;
  return std::nullopt;
}

// Known and ReadSettings both walk this table, so one entry makes a name recognised and read. A
// reader is called only with a value that is not empty, and returns nullopt when it accepts it.
struct Setting {
  const char* name;
  Reader read;
};
// The console and the lines are read apart: they decide about each other.
constexpr Setting kSettings[] = {
    {"DOORPC_KEYS", ReadKeys},   {"DOORPC_SCREEN_DUMP", ReadScreenDump},
    {"DOORPC_TRACE", ReadTrace}, {"DOORPC_FOSSIL", ReadFossil},
    {"DOORPC_EMS", ReadEms},     {"DOORPC_XMS", ReadXms},
    {"DOORPC_VIDEO", ReadVideo}, {"DOORPC_DOS", ReadDos},
    {"DOORPC_MODEL", ReadModel}, {"DOORPC_CLOCK", ReadClock},
};

// The index counts from 0 and the name from 1: index 0 is DOORPC_COM1.
std::string ComName(int index) {
  return "DOORPC_COM" + std::to_string(index + 1);
}
constexpr char kDrivePrefix[] = "DOORPC_DRIVE_";

// stat follows symbolic links, so a link to a directory counts; a path that cannot be reached is
// treated like one that is no directory.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Has to accept each name the readers look up, or a setting that works would also be reported as
// ignored.
bool Known(const std::string& name) {
  if (name == "DOORPC_CONSOLE") return true;
  for (const Setting& s : kSettings) {
    if (name == s.name) return true;
  }
  for (int i = 0; i < static_cast<int>(MachineConfig().com.size()); ++i) {
    if (name == ComName(i)) return true;
  }
  if (!name.starts_with(kDrivePrefix)) return false;
  const std::string_view letter = std::string_view(name).substr(std::strlen(kDrivePrefix));
  // One upper-case letter exactly, matching the names ReadDrives builds; DOORPC_DRIVE_c is
  // reported as no setting.
  return letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'Z';
}

// Whether a line is on the file of standard input or output: a descriptor
// handed over as fd:N, or the very terminal named by tty:DEVICE. A caller
// there owns the terminal the door was started on.
bool SameFile(const struct stat& a, int fd) {
  struct stat b;
  // Device and inode together identify a file, so a duplicate of standard input under another
  // number, such as 5, is still recognised. A closed standard descriptor matches nothing.
  return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
bool OnStandardStreams(const LineSpec& spec) {
  constexpr int kStdin = 0, kStdout = 1;
  struct stat st;
  switch (spec.kind) {
    case LineKind::Stdio:
      return true;
    case LineKind::Fd:
      // The numbers are tested first, so fd:0 and fd:1 count whatever fstat says.
      return spec.fd == kStdin || spec.fd == kStdout ||
             (::fstat(spec.fd, &st) == 0 && (SameFile(st, kStdin) || SameFile(st, kStdout)));
    case LineKind::Tty:
      return ::stat(spec.path.c_str(), &st) == 0 && (SameFile(st, kStdin) || SameFile(st, kStdout));
    default:
      return false;
  }
}

// Stores the text of each good line, not the parsed spec; BootComPorts parses it again. A refused
// line leaves its entry empty, which means the port's default.
void ReadLines(const Environment& env, MachineConfig& c, std::vector<std::string>& reports) {
  for (int i = 0; i < static_cast<int>(c.com.size()); ++i) {
    const auto it = env.find(ComName(i));
    if (it == env.end()) continue;
    LineSpec spec;
    std::string why;
    if (ParseLineSpec(it->second, i, spec, &why)) {
      c.com[i] = it->second;
      continue;
    }
    // Parses the empty text only to learn which default the port falls back to, so that the report
    // can name it.
    ParseLineSpec("", i, spec, nullptr);
    reports.push_back(ComName(i) + "=" + it->second + ": " + why + "; taking " +
                      (spec.kind == LineKind::Idle ? "idle" : "none"));
  }
  // A caller on standard input or output owns them: the local screen is
  // never drawn there, and the program's messages go to standard error.
  // With a caller on a line, SIGHUP and SIGTERM mean the caller is gone; a
  // run without one keeps their usual meaning.
  for (int i = 0; i < static_cast<int>(c.com.size()); ++i) {
    // Goes through all entries, unset ones too, so that a default is judged by the same tests as a
    // line that was given.
    LineSpec spec;
    ParseLineSpec(c.com[i], i, spec, nullptr);
    if (OnStandardStreams(spec)) c.messageFd = 2;
    if (spec.kind != LineKind::None && spec.kind != LineKind::Idle) c.hangUpSignals = true;
  }
}

constexpr std::string_view kSocketPrefix = "socket:";

// PATH[,group=NAME]: a path of its own may hold commas; only a last part
// that names a group is taken off.
bool ReadConsoleSocket(const std::string& v, MachineConfig& c) {
  constexpr std::string_view kGroup = ",group=";
  // The last group part counts: /run/a,b,group=staff gives the path /run/a,b and the group staff.
  // Without one, at is npos and the substr below keeps the whole text.
  const size_t at = v.rfind(kGroup);
  c.consoleSocket = v.substr(0, at);
  c.consoleGroup = at == std::string::npos ? "" : v.substr(at + kGroup.size());
  // A group part with no name is refused rather than taken as a socket without a group, so a blank
  // name does not pass unnoticed.
  if (at != std::string::npos && c.consoleGroup.empty()) return false;
  return !c.consoleSocket.empty();
}

void ReadConsole(const Environment& env, bool terminal, MachineConfig& c,
                 std::vector<std::string>& reports) {
  const bool stdioLine = c.messageFd == 2;
  const ConsoleKind standard =
      !stdioLine && terminal ? ConsoleKind::Terminal : ConsoleKind::Headless;
  c.console = standard;
  const auto it = env.find("DOORPC_CONSOLE");
  if (it == env.end() || it->second.empty()) return;
  const std::string& v = it->second;
  const std::string taken = standard == ConsoleKind::Terminal ? "tty" : "none";
  if (v == "none") {
    c.console = ConsoleKind::Headless;
  } else if (v == "tty" && stdioLine) {
    reports.push_back(
        "DOORPC_CONSOLE=tty: standard input or output is the caller's line; taking none");
  } else if (v == "tty") {
    // An explicit tty is taken even when terminal is false; only a caller on the standard streams
    // rules it out.
    c.console = ConsoleKind::Terminal;
  } else if (v.starts_with(kSocketPrefix) && ReadConsoleSocket(v.substr(kSocketPrefix.size()), c)) {
    c.console = ConsoleKind::Socket;
  } else {
    // Also reached by a socket: value with an empty path or group name; c.console then still holds
    // the standard set at the top.
    reports.push_back("DOORPC_CONSOLE=" + v +
                      ": expected tty, none or socket:PATH[,group=NAME]; taking " + taken);
  }
}

void ReadDrives(const Environment& env, MachineConfig& c, std::vector<std::string>& reports) {
  // Drive C: exists whatever the environment says. A good DOORPC_DRIVE_C replaces this entry and a
  // bad one leaves it, which is why the report below words C apart from the other letters.
  c.drives['C'] = "/";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string name = kDrivePrefix + std::string(1, letter);
    const auto it = env.find(name);
    if (it == env.end() || it->second.empty()) continue;
    if (IsDirectory(it->second)) {
      c.drives[letter] = it->second;
      continue;
    }
    const std::string taken = letter == 'C' ? "/" : "no drive " + std::string(1, letter) + ":";
    reports.push_back(name + "=" + it->second + ": not a directory; taking " + taken);
  }
}

}  // namespace

// Expects c with its defaults in place, since several readers leave a field alone on a bad value
// and report the default as taken.
std::vector<std::string> ReadSettings(const Environment& env, bool terminal, MachineConfig& c) {
  std::vector<std::string> reports;
  for (const auto& [name, value] : env) {
    if (name.starts_with("DOORPC_") && !Known(name))
      reports.push_back(name + ": no such setting; ignored");
  }
  ReadLines(env, c, reports);
  ReadConsole(env, terminal, c, reports);
  ReadDrives(env, c, reports);
  for (const Setting& s : kSettings) {
    const auto it = env.find(s.name);
    // An empty value counts as unset and is not reported.
    if (it == env.end() || it->second.empty()) continue;
    if (const auto taken = s.read(it->second, c)) {
      reports.push_back(std::string(s.name) + "=" + it->second + ": " + taken->why + "; taking " +
                        taken->instead);
    }
  }
  return reports;
}

// For /usr/bin/door the folder is /usr/bin and the prefix /usr/, so /usr/bin/COMMAND.COM is tried
// first and /usr/share/scrawler/COMMAND.COM second. Only existence is checked.
std::string InterpreterOf(const std::string& exe) {
  const size_t slash = exe.find_last_of('/');
  if (slash == std::string::npos) return "";
  const std::string folder = exe.substr(0, slash);
  // Named without "..", as DOS gives it in COMSPEC.
  const std::string prefix = folder.substr(0, folder.find_last_of('/') + 1);
  for (const std::string& path : {folder + "/COMMAND.COM", prefix + "share/scrawler/COMMAND.COM"}) {
    if (::access(path.c_str(), F_OK) == 0) return path;
  }
  return "";
}

MachineConfig MachineConfig::ForTests() {
  MachineConfig c;
  c.console = ConsoleKind::Headless;
  c.clock.virtualTime = true;
  c.clock.startSecond = 12 * 3600;
  // An empty entry would mean the port's default, so "none" has to be written out.
  for (auto& line : c.com) line = "none";
  c.drives['C'] = "/";
  return c;
}

MachineConfig MachineConfig::FromHost(int argc, char** argv) {
  MachineConfig c;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    // The split is at the first =, so A=b=c gives A the value b=c. Entries with no = or no name
    // are skipped.
    if (!eq || eq == *e) continue;
    c.environment[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const std::string& report : ReadSettings(c.environment, isatty(0) && isatty(1), c)) {
    std::fprintf(stderr, "%s\n", report.c_str());
  }
  c.utf8Messages = HostLocaleIsUtf8();
  c.programPath = argc > 0 ? argv[0] : "";
  char self[PATH_MAX];
  // readlink does not terminate the string, so its length is taken from n; on failure
  // interpreterPath stays empty.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) c.interpreterPath = InterpreterOf(std::string(self, static_cast<size_t>(n)));
  for (int i = 1; i < argc; ++i) {
    // Each argument gets a space in front, the first one too, as in a DOS command tail: the
    // arguments /n and 2 give " /n 2".
    c.commandTail += ' ';
    c.commandTail += argv[i];
  }
  return c;
}

}  // namespace pc
