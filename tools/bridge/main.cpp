// bridge: runs the wall as a native door of a modern board. The board starts
// it with the path of its drop file (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or
// CHAIN.TXT); it makes the node's host files in a node directory of its own
// and becomes the wall, with what the
// board handed over (the drop file's handle, or standard input and output)
// as the caller's line and the node's console on a socket in the node
// directory for the sysop, so the wall's exit code is the board's.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "args.h"
#include "boardfiles.h"
#include "dropfile.h"
#include "handover.h"
#include "nodefiles.h"
#include "settingsfile.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

constexpr int kFault = 2;  // the door's own code for a bad command line

const char* const kUsage =
    "usage: bridge [--door PATH] [--wall DIR] [--nodes DIR] [--node N] [--charset cp437|utf8]\n"
    "              [--telnet | --raw] [--settings FILE] [--console-group NAME | --no-console]\n"
    "              DROPFILE\n"
    "DROPFILE is the board's DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or CHAIN.TXT for this\n"
    "caller; --node gives the board's node where the file does not (CHAIN.TXT).\n"
    "Manual: scrawler-bridge(1)\n";

int Fail(const std::string& message) {
  std::cerr << "bridge: " << message << "\n" << kUsage;
  return kFault;
}

std::string DefaultDoor() {
  std::error_code ec;
  return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "scrawler").string();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  std::string error;
  const auto line = board::ParseArguments(args,
                                          {{"--door", true},
                                           {"--wall", true},
                                           {"--nodes", true},
                                           {"--node", true},
                                           {"--charset", true},
                                           {"--telnet", false},
                                           {"--raw", false},
                                           {"--settings", true},
                                           {"--console-group", true},
                                           {"--no-console", false}},
                                          error);
  if (!line) return Fail(error);
  const std::optional<std::string> settings = line->Value("--settings");
  if (settings && !board::ApplySettingsFile(*settings, error)) return Fail(error);
  if (line->dir.empty()) return Fail("the board's drop file is needed");
  const std::string charset = line->Value("--charset").value_or("cp437");
  if (charset != "cp437" && charset != "utf8") return Fail("--charset: cp437 or utf8");
  std::optional<bridge::CallerInfo> caller = bridge::ReadDropFile(line->dir, error);
  if (!caller) return Fail(error);
  if (const auto node = line->Value("--node")) {
    const std::optional<int64_t> n = board::ParseNumber(*node, 0, 255);
    if (!n) return Fail("--node: a number from 0 to 255");
    caller->node = static_cast<int>(*n);
  }
  const bridge::Framing framing = line->Value("--raw")      ? bridge::Framing::Raw
                                  : line->Value("--telnet") ? bridge::Framing::Telnet
                                                            : bridge::Framing::AsDropFile;
  const std::optional<std::string> com1 =
      bridge::CallerLine(*caller, framing, charset == "utf8", error);
  if (!com1) return Fail(line->dir + ": " + error);

  std::error_code ec;
  const fs::path wall = fs::absolute(line->Value("--wall").value_or("."), ec);
  const fs::path nodes =
      line->Value("--nodes") ? fs::absolute(*line->Value("--nodes"), ec) : wall / "NODES";
  const std::string nodeDir = (nodes / ("NODE" + std::to_string(caller->node))).string();
  const std::optional<std::string> wallDos = board::DosDirOf(wall.string(), error);
  if (!wallDos) return Fail(error);
  const std::optional<std::string> nodeDos =
      bridge::WriteNodeFiles(*caller, nodeDir, *wallDos + "DISPLAY\\", error);
  if (!nodeDos) return Fail(error);

  ::setenv("PCEXPRESS", nodeDos->substr(0, nodeDos->size() - 1).c_str(), 1);
  ::setenv("DOORPC_COM1", com1->c_str(), 1);
  // What the board handed over is the caller's, never the sysop's screen
  // and keyboard, whatever the board's environment says: those are on the
  // node's console socket. The door removes it at its end.
  const int doorNode = bridge::DoorNode(caller->node);
  const std::string group = line->Value("--console-group").value_or("");
  const std::string console =
      line->Value("--no-console")
          ? "none"
          : "socket:" + (fs::path(nodeDir) / board::ConsoleSocketName(doorNode)).string() +
                (group.empty() ? "" : ",group=" + group);
  ::setenv("DOORPC_CONSOLE", console.c_str(), 1);
  if (::chdir(wall.c_str()) != 0) return Fail("cannot enter " + wall.string());

  const std::string door = line->Value("--door").value_or(DefaultDoor());
  const std::string node = "-N:" + std::to_string(doorNode);
  std::vector<char*> doorArgs = {const_cast<char*>(door.c_str()), const_cast<char*>(node.c_str()),
                                 nullptr};
  ::execve(door.c_str(), doorArgs.data(), environ);
  return Fail("cannot run " + door);
}
