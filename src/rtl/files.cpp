/*
 * Holds the library's one file state: the standard output and the first I/O error, which
 * SetIoError stores and IOResult hands out once. CheckIo turns a stored error into a run-time
 * error while checking is on.
 */
#include "rtl/files.h"

#include "rtl/ioresult.h"
#include "rtl/system.h"
#include "rtl/textdos.h"

namespace rtl {

namespace {
FileState state;
}

FileState& Files() {
  return state;
}

void StartFiles() {
  state = FileState();
  Assign(state.output, PString());
  state.output.mode = FileModeMagic::Output;
  // If the open fails, start-up goes on with the standard output marked closed.
  if (DosTextOpen(state.output) != 0) state.output.mode = FileModeMagic::Closed;
}

TextRec& Output() {
  return state.output;
}

uint16_t IOResult() {
  const uint16_t code = state.inOutRes;
  state.inOutRes = 0;
  return code;
}

bool IoPending() {
  return state.inOutRes != 0;
}

void SetIoError(uint16_t code) {
  if (state.inOutRes == 0) state.inOutRes = code;
}

void CheckIo(const Site& site) {
  if (!state.ioChecking || state.inOutRes == 0) return;
  // Cleared, so that the exit procedures can still write their files.
  const uint16_t code = IOResult();
  RunError(static_cast<uint8_t>(code), site);
}

}  // namespace rtl
