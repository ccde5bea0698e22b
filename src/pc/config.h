// The machine's jumpers: what the environment (DOORPC_*) says it is made of.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pc {

enum class VideoAdapter { Vga, Ega, Cga, Mono };
enum class Model { At, Ps2 };
enum class ConsoleKind { Terminal, Headless, Socket };

struct ClockConfig {
  bool virtualTime = false;             // tests: time moves only when the door idles
  std::optional<uint32_t> startSecond;  // time of day at boot, seconds after midnight
  uint32_t speed = 1;                   // time of day runs this many times as fast
};

struct MachineConfig {
  ConsoleKind console = ConsoleKind::Headless;
  std::string consoleSocket;       // DOORPC_CONSOLE=socket:PATH: the path
  std::string consoleGroup;        // ...,group=NAME: its members may attach too
  std::string keyScript;           // DOORPC_KEYS
  std::string screenDump;          // DOORPC_SCREEN_DUMP
  std::string trace;               // DOORPC_TRACE: categories and a file
  std::array<std::string, 8> com;  // DOORPC_COM1..8, empty = default
  bool fossil = false;
  uint32_t emsKb = 1024;
  uint32_t xmsKb = 4096;
  std::map<char, std::string> drives;  // drive letter (upper case) -> host directory
  VideoAdapter video = VideoAdapter::Vga;
  uint8_t dosMajor = 6, dosMinor = 22;
  Model model = Model::At;
  ClockConfig clock;
  std::string programPath;                         // argv[0] as the host knows it
  std::string commandTail;                         // the arguments joined as DOS would see them
  std::map<std::string, std::string> environment;  // becomes the DOS environment block
  // The machine's COMMAND.COM on the host, which COMSPEC names when the host
  // sets none: the program's (InterpreterOf; tests: none).
  std::string interpreterPath;
  // The host descriptor of the program's own console messages (DOS handles 1
  // and 2): standard error when the caller's line is standard input and output.
  int messageFd = 1;
  // The host's locale is UTF-8: the program's messages on the host's standard
  // output and error are transcoded from code page 437 (tests: bytes).
  bool utf8Messages = false;
  // SIGHUP and SIGTERM are a lost carrier (the program; tests leave them be).
  bool hangUpSignals = false;

  // Reads DOORPC_* and the host environment; argv gives the command tail.
  // Each bad setting is reported on standard error with what was taken
  // instead (ReadSettings).
  static MachineConfig FromHost(int argc, char** argv);
  // A machine for tests: virtual clock, headless console, no lines, drive C: at "/".
  static MachineConfig ForTests();
};

// The machine's COMMAND.COM for the program at exe: beside it (a build
// folder), else in ../share/scrawler from its folder (an installed
// layout); empty where neither has one.
std::string InterpreterOf(const std::string& exe);

// Reads the DOORPC_* settings of env into c. A bad value is taken as the
// setting's default, or the nearest safe value, and reported as
// "NAME=VALUE: why; taking TAKEN"; a DOORPC_ name that is no setting is
// reported as ignored. terminal: standard input and output are a terminal.
std::vector<std::string> ReadSettings(const std::map<std::string, std::string>& env, bool terminal,
                                      MachineConfig& c);

}  // namespace pc
