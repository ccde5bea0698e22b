/*
 * Each call goes to the machine booted at that moment, through TheMachine(), which asserts that
 * there is one; only EndSignal does not ask for it.
 */
#include "pc/native.h"

#include <utility>

#include "pc/host/console.h"
#include "pc/host/hangup.h"
#include "pc/machine.h"

namespace pc {

FarPtr RegisterNative(NativeHandler handler) {
  return TheMachine().Ints().RegisterNative(std::move(handler));
}

void CallFar(FarPtr address, Regs& regs) {
  TheMachine().Ints().Call(address, regs);
}

Memory& AddressSpace() {
  return TheMachine().Mem();
}

void WriteHostError(const char* bytes, size_t count) {
  TheMachine().Console().StandardError(bytes, count);
}

int EndSignal() {
  return HangUpSignal();
}

}  // namespace pc
