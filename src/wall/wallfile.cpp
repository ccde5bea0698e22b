#include <algorithm>
#include <array>

#include "console/textutil.h"
#include "pc/cpu.h"
#include "rtl/files.h"
#include "rtl/system.h"
#include "wall/wall.h"
#include "wall/walllock.h"

namespace wall {

namespace {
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

void RemoveNewWall() {
  UncheckedIo unchecked;
  rtl::FileRec f;
  rtl::Assign(f, kNewWallFile);
  rtl::Erase(f);
  rtl::IOResult();
}

using Lines = std::array<rtl::PString, kEntries>;

// Writes the new wall whole under its temporary name and puts it on the disk
// (int 21h AH=68h; a DOS without the call leaves the carry clear). Returns 0,
// or the code of the failed step with the unfinished new wall removed.
uint16_t WriteNewWall(const Lines& lines) {
  UncheckedIo unchecked;
  rtl::TextRec f;
  rtl::Assign(f, kNewWallFile);
  rtl::Rewrite(f);
  uint16_t code = rtl::IOResult();
  if (code != 0) {
    RemoveNewWall();
    return code;
  }
  for (const rtl::PString& line : lines) {
    rtl::WriteLn(f, line);
    if ((code = rtl::IOResult()) != 0) break;
  }
  if (code == 0) {
    rtl::Flush(f);
    code = rtl::IOResult();
  }
  if (code == 0) {
    pc::Regs regs;
    regs.SetAh(kDosCommitFile);
    regs.bx = f.handle;
    pc::Intr(0x21, regs);
    if (regs.Carry()) code = regs.ax;
  }
  rtl::Close(f);
  if (const uint16_t closed = rtl::IOResult(); code == 0) code = closed;
  if (code != 0) RemoveNewWall();
  return code;
}

// Removes the old wall and renames the new one into its place. A node that
// is reading the old wall holds it open, which DOS lets nobody remove: that
// is waited out. The new wall is complete before the old one goes, and a
// save cut short between the two steps leaves it under its temporary name,
// where the next node takes it up.
uint16_t ReplaceWallFile() {
  UncheckedIo unchecked;
  rtl::FileRec old;
  rtl::Assign(old, kWallFile);
  const uint16_t erased = RetryWhileShared([&old]() -> uint16_t {
    rtl::Erase(old);
    return rtl::IOResult();
  });
  if (erased != 0 && erased != kFileNotFound) {
    RemoveNewWall();
    return erased;
  }
  rtl::FileRec fresh;
  rtl::Assign(fresh, kNewWallFile);
  rtl::Rename(fresh, kWallFile);
  return rtl::IOResult();
}

// Under the lock: makes sure there is a wall file. A wall file that is
// there stands, and a new wall beside it is what a save cut short before the
// old one went left behind; without a wall file a complete new wall is
// taken up, or a wall of default lines is made.
uint16_t EnsureWallFile() {
  if (console::FileExists(kWallFile)) {
    RemoveNewWall();
    return 0;
  }
  if (RecoverNewWall()) return 0;
  Lines lines;
  lines.fill(DefaultWallLine());
  if (const uint16_t code = WriteNewWall(lines)) return code;
  return ReplaceWallFile();
}

uint16_t OpenWall(rtl::TextRec& f) {
  UncheckedIo unchecked;
  return RetryWhileShared([&f]() -> uint16_t {
    rtl::Reset(f);
    return rtl::IOResult();
  });
}

void ReadWall(rtl::TextRec& f) {
  for (rtl::PString& entry : Wall().WallTable) rtl::ReadLn(f, entry, kEntryMax);
  rtl::Close(f);
}

[[noreturn]] void FatalDiskError() {
  rtl::WriteLn(rtl::Output(), "Fatal disk I/O error!");
  rtl::Halt(kFatalDiskExit);
}
}  // namespace

void LoadWall() {
  rtl::TextRec f;
  rtl::Assign(f, kWallFile);
  if (OpenWall(f) != 0) {
    // Missing or not to be read: only a node that holds the wall may make it.
    WallLock lock;
    if (lock.Take() != 0 || EnsureWallFile() != 0 || OpenWall(f) != 0) FatalDiskError();
  }
  ReadWall(f);
}

void SaveWall(const rtl::PString& newEntry) {
  // Another node may have added its entry since this one read the wall: the
  // wall is read again, and replaced, while this node holds it.
  WallLock lock;
  if (const uint16_t code = lock.Take()) rtl::RunError(static_cast<uint8_t>(code));
  if (const uint16_t code = EnsureWallFile()) rtl::RunError(static_cast<uint8_t>(code));
  rtl::TextRec f;
  rtl::Assign(f, kWallFile);
  if (const uint16_t code = OpenWall(f)) rtl::RunError(static_cast<uint8_t>(code));
  ReadWall(f);
  Lines lines;
  const Lines& table = Wall().WallTable;
  std::copy(table.begin() + 1, table.end(), lines.begin());
  lines.back() = newEntry;
  if (const uint16_t code = WriteNewWall(lines)) rtl::RunError(static_cast<uint8_t>(code));
  if (const uint16_t code = ReplaceWallFile()) rtl::RunError(static_cast<uint8_t>(code));
}

}  // namespace wall
