// DOS on the host file system: the program's process (PSP, environment,
// handle table), files and directories on drives mapped to host directories,
// the CON device, and int 21h. The int 21h handler only moves registers; the
// services below are the typed functions it calls.
#pragma once
#include <signal.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos_con.h"
#include "pc/dos_errors.h"
#include "pc/dos_filetable.h"
#include "pc/dos_find.h"
#include "pc/dos_paths.h"
#include "pc/dos_psp.h"
#include "pc/regs.h"

namespace pc {

class Machine;

namespace SeekFrom {
constexpr uint8_t Start = 0;
constexpr uint8_t Current = 1;
constexpr uint8_t End = 2;
}  // namespace SeekFrom

class Dos {
 public:
  explicit Dos(Machine& machine);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  uint16_t PspSegment() const { return segments_.psp; }
  uint16_t EnvironmentSegment() const { return segments_.environment; }

  // Handles. Names are DOS names (bytes, "\" or "/", an optional drive).
  DosResult<uint16_t> OpenFile(std::string_view name, uint8_t mode);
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
  FarPtr DiskTransferAddress() const { return dta_; }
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
  struct sigaction savedFileSizeAction_ {};
  bool terminated_ = false;
  uint8_t exitCode_ = 0;
};

}  // namespace pc
