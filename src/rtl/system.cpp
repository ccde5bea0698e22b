#include "rtl/system.h"

#include "pc/native.h"
#include "rtl/doscall.h"
#include "rtl/files.h"
#include "rtl/pstring.h"

namespace rtl {

namespace {
// The one exception in the program: an end (Halt, RunError) unwinding to
// RunProgram or to the exit-chain loop.
struct ProgramEnd {};

SystemState state;

PString Hex4(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  PString s;
  for (int shift = 12; shift >= 0; shift -= 4) s += kDigits[(value >> shift) & 0xF];
  return s;
}

PString Decimal(int value) {
  PString s(std::to_string(value));
  return s;
}

void RunGuarded(const std::function<void()>& run) {
  try {
    run();
  } catch (const ProgramEnd&) {
  }
}

void PrintRuntimeError() {
  PString text = "Runtime error ";
  text += Decimal(state.exitCode);
  text += " at ";
  text += Hex4(state.errorAddr.segment);
  text += ":";
  text += Hex4(state.errorAddr.offset);
  text += ".\r\n";
  uint32_t done = 0;
  DosWrite(kStdOutHandle, text.View().data(), static_cast<uint32_t>(text.Length()), done);
}
}  // namespace

SystemState& System() {
  return state;
}

int EndSignal() {
  return pc::EndSignal();
}

void ReportToHost(const PString& line) {
  const std::string text = line.Str() + "\n";
  pc::WriteHostError(text.data(), text.size());
}

void StartSystem() {
  state = SystemState();
  state.prefixSeg = DosGetPsp();
}

void Halt(int exitCode) {
  state.exitCode = exitCode;
  state.errorAddrSet = false;
  state.errorAddr = ErrorAddress();
  throw ProgramEnd();
}

void RunError(uint8_t code, rtl::Site site) {
  state.exitCode = code;
  state.errorAddrSet = true;
  state.errorAddr = AddressOf(site);
  throw ProgramEnd();
}

void ProcessEnded(int exitCode) {
  state.exitCode = exitCode;
  state.errorAddrSet = false;
  state.endedByDos = true;
  throw ProgramEnd();
}

ErrorAddress AddressOf(const rtl::Site& site) {
  // The segment names the source file, the offset its line: the same call
  // site gives the same address in every build and run.
  std::string_view file = site.file_name();
  const size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : file) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return ErrorAddress{static_cast<uint16_t>((hash >> 16) ^ hash),
                      static_cast<uint16_t>(site.line())};
}

int RunProgram(const std::function<void()>& body) {
  RunGuarded([&] {
    body();
    Halt(0);
  });
  if (state.endedByDos) return static_cast<uint8_t>(state.exitCode);
  // Each procedure puts back the one it replaced; one that ends before it
  // does so ends the chain there.
  while (ExitProcedure proc = state.exitProc) {
    state.exitProc = nullptr;
    RunGuarded(proc);
  }
  FlushOutputAtExit();
  if (state.errorAddrSet) PrintRuntimeError();
  const auto code = static_cast<uint8_t>(state.exitCode);
  DosExit(code);
  return code;
}

}  // namespace rtl
