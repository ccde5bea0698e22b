// Critical errors (int 24h) and Ctrl-C (int 23h): DOS calls the handler the
// program installed, with DOS's registers, and does what it answers.
//
// A drive is not ready when the host directory it names is missing (an
// unmounted medium): every call that names a path on it is a critical
// error with driver code 2, as a floppy drive with its door open is.
#include <sys/stat.h>

#include <cctype>

#include "pc/abi/dos.h"
#include "pc/abi/vectors.h"
#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint8_t kDriveNotReady = 2;

// AH of int 24h for a disk error.
namespace CriticalFlags {
constexpr uint8_t Writing = 0x01;
constexpr uint8_t DirectoryArea = 0x04;  // bits 1-2: 2, the directory
constexpr uint8_t FailAllowed = 0x08;
constexpr uint8_t RetryAllowed = 0x10;
constexpr uint8_t IgnoreAllowed = 0x20;
}  // namespace CriticalFlags

bool FailExists(const MachineConfig& config) {
  return config.dosMajor > 3 || (config.dosMajor == 3 && config.dosMinor >= 10);
}

}  // namespace

uint8_t Dos::CriticalError(uint8_t drive, uint8_t error, bool writing) {
  const bool failAllowed = FailExists(machine_.Config());
  Regs r;
  uint8_t flags =
      CriticalFlags::DirectoryArea | CriticalFlags::RetryAllowed | CriticalFlags::IgnoreAllowed;
  if (failAllowed) flags |= CriticalFlags::FailAllowed;
  if (writing) flags |= CriticalFlags::Writing;
  r.SetAh(flags);
  r.SetAl(drive);
  r.di = error;
  r.bp = DosData::Segment;  // BP:SI, the driver's header
  r.si = DosData::DiskDevice;
  machine_.Ints().Raise(kCriticalInt, r);
  uint8_t action = r.Al();
  if (action > CriticalAction::Fail) action = CriticalAction::Fail;
  // Before DOS 3.1 there is no Fail: it ends the program, as Abort does.
  if (action == CriticalAction::Fail && !failAllowed) action = CriticalAction::Terminate;
  return action;
}

bool Dos::ControlBreak() {
  Regs r;
  r.SetCarry(false);
  machine_.Ints().Raise(kBreakInt, r);
  return r.Carry();
}

uint16_t Dos::CheckDriveReady(std::string_view name, bool writing) {
  uint8_t drive = CurrentDrive();
  if (name.size() >= 2 && name[1] == ':') {
    const int letter = std::toupper(static_cast<unsigned char>(name[0]));
    if (letter < 'A' || letter > 'Z') return DosError::None;  // the call itself refuses it
    drive = static_cast<uint8_t>(letter - 'A');
  }
  return CheckDriveReady(drive, writing);
}

uint16_t Dos::CheckDriveReady(uint8_t drive, bool writing) {
  const auto mapped = machine_.Config().drives.find(static_cast<char>('A' + drive));
  if (mapped == machine_.Config().drives.end()) return DosError::None;
  for (;;) {
    struct stat st {};
    if (::stat(mapped->second.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return DosError::None;
    switch (CriticalError(drive, kDriveNotReady, writing)) {
      case CriticalAction::Retry:
        continue;
      case CriticalAction::Ignore:
        return DosError::None;  // the call goes on and meets what it meets
      case CriticalAction::Terminate:
        terminationType_ = ExitType::CriticalError;
        Terminate(0);
        return DosError::FailOnCritical;
      default:
        return DosError::FailOnCritical;
    }
  }
}

}  // namespace pc
