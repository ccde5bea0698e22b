#include <algorithm>
#include <array>

#include "pc/cpu.h"
#include "rtl/files.h"
#include "rtl/system.h"
#include "wall/wall.h"

namespace wall {

namespace {
using rtl::Site;

constexpr uint16_t kFileNotFound = 2;
constexpr uint8_t kDosReadAccess = 0;
constexpr uint8_t kDosCommitFile = 0x68;
// The largest wall file this door writes: 15 full entries with CR LF.
constexpr size_t kMaxWallBytes = kEntries * (kEntryMax + 2);

// Turns I/O checking off for a scope, so that a failure can be looked at
// (and cleaned up after) before it becomes a run-time error.
class UncheckedIo {
 public:
  UncheckedIo() : saved_(rtl::Files().ioChecking) { rtl::Files().ioChecking = false; }
  ~UncheckedIo() { rtl::Files().ioChecking = saved_; }
  UncheckedIo(const UncheckedIo&) = delete;
  UncheckedIo& operator=(const UncheckedIo&) = delete;

 private:
  bool saved_;
};

bool OpenForReading(rtl::TextRec& f) {
  UncheckedIo unchecked;
  rtl::Reset(f);
  return rtl::IOResult() == 0;
}

// A new wall this door wrote in full: at most 15 full entries, exactly 15
// lines, each ended by CR LF (entries never hold CR or LF).
bool NewWallComplete() {
  UncheckedIo unchecked;
  rtl::FileRec f;
  rtl::Assign(f, kNewWallFile);
  const uint8_t savedMode = rtl::Files().fileMode;
  rtl::Files().fileMode = kDosReadAccess;
  rtl::Reset(f, 1);
  rtl::Files().fileMode = savedMode;
  if (rtl::IOResult() != 0) return false;
  std::array<uint8_t, kMaxWallBytes + 1> bytes{};
  uint16_t done = 0;
  rtl::BlockRead(f, bytes.data(), bytes.size(), &done);
  const bool read = rtl::IOResult() == 0;
  rtl::Close(f);
  rtl::IOResult();
  if (!read || done < 2 || done > kMaxWallBytes) return false;
  const auto end = bytes.begin() + done;
  return bytes[done - 2] == '\r' && bytes[done - 1] == '\n' &&
         std::count(bytes.begin(), end, '\n') == static_cast<long>(kEntries) &&
         std::count(bytes.begin(), end, '\r') == static_cast<long>(kEntries);
}

// A save that stopped after removing the old wall left the new one complete
// under its temporary name: it becomes the wall file.
bool RecoverNewWall() {
  if (!NewWallComplete()) return false;
  UncheckedIo unchecked;
  rtl::FileRec f;
  rtl::Assign(f, kNewWallFile);
  rtl::Rename(f, kWallFile);
  return rtl::IOResult() == 0;
}

void CreateDefaultWall(rtl::TextRec& f) {
  {
    UncheckedIo unchecked;
    rtl::Rewrite(f);
    if (rtl::IOResult() != 0) {
      rtl::WriteLn(rtl::Output(), "Fatal disk I/O error!");
      rtl::Halt(kFatalDiskExit);
    }
  }
  const rtl::PString line = DefaultWallLine();
  for (size_t i = 0; i < kEntries; ++i) rtl::WriteLn(f, line);
  rtl::Close(f);
  rtl::Reset(f);
}

void RemoveNewWall() {
  rtl::FileRec f;
  rtl::Assign(f, kNewWallFile);
  rtl::Erase(f);
  rtl::IOResult();
}

// Ends the save with the run-time error of the failed step: the file still
// open is closed and the unfinished new wall removed first.
[[noreturn]] void AbandonSave(uint16_t code, rtl::TextRec* open, Site site) {
  if (open != nullptr) {
    rtl::Close(*open);
    rtl::IOResult();
  }
  RemoveNewWall();
  rtl::RunError(static_cast<uint8_t>(code), site);
}

void CheckStep(rtl::TextRec* open, Site site = Site::current()) {
  if (const uint16_t code = rtl::IOResult()) AbandonSave(code, open, site);
}

// Puts the written data on the disk before the old wall goes (int 21h
// AH=68h); a DOS without the call leaves the carry clear.
void CommitStep(rtl::TextRec& f, Site site = Site::current()) {
  rtl::Flush(f);
  CheckStep(&f, site);
  pc::Regs regs;
  regs.SetAh(kDosCommitFile);
  regs.bx = f.handle;
  pc::Intr(0x21, regs);
  if (regs.Carry()) AbandonSave(regs.ax, &f, site);
}

void ReplaceWallFile() {
  rtl::FileRec old;
  rtl::Assign(old, kWallFile);
  rtl::Erase(old);
  if (const uint16_t code = rtl::IOResult(); code != 0 && code != kFileNotFound) {
    AbandonSave(code, nullptr, Site::current());
  }
  rtl::FileRec fresh;
  rtl::Assign(fresh, kNewWallFile);
  rtl::Rename(fresh, kWallFile);
  // The new wall stays complete under its temporary name; LoadWall takes
  // it up next time.
  if (const uint16_t code = rtl::IOResult()) rtl::RunError(static_cast<uint8_t>(code));
}
}  // namespace

void LoadWall() {
  rtl::TextRec f;
  rtl::Assign(f, kWallFile);
  if (!OpenForReading(f) && !(RecoverNewWall() && OpenForReading(f))) CreateDefaultWall(f);
  for (rtl::PString& entry : Wall().WallTable) rtl::ReadLn(f, entry, kEntryMax);
  rtl::Close(f);
}

void SaveWall(const rtl::PString& newEntry) {
  UncheckedIo unchecked;
  rtl::TextRec f;
  rtl::Assign(f, kNewWallFile);
  rtl::Rewrite(f);
  CheckStep(nullptr);
  const auto& table = Wall().WallTable;
  for (size_t i = 1; i < kEntries; ++i) {
    rtl::WriteLn(f, table[i]);
    CheckStep(&f);
  }
  rtl::WriteLn(f, newEntry);
  CheckStep(&f);
  CommitStep(f);
  rtl::Close(f);
  CheckStep(nullptr);
  ReplaceWallFile();
}

}  // namespace wall
