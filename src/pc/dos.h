// DOS on the host file system: the program's process (PSP, environment,
// handle table), files and directories on drives mapped to host directories,
// the CON device, and int 21h. The int 21h handler only moves registers; the
// services below are the typed functions it calls.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pc/abi/dos.h"
#include "pc/dos_con.h"
#include "pc/dos_errors.h"
#include "pc/dos_exec.h"
#include "pc/dos_filetable.h"
#include "pc/dos_find.h"
#include "pc/dos_memory.h"
#include "pc/dos_paths.h"
#include "pc/dos_psp.h"
#include "pc/host/process.h"
#include "pc/regs.h"

namespace pc {

class Machine;
struct ProgramTerminal;

class Dos {
 public:
  explicit Dos(Machine& machine);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  uint16_t PspSegment() const { return segments_.psp; }
  uint16_t EnvironmentSegment() const { return segments_.environment; }
  // The process DOS runs now: the program, or a child while EXEC runs it.
  uint16_t CurrentPsp() const { return currentPsp_; }

  // Memory blocks (int 21h AH=48h, 49h, 4Ah) and the list of lists (AH=52h),
  // whose word at offset -2 is the first MCB.
  MemoryArena& Arena() { return arena_; }
  FarPtr ListOfLists() const;

  // AH=45h: a new handle on the same open file. AH=46h: target is closed if
  // open, then refers to the same file as handle.
  DosResult<uint16_t> DuplicateHandle(uint16_t handle);
  uint16_t ForceDuplicateHandle(uint16_t handle, uint16_t target);

  // AX=4B00h: loads and runs a program as a child process and returns when
  // it has ended (see dos_exec.h). AH=4Dh: how the last child ended (AH the
  // exit type, AL its code), answered once.
  uint16_t Exec(const ExecRequest& request);
  uint16_t TakeReturnCode();
  // A program run in-process by EXEC when its file's name (NAME.EXT) is run,
  // for tests: it sees the machine as a loaded child would.
  void RegisterProgram(const std::string& fileName, NativeProgram program);

  // A critical error on a drive (0 = A:): the int 24h handler is called as
  // DOS calls it and its answer, one of CriticalAction, comes back. error is
  // the driver's code (2: drive not ready), allowed the actions it may take.
  uint8_t CriticalError(uint8_t drive, uint8_t error, bool writing);
  // int 23h, after a Ctrl-C DOS saw: true when the handler wants the
  // program ended (the carry flag set on return, or DOS's own handler).
  bool ControlBreak();

  // Handles. Names are DOS names (bytes, "\" or "/", an optional drive).
  DosResult<uint16_t> OpenFile(std::string_view name, uint8_t mode);
  // int 21h AX=440Bh: an open that meets an open it cannot live with waits
  // up to count x delay milliseconds for it to close before it fails with
  // the sharing violation; 0 (as at boot) fails at once.
  void SetSharingRetry(uint16_t count, uint16_t delay) { sharingWaitMs_ = uint32_t{count} * delay; }
  DosResult<uint16_t> CreateFile(std::string_view name, uint8_t attributes);
  // A file that must not be there yet (error 80 when the name is taken),
  // open read/write in compatibility mode.
  DosResult<uint16_t> CreateNewFile(std::string_view name, uint8_t attributes);
  // A new file whose name DOS makes up, in the directory named by path (the
  // name is appended to path); open read/write in compatibility mode.
  DosResult<uint16_t> CreateUniqueFile(std::string& path, uint8_t attributes);
  uint16_t CloseFile(uint16_t handle);
  DosResult<uint16_t> ReadFile(uint16_t handle, uint8_t* data, uint16_t count);
  // A full disk stores what fits and answers with that count, not an error;
  // a count of 0 sets the file's end at the pointer.
  DosResult<uint16_t> WriteFile(uint16_t handle, const uint8_t* data, uint16_t count);
  DosResult<uint32_t> SeekFile(uint16_t handle, uint8_t from, int32_t offset);
  uint16_t CommitFile(uint16_t handle);
  DosResult<uint16_t> GetDeviceInfo(uint16_t handle);
  // The open mode byte a handle was opened with, sharing bits included.
  DosResult<uint8_t> OpenModeOf(uint16_t handle);

  // Names.
  uint16_t DeleteFile(std::string_view name);
  uint16_t RenameFile(std::string_view from, std::string_view to);
  DosResult<uint8_t> GetAttributes(std::string_view name);
  uint16_t SetAttributes(std::string_view name, uint8_t attributes);

  // The disk transfer area: PSP:0080h until the program moves it.
  void SetDiskTransferAddress(FarPtr dta) { dta_ = dta; }
  // Find first and next; the search goes on from what state holds (the
  // first 21 bytes of the DTA). Error 18 when nothing (more) matches.
  DosResult<FoundEntry> FindFirst(std::string_view spec, uint8_t attributes, SearchState& state);
  DosResult<FoundEntry> FindNext(SearchState& state);

  // Drives and directories; drive 0 is A:.
  uint8_t CurrentDrive() const { return paths_.CurrentDrive(); }
  // Returns the number of drive letters (LASTDRIVE).
  uint8_t SelectDrive(uint8_t drive);
  // drive: 0 the current one, 1 A:, 2 B:, ... as int 21h AH=47h counts.
  DosResult<std::string> CurrentDirectory(uint8_t drive) const;
  uint16_t ChangeDirectory(std::string_view name);
  uint16_t MakeDirectory(std::string_view name);
  uint16_t RemoveDirectory(std::string_view name);
  const DosPaths& Paths() const { return paths_; }

  // int 21h AH=4Ch: the process's files are closed and its exit code kept.
  void Terminate(uint8_t exitCode);
  bool Terminated() const { return terminated_; }
  uint8_t ExitCode() const { return exitCode_; }

 private:
  void Int21(Regs& r);
  // 0 when the drive of a name (or a drive, 0 = A:) can be used, after the
  // critical-error handler's retries; error 83 when the handler failed the call.
  uint16_t CheckDriveReady(std::string_view name, bool writing);
  uint16_t CheckDriveReady(uint8_t drive, bool writing);
  // EXEC's host side: the child (currentPsp_) as a host process, in the
  // current directory with its environment, on its standard handles.
  HostExit RunChild(bool interpreter, const std::string& hostPath, const std::string& tail,
                    uint16_t envSegment);
  // COMMAND.COM's tail as the host shell's arguments.
  std::vector<std::string> InterpreterArguments(const std::string& tail,
                                                const std::vector<std::string>& environment) const;
  // The file entry of the child's handle 0 to 2, if any; whether one is the console.
  FileEntry* StandardEntry(uint16_t handle);
  bool StandardOnConsole();
  // Handles 0 to 2 that are files: the process's descriptors, at DOS's file pointer.
  std::set<FileEntry*> GiveStandardFiles(HostProcess& process);
  // Handles 0 to 2 on the console: the terminal stepped aside, else none.
  void GiveConsole(HostProcess& process, const ProgramTerminal& terminal);
  std::vector<std::string> HostEnvironment(
      const std::vector<std::pair<std::string, std::string>>& dos) const;
  std::string HostPathList(const std::string& dosPath) const;
  std::string HostCommand(const std::string& command) const;
  HandleTable Handles();
  FileEntry* EntryOf(uint16_t handle);
  DosResult<uint16_t> AddHandle(const FileEntry& entry);
  DosResult<uint16_t> Create(std::string_view name, uint8_t attributes, bool mustBeNew);

  struct SearchedDirectory {
    std::string hostPath;
    bool isRoot = false;
    friend bool operator==(const SearchedDirectory&, const SearchedDirectory&) = default;
  };

  Machine& machine_;
  DosPaths paths_;
  FileTable files_;
  ConDevice con_;
  ProcessSegments segments_;
  FarPtr dta_;
  // The directories searched so far; a search state names one by its index.
  std::vector<SearchedDirectory> searchDirs_;
  uint32_t uniqueSeed_ = 0;
  uint32_t sharingWaitMs_ = 0;
  MemoryArena arena_;
  uint16_t currentPsp_ = 0;
  uint16_t returnCode_ = 0;
  std::map<std::string, NativeProgram> programs_;
  // The environment block as the machine made it from the host's: a host
  // program run by EXEC gets the host's variables that it left out.
  std::vector<std::pair<std::string, std::string>> bootEnvironment_;
  bool terminated_ = false;
  uint8_t terminationType_ = 0;
  uint8_t exitCode_ = 0;
};

}  // namespace pc
