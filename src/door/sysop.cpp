#include "door/sysop.h"

#include "door/core.h"
#include "door/hotkeys.h"
#include "door/keys.h"
#include "door/statusbar.h"

namespace door {

namespace {
bool LocalKey(uint8_t key) {
  return HandleSysopKey(key);
}

void DoorInitDone() {
  if (Core().monochrome) UseMonochromeBarColors();
}
}  // namespace

void StartSysop() {
  StartHotKeys();
  StartStatusBar();
  Keys().localKeyHook = LocalKey;
  Core().initHook = DoorInitDone;
}

}  // namespace door
