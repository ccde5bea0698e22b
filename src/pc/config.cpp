#include "pc/config.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "pc/host/line_setting.h"

extern char** environ;

namespace pc {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool ParseClock(const std::string& text, ClockConfig& clock) {
  if (text.empty() || text == "host") return true;
  // start=HH:MM:SS,speed=N, either part optional.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(pos, comma - pos);
    unsigned h, m, s, n;
    char tail;
    if (std::sscanf(item.c_str(), "start=%u:%u:%u%c", &h, &m, &s, &tail) == 3 && h < 24 && m < 60 &&
        s < 60) {
      clock.startSecond = h * 3600 + m * 60 + s;
    } else if (std::sscanf(item.c_str(), "speed=%u%c", &n, &tail) == 1 && n >= 1) {
      clock.speed = n;
    } else {
      return false;
    }
    pos = comma + 1;
  }
  return true;
}

}  // namespace

MachineConfig MachineConfig::ForTests() {
  MachineConfig c;
  c.console = ConsoleKind::Headless;
  c.clock.virtualTime = true;
  c.clock.startSecond = 12 * 3600;
  for (auto& line : c.com) line = "none";
  c.drives['C'] = "/";
  return c;
}

MachineConfig MachineConfig::FromHost(int argc, char** argv, std::string* error) {
  MachineConfig c;
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return c;
  };
  if (error) error->clear();

  for (int i = 0; i < 8; ++i) c.com[i] = Env(("DOORPC_COM" + std::to_string(i + 1)).c_str());
  // A caller on standard input and output owns them: the local screen is
  // never drawn there, and the program's messages go to standard error.
  // With a caller on a line, SIGHUP and SIGTERM mean the caller is gone; a
  // run without one keeps their usual meaning.
  bool stdioLine = false;
  for (int i = 0; i < 8; ++i) {
    LineSpec spec;
    if (!ParseLineSpec(c.com[i], i, spec, nullptr)) continue;
    if (spec.kind == LineKind::Stdio) stdioLine = true;
    if (spec.kind != LineKind::None && spec.kind != LineKind::Idle) c.hangUpSignals = true;
  }
  if (stdioLine) c.messageFd = 2;

  const std::string console = Env("DOORPC_CONSOLE");
  if (console == "tty") {
    if (stdioLine)
      return fail("DOORPC_CONSOLE=tty: standard input and output are the caller's line");
    c.console = ConsoleKind::Terminal;
  } else if (console == "none") {
    c.console = ConsoleKind::Headless;
  } else if (console.empty()) {
    c.console =
        !stdioLine && isatty(0) && isatty(1) ? ConsoleKind::Terminal : ConsoleKind::Headless;
  } else {
    return fail("DOORPC_CONSOLE: expected tty or none");
  }
  c.keyScript = Env("DOORPC_KEYS");
  c.screenDump = Env("DOORPC_SCREEN_DUMP");

  const std::string fossil = Env("DOORPC_FOSSIL");
  if (fossil == "on") {
    c.fossil = true;
  } else if (!fossil.empty() && fossil != "off") {
    return fail("DOORPC_FOSSIL: expected on or off");
  }

  for (auto [name, field] :
       {std::pair{"DOORPC_EMS", &c.emsKb}, std::pair{"DOORPC_XMS", &c.xmsKb}}) {
    const std::string v = Env(name);
    if (v.empty()) continue;
    char* end = nullptr;
    const unsigned long kb = std::strtoul(v.c_str(), &end, 10);
    if (*end != '\0' || kb > 65535) return fail(std::string(name) + ": expected kilobytes");
    *field = static_cast<uint32_t>(kb);
  }

  c.drives['C'] = "/";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string v = Env((std::string("DOORPC_DRIVE_") + letter).c_str());
    if (!v.empty()) c.drives[letter] = v;
  }

  const std::string video = Env("DOORPC_VIDEO");
  if (video.empty() || video == "vga") {
    c.video = VideoAdapter::Vga;
  } else if (video == "ega") {
    c.video = VideoAdapter::Ega;
  } else if (video == "cga") {
    c.video = VideoAdapter::Cga;
  } else if (video == "mono") {
    c.video = VideoAdapter::Mono;
  } else {
    return fail("DOORPC_VIDEO: expected vga, ega, cga or mono");
  }

  const std::string dos = Env("DOORPC_DOS");
  if (!dos.empty()) {
    unsigned major, minor;
    char tail;
    if (std::sscanf(dos.c_str(), "%u.%u%c", &major, &minor, &tail) != 2 || major < 2 || major > 9 ||
        minor > 99) {
      return fail("DOORPC_DOS: expected a version such as 6.22");
    }
    c.dosMajor = static_cast<uint8_t>(major);
    c.dosMinor = static_cast<uint8_t>(minor);
  }

  const std::string model = Env("DOORPC_MODEL");
  if (model == "ps2") {
    c.model = Model::Ps2;
  } else if (!model.empty() && model != "at") {
    return fail("DOORPC_MODEL: expected at or ps2");
  }

  if (!ParseClock(Env("DOORPC_CLOCK"), c.clock)) {
    return fail("DOORPC_CLOCK: expected host or start=HH:MM:SS,speed=N");
  }

  c.programPath = argc > 0 ? argv[0] : "";
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    const std::string exe(self, static_cast<size_t>(n));
    const std::string beside = exe.substr(0, exe.find_last_of('/') + 1) + "COMMAND.COM";
    if (::access(beside.c_str(), F_OK) == 0) c.interpreterPath = beside;
  }
  for (int i = 1; i < argc; ++i) {
    c.commandTail += ' ';
    c.commandTail += argv[i];
  }
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq || eq == *e) continue;
    c.environment[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  return c;
}

}  // namespace pc
