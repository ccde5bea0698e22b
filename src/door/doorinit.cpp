#include "door/doorinit.h"

#include "console/textutil.h"
#include "door/ansicolor.h"
#include "door/core.h"
#include "door/errorreport.h"
#include "door/hostfiles.h"
#include "door/options.h"
#include "door/output.h"
#include "door/portstartup.h"
#include "door/switches.h"
#include "modem/modem.h"
#include "pc/abi/bda.h"
#include "pc/abi/uart.h"
#include "pc/cpu.h"
#include "rtl/crt.h"
#include "rtl/files.h"
#include "rtl/system.h"
#include "serial/port.h"
#include "serial/portio.h"

namespace door {

namespace {
constexpr uint8_t kMonochromeMode = 7;
constexpr uint8_t kStandardRows = 25;  // more rows than this: the 8x8 font is in use
// DOS open mode: read/write access, compatibility sharing.
constexpr uint8_t kDefaultOpenMode = 2;
constexpr uint16_t kBiosComPorts = 4;

// Default prompt colours 1..4 and chat colours 1 and 2, as attributes.
constexpr uint8_t kDefaultPromptAttributes[kPromptColorCount] = {7, 9, 15, 1, 14, 11};

// Lets the caller's last output drain, drops what the caller typed ahead and
// closes the port; the port start-up cleared the option that would drop DTR,
// so the caller stays connected to the board.
void CloseDoorPort() {
  serial::SerialPort*& port = Run().port;
  if (port != nullptr) {
    LetOutputDrain();
    serial::FlushInput(*port);
    serial::Driver().ClosePort(port);
    port = nullptr;
  }
  Options().CarrierCheck = false;
  modem::DisposeModem(Run().modem);
}

// A caller's carrier on one of the ports the BIOS lists: the board handed a
// caller over, yet the door runs locally.
bool CallerOnAnyPort() {
  for (uint16_t i = 0; i < kBiosComPorts; ++i) {
    const uint16_t base = pc::PeekW(pc::kBiosDataSegment, pc::bda::ComBase + 2 * i);
    if (base != 0 && (pc::PortIn(base + pc::uart::Reg::Msr) & pc::uart::Msr::Dcd)) return true;
  }
  return false;
}

// Why the door runs in local mode, for the sysop who expected a caller.
rtl::PString WhyLocal() {
  const DoorCore& core = Core();
  // The names hold the board directory; without one PCEXPRESS is missing.
  const rtl::PString where =
      Host().BoardDir.Length() == 0 ? rtl::PString(" (PCEXPRESS is not set)") : rtl::PString();
  if (!core.dropFileRead) return "no drop file " + DropFileName() + where;
  if (!core.boardConfigRead) return "no board configuration " + BoardConfigName() + where;
  if (Host().doorInfo.Get(DoorInfo::LocalCall) != 0) {
    return "the drop file " + DropFileName() + " says the call is local";
  }
  return "the -L switch";
}

// The text mode in use, as the console unit's TextMode names it.
uint16_t CurrentVideoMode() {
  const uint8_t mode = pc::Peek(pc::kBiosDataSegment, pc::bda::VideoMode);
  return mode | (rtl::crt::ScreenRows() > kStandardRows ? rtl::crt::Font8x8 : 0);
}
}  // namespace

void DoorInit() {
  DoorCore& core = Core();
  DoorOptions& options = Options();
  rtl::SystemState& system = rtl::System();
  core.savedExitProc = system.exitProc;
  system.exitProc = DoorExitProc;

  core.savedTextAttr = rtl::crt::Crt().textAttr;
  core.savedVideoMode = CurrentVideoMode();
  core.monochrome = (core.savedVideoMode & 0xFF) == kMonochromeMode;

  // Between its two passes it reads the host files, which set the host-file
  // flags, the ANSI and local-mode flags and the time allowance.
  ParseCommandLine();

  if (core.initHook) core.initHook();
  if (!core.dropFileRead || !core.boardConfigRead) {
    options.LocalMode = true;
    options.CarrierCheck = false;
  }
  if (options.LocalMode) {
    options.CarrierCheck = false;
    if (CallerOnAnyPort()) rtl::ReportToHost("scrawler: local mode: " + WhyLocal());
  } else {
    OpenDoorPort();
  }
  if (!core.boardConfigRead) {
    for (uint8_t i = 0; i < kPromptColorCount; ++i) {
      SetPromptColor(i + 1, AnsiForeground(kDefaultPromptAttributes[i]) + "m");
    }
  }
}

void DoorExitProc() {
  DoorCore& core = Core();
  DoorOptions& options = Options();
  rtl::SystemState& system = rtl::System();
  system.exitProc = core.savedExitProc;

  WriteBackHostFiles();
  if (system.errorAddrSet) ReportRuntimeError();
  if (!options.LocalMode) CloseDoorPort();
  // The door keeps no auxiliary text file, so there is none to close.
  rtl::Files().fileMode = kDefaultOpenMode;
  if (CurrentVideoMode() != core.savedVideoMode) rtl::crt::TextMode(core.savedVideoMode);
  rtl::crt::Crt().textAttr = core.savedTextAttr;
  rtl::Flush(rtl::Output());
  console::RestoreCursor();
}

}  // namespace door
