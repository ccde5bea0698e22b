/*
 * Turns a program name and parameters into one call of SwapExec. The name is resolved first, and
 * batch files are rewritten as a command for the interpreter; then redirections are cut off, the
 * environment is built and the way of swapping is chosen. The order matters: the free memory is
 * measured after the environment has been allocated, and PrepareSwap must have succeeded before
 * SwapExec is called with a mode above 0.
 */
#include "shell/runprogram.h"

#include <cstring>

#include "pc/abi/dos.h"
#include "rtl/dataseg.h"
#include "rtl/heap.h"
#include "shell/doscall.h"
#include "shell/envtable.h"
#include "shell/findprogram.h"
#include "shell/redirections.h"
#include "shell/swapexec.h"
#include "shell/swapmask.h"
#include "shell/swapstore.h"

namespace shell {

namespace {

namespace Fn = pc::DosFn;

constexpr size_t kMaxSwapName = 81;
constexpr uint8_t kFirstUniqueDos = 3;

// Asks for the file's attributes; a call that fails for whatever reason counts as no such file.
bool Exists(const rtl::PString& name) {
  pc::Regs r = WithName(name);
  r.SetAl(0);
  return !DosCall(Fn::Attributes, r).Carry();
}

// Asks for more paragraphs than DOS can give. The call fails, and DOS then reports the largest
// free block in BX.
uint16_t LargestFreeBlock() {
  pc::Regs r;
  r.bx = 0xFFFF;
  return DosCall(Fn::Allocate, r).bx;
}

// The environment block on the heap, at a paragraph boundary.
struct EnvironmentCopy {
  void* block = nullptr;
  uint16_t allocated = 0;
  uint16_t bytes = 0;
  pc::FarPtr at;
  ~EnvironmentCopy() {
    if (block) rtl::FreeMem(block, allocated);
  }
};

// An empty table is a success without a block, which later makes the program inherit the door's
// environment. The 15 spare bytes leave room to move the text up to a paragraph: a block at linear
// 12345h gets its text at 12350h, 11 bytes in, and the segment 1235h.
bool BuildEnvironment(EnvironmentCopy& copy) {
  const std::string text = EnvTableBlock();
  if (text.empty()) return true;
  copy.bytes = static_cast<uint16_t>(text.size());
  copy.allocated = static_cast<uint16_t>(text.size() + 15);
  copy.block = rtl::GetMem(copy.allocated);
  if (!copy.block) return false;
  const pc::FarPtr raw = rtl::FarOf(copy.block);
  const uint32_t linear = (raw.Linear() + 15) & ~15u;
  copy.at = pc::FarPtr{0, static_cast<uint16_t>(linear >> 4)};
  std::memcpy(static_cast<uint8_t*>(copy.block) + (linear - raw.Linear()), text.data(),
              text.size());
  return true;
}

}  // namespace

rtl::PString OldDosSwapName(const rtl::PString& dir) {
  rtl::PString name = dir + "LINTEL.SWP";
  name.Truncate(kMaxSwapName);
  // Counts the last letter up, SWP to SWQ and on to SWZ; then the letter before it moves and the Z
  // stays, so SWZ is followed by SXZ.
  while (Exists(name)) {
    size_t at = name.Length() - 1;
    if (name[at] >= 'Z') --at;
    if (name[at] == '.') --at;
    ++name[at];
  }
  return name;
}

uint16_t RunProgram(rtl::PString program, rtl::PString parameters, uint16_t mask, uint16_t needed,
                    bool copyEnvironment) {
  CommandInterpreter& interpreter = Interpreter();
  if (!interpreter.lookedUp) FindCommandProcessor();
  const int16_t kind = FindProgram(program);
  // kind is zero or negative here, so subtracting it counts upwards from NotFound: -2 answers
  // NotFound + 2.
  if (kind <= 0) return static_cast<uint16_t>(RunResult::NotFound - kind);
  if (kind == ProgramKind::Batch || kind == ProgramKind::Interpreter) {
    if (interpreter.path.Empty()) return RunResult::NoInterpreter;
    rtl::PString arguments = interpreter.arguments;
    if (kind == ProgramKind::Batch) arguments += rtl::PString("/c ") + program + " ";
    parameters = arguments + parameters;
    program = interpreter.path;
  }

  // Parsed after the interpreter's command line is put together, so the redirection applies to the
  // interpreter as a whole.
  Redirections redirections;
  const size_t first = parameters.View().find_first_of("<>");
  if (first != std::string_view::npos && !ParseRedirections(parameters, first, redirections)) {
    return RunResult::BadRedirection;
  }

  EnvironmentCopy environment;
  if (copyEnvironment && !BuildEnvironment(environment)) return RunResult::NoEnvironmentRoom;

  int32_t mode = kChainMode;
  rtl::PString swapName;
  if (mask != 0) {
    // A largest block of exactly needed paragraphs still swaps; with needed at FFFFh the
    // comparison cannot hold.
    mode = needed < LargestFreeBlock() ? kNoSwap : mask;
    if (mode & SwapMask::File) {
      if (!FindSwapDir(swapName)) {
        // Without a directory for the swap file the other stores in the mask remain allowed.
        mode &= ~SwapMask::File;
      } else if (DosCall(Fn::Version).Al() >= kFirstUniqueDos) {
        mode |= SwapMask::UniqueName;
      } else {
        swapName = OldDosSwapName(swapName);
      }
    }
  }
  // With no environment of its own the program inherits the door's, so that block has to stay in
  // memory.
  if (mode > 0 && !environment.block) mode |= SwapMask::KeepEnvironment;
  if (mode > 0) {
    const int16_t method = PrepareSwap(static_cast<uint16_t>(mode), swapName);
    if (method == PrepareAnswer::NoStore) return RunResult::NoStore;
    if (method == PrepareAnswer::NoLoaderRoom) return RunResult::NoLoaderRoom;
  }
  // The run-time library of this machine takes over no interrupt vector at
  // start-up, so there are none to hand back around the run.
  return SwapExec(mode, program, parameters, environment.bytes,
                  environment.block ? environment.at : pc::FarPtr(), redirections);
}

}  // namespace shell
