// The commands of the board stand-in; each returns the program's exit code
// (0 done, 1 a file could not be read or written, 2 a fault in the command).
#pragma once
#include <string>
#include <vector>

namespace board {

constexpr int kDone = 0;
constexpr int kFileFault = 1;
constexpr int kUsageFault = 2;

int Init(const std::vector<std::string>& args);
int Drop(const std::vector<std::string>& args);
int Show(const std::vector<std::string>& args);
int Serve(const std::vector<std::string>& args);
int Consoles(const std::vector<std::string>& args);

// "board: " and the message on the standard error; returns code.
int Fail(int code, const std::string& message);

}  // namespace board
