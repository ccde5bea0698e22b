/*
 * Boots DOS for one program and holds its process-wide services: handles, termination, drives and
 * directories. The constructor fills the file table, gathers the program's path, tail and
 * environment, hooks the DOS interrupts and then builds the process in the machine's memory. From
 * then on currentPsp_ selects whose handle table is used, and handles lead through that table to
 * entries in files_. Directory calls resolve a DOS name through paths_ before they touch the host.
 */
#include "pc/dos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include "pc/abi/dos.h"
#include "pc/abi/vectors.h"
#include "pc/dos_attributes.h"
#include "pc/dos_environment.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {

namespace {

// The standard devices, as DOS opens them for the first process: AUX, CON
// and PRN, with handles 0 to 2 on CON, 3 on AUX and 4 on PRN.
constexpr uint8_t kAuxEntry = 0, kConEntry = 1, kPrnEntry = 2;

std::string HostCwd() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? buf : "/";
}

// A name with a slash is made absolute by realpath. A bare name was found through PATH and says
// nothing of its folder, so the running executable's own link is read instead.
std::string HostProgramPath(const std::string& given) {
  if (given.empty()) return "";
  char buf[PATH_MAX];
  if (given.find('/') != std::string::npos && ::realpath(given.c_str(), buf)) return buf;
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : given;
}

}  // namespace

Dos::Dos(Machine& machine)
    : machine_(machine),
      paths_(machine.Config().drives, HostCwd()),
      con_(machine),
      arena_(machine.Mem(), kFirstMcbSegment) {
  // The order of the Add calls must match kAuxEntry, kConEntry and kPrnEntry, which are used as
  // indexes into this table.
  FileEntry device;
  device.mode = OpenMode::ReadWrite;
  device.device = Device::Null;
  files_.Add(device);  // AUX
  device.device = Device::Console;
  files_.Add(device);  // CON
  device.device = Device::Null;
  files_.Add(device);  // PRN
  // Handles 0, 1 and 2 share the CON entry, so it needs two references more; closing one handle
  // must not take the console from the others.
  files_.AddReference(kConEntry);
  files_.AddReference(kConEntry);

  const MachineConfig& config = machine.Config();
  ProcessSetup setup;
  const std::string program = HostProgramPath(config.programPath);
  setup.environment =
      EnvironmentForDos(config.environment, paths_, paths_.DosFormOf(config.interpreterPath));
  bootEnvironment_ = setup.environment;
  setup.programPath = paths_.DosFormOf(program);
  // A program outside the mapped drives has no DOS path, so its bare name is used: /opt/door
  // becomes DOOR.
  if (setup.programPath.empty() && !program.empty()) {
    setup.programPath = DosUpper(program.substr(program.find_last_of('/') + 1));
  }
  setup.commandTail = config.commandTail;
  setup.dosMajor = config.dosMajor;
  setup.dosMinor = config.dosMinor;
  const uint8_t standard[5] = {kConEntry, kConEntry, kConEntry, kAuxEntry, kPrnEntry};
  std::copy(std::begin(standard), std::end(standard), setup.standardHandles);

  Interrupts& ints = machine.Ints();
  // The handlers capture this, so the object must stay in place while the vectors can be called.
  ints.SetVector(kDosInt, ints.RegisterNative([this](Regs& r) { Int21(r); }));
  ints.SetVector(kTerminateInt, ints.RegisterNative([this](Regs&) { Terminate(0); }));
  // DOS's own handlers until the program installs its own: Ctrl-C ends the
  // program; a critical error, with no one at the keyboard to ask, fails.
  ints.SetVector(kBreakInt, ints.RegisterNative([](Regs& r) { r.SetCarry(true); }));
  ints.SetVector(kCriticalInt, ints.RegisterNative([](Regs& r) { r.SetAl(CriticalAction::Fail); }));
  con_.SetBreakHandler([this] {
    if (!ControlBreak()) return false;
    terminationType_ = ExitType::ControlBreak;
    Terminate(0);
    return true;
  });
  segments_ = BuildProcess(machine.Mem(), setup);
  currentPsp_ = segments_.psp;
  WriteDosData(machine.Mem(), kFirstMcbSegment, paths_.LastDrive(),
               static_cast<uint8_t>(config.drives.size()));
  dta_ = FarPtr{Psp::CommandTail, segments_.psp};
  // The cast makes the product wrap at 32 bits, and an odd factor keeps different process ids
  // apart: 1 gives 2654435761, 2 gives 1013904226.
  uniqueSeed_ = static_cast<uint32_t>(::getpid()) * 2654435761u;
  // A write past the host's file-size limit is a full disk to DOS (a short
  // count), never the end of the program; so it stays after the machine is
  // off, while the screen dump is written.
  std::signal(SIGXFSZ, SIG_IGN);
}

Dos::~Dos() = default;

FarPtr Dos::ListOfLists() const {
  return FarPtr{DosData::ListOfLists, DosData::Segment};
}

// Made anew for each use because currentPsp_ changes while EXEC runs a child.
HandleTable Dos::Handles() {
  return HandleTable(machine_.Mem(), currentPsp_);
}

FileEntry* Dos::EntryOf(uint16_t handle) {
  const auto entry = Handles().Lookup(handle);
  return entry ? files_.At(*entry) : nullptr;
}

// Takes over entry.fd. If the file table refuses the entry, nothing else owns the descriptor and
// it is closed here; if the process has no free handle, the new entry is released again.
DosResult<uint16_t> Dos::AddHandle(const FileEntry& entry) {
  const auto added = files_.Add(entry);
  if (!added.Ok()) {
    if (entry.fd >= 0) ::close(entry.fd);
    return DosResult<uint16_t>::Fail(added.error);
  }
  const auto handle = Handles().Allocate(added.value);
  if (!handle.Ok()) files_.Release(added.value);
  return handle;
}

// Closes the current process's handles and sets the flag, then returns to its caller; it does not
// itself stop the running code.
void Dos::Terminate(uint8_t exitCode) {
  HandleTable handles = Handles();
  for (uint16_t h = 0; h < kHandlesPerProcess; ++h) {
    if (handles.Lookup(h)) CloseFile(h);
  }
  terminated_ = true;
  exitCode_ = exitCode;
}

uint8_t Dos::SelectDrive(uint8_t drive) {
  paths_.SelectDrive(drive);
  return paths_.LastDrive();
}

DosResult<std::string> Dos::CurrentDirectory(uint8_t drive) const {
  // Drive 3 becomes index 2, which is C:.
  return paths_.CurrentDirectory(drive == 0 ? paths_.CurrentDrive()
                                            : static_cast<uint8_t>(drive - 1));
}

uint16_t Dos::ChangeDirectory(std::string_view name) {
  return paths_.ChangeDirectory(name);
}

uint16_t Dos::MakeDirectory(std::string_view name) {
  const auto r = paths_.Resolve(name);
  if (!r.Ok()) return r.error;
  if (r.value.hasWildcards || r.value.isRoot) return DosError::PathNotFound;
  if (r.value.exists || DeviceNamed(r.value) != Device::None) return DosError::AccessDenied;
  if (HostDirectoryReadOnly(r.value.hostPath)) return DosError::AccessDenied;
  if (::mkdir(r.value.hostPath.c_str(), 0777) != 0) return DosErrorFromErrno(errno, true);
  return DosError::None;
}

uint16_t Dos::RemoveDirectory(std::string_view name) {
  const auto r = paths_.Resolve(name);
  if (!r.Ok()) return r.error;
  if (r.value.hasWildcards || !r.value.exists || !r.value.isDirectory)
    return DosError::PathNotFound;
  if (r.value.isRoot || HostDirectoryReadOnly(r.value.hostPath)) return DosError::AccessDenied;
  // The host does not know DOS's current directories and would let one be removed, so this has to
  // come before rmdir.
  if (paths_.IsCurrentDirectory(r.value.drive, r.value.components)) {
    return DosError::RemoveCurrentDirectory;
  }
  // No test for an empty directory is needed above, as rmdir refuses one that still has entries.
  if (::rmdir(r.value.hostPath.c_str()) != 0) return DosErrorFromErrno(errno, true);
  return DosError::None;
}

}  // namespace pc
