// The board stand-in: writes and reads a board's host files for trying the
// door and for tests.
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"

namespace {

// Each command checks its own options, so a change to one has to be made here as well.
const char kUsage[] =
    "usage: board init DIR [--name TEXT] [--sysop TEXT] [--location TEXT] [--irq N]\n"
    "                      [--base N] [--dos-dir PATH] [--total-calls N] [--today-calls N]\n"
    "       board drop DIR --node N [--user TEXT] [--location TEXT] [--time-left MIN]\n"
    "                      [--security N] [--ansi | --no-ansi] [--local | --remote]\n"
    "                      [--com 1..8] [--driver uart|fossil] [--baud N] [--lines N]\n"
    "                      [--conference N] [--filler SEED] ... (every field: see the manual)\n"
    "       board show DIR --node N\n"
    "       board serve DIR --listen 127.0.0.1:PORT [--nodes N] [--door PATH] [--fossil]\n"
    "                       [--time-left MIN] [--allow-remote] [--charset cp437|utf8|ask]\n"
    "                       [--settings FILE] [--console-group NAME]\n"
    "       board consoles DIR...\n"
    "Manual: scrawler-board(1)\n";

}  // namespace

namespace board {

// Returning the code lets a command report and leave in one statement, as in "return
// Fail(kUsageFault, ...)". Only a fault in the command adds the pointer to the help; a file fault
// would not be cured by it.
int Fail(int code, const std::string& message) {
  std::cerr << "board: " << message << "\n";
  if (code == kUsageFault) std::cerr << "board: see board --help\n";
  return code;
}

}  // namespace board

int main(int argc, char** argv) {
  // Leaves out the program and command names: "board show DIR --node 2" gives DIR, --node and 2.
  // With no command the range is empty.
  const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "init") return board::Init(args);
  if (command == "drop") return board::Drop(args);
  if (command == "show") return board::Show(args);
  if (command == "serve") return board::Serve(args);
  if (command == "consoles") return board::Consoles(args);
  // Help that was asked for is a result: it goes to the standard output with code 0.
  if (command == "--help" || command == "help") {
    std::cout << kUsage;
    return board::kDone;
  }
  // An empty command argument gets the same message as none.
  return board::Fail(board::kUsageFault,
                     command.empty() ? "no command given" : "unknown command '" + command + "'");
}
