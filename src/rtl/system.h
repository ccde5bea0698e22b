// The run-time system: the exit-procedure chain, Halt and run-time errors.
//
// Ending the program (Halt, RunError) unwinds to RunProgram, the program's
// entry point; nothing else in the code throws or catches. The chain runs in
// reverse order of installation: each exit procedure saves the one installed
// before it and puts it back first thing, as the real run-time system wants.
#pragma once
#include <cstdint>
#include <functional>

#include "rtl/pstring.h"
#include "rtl/site.h"

namespace rtl {

using ExitProcedure = void (*)();

struct ErrorAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

struct SystemState {
  ExitProcedure exitProc = nullptr;  // the head of the chain
  int exitCode = 0;
  bool errorAddrSet = false;  // a run-time error is ending the program
  ErrorAddress errorAddr;
  uint16_t prefixSeg = 0;   // the program's PSP, as DOS handed it over at entry
  bool endedByDos = false;  // DOS has ended the process already (ProcessEnded)
};
SystemState& System();

// Start-up routine: a clean run-time system (no exit procedures, code 0), on
// the PSP of the booted machine.
void StartSystem();

[[noreturn]] void Halt(int exitCode);
// Ends the program with a run-time error whose address names the call site:
// the same site gives the same address in every run.
[[noreturn]] void RunError(uint8_t code, rtl::Site site = rtl::Site::current());
ErrorAddress AddressOf(const rtl::Site& site);
// DOS has ended the process (int 21h AH=4Ch, issued by code that ran while
// the program was not in memory): unwinds to RunProgram, which runs no exit
// procedure and returns exitCode.
[[noreturn]] void ProcessEnded(int exitCode);

// The host asks the program to end (a board's SIGHUP or SIGTERM): the
// signal's number, or 0.
int EndSignal();
// A line for whoever started the program, on the host's standard error (a
// board's log); the local screen does not show it.
void ReportToHost(const PString& line);

// Runs the program's body, then the exit chain (also after Halt or a run-time
// error; an error inside an exit procedure skips the rest of that procedure),
// then prints "Runtime error N at SSSS:OOOO." to the standard output if an
// error is still set, and ends the DOS process (int 21h 4Ch) with the exit
// code. Returns the exit code. A body that returns ends as Halt(0) does.
// After ProcessEnded only the exit code is returned.
int RunProgram(const std::function<void()>& body);

}  // namespace rtl
