// What to run: a program file, a batch file, the command interpreter; and
// where a swap file may go.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"

namespace shell {

// Kinds FindProgram answers; negative answers are SplitPath's, or these.
namespace ProgramKind {
constexpr int16_t NotFound = 0;
constexpr int16_t Program = 1;
constexpr int16_t Batch = 2;
constexpr int16_t Interpreter = 3;
constexpr int16_t NoInterpreter = -7;
}  // namespace ProgramKind

struct CommandInterpreter {
  bool lookedUp = false;
  rtl::PString path;       // empty when none was found
  rtl::PString arguments;  // empty or ending with a space
};
CommandInterpreter& Interpreter();
// Start-up routine: not looked up yet.
void StartFindProgram();

// The first of the command interpreter's delimiters in text from position
// from on, or npos. They end a COMSPEC path and a redirection's file name.
size_t FindDelimiter(const rtl::PString& text, size_t from = 0);

// name is replaced by the resolved full path.
int16_t FindProgram(rtl::PString& name);
// NAME.COM, NAME.EXE, NAME.BAT in this order: 1 or 2 with name replaced by
// the first that exists as a file, 0 with name unchanged.
int16_t TryExtensions(rtl::PString& name);
// COMSPEC, else COMMAND.COM in the current directory and along PATH.
void FindCommandProcessor();
// TMP, TEMP, the current directory, the root: the first that is a directory
// and not read-only, as a full path ending in "\". False when none is.
bool FindSwapDir(rtl::PString& dir);

}  // namespace shell
