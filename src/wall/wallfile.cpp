#include <algorithm>
#include <array>

#include "door/core.h"
#include "pc/abi/dos.h"
#include "rtl/crt.h"
#include "rtl/doscall.h"
#include "rtl/files.h"
#include "rtl/system.h"
#include "serial/timers.h"
#include "wall/wall.h"
#include "wall/walllock.h"
#include "wall/wallwrite.h"

namespace wall {

namespace {
constexpr uint8_t kDosReadAccess = 0;
constexpr uint8_t kReadWriteDenyAll = pc::OpenMode::ReadWrite | pc::OpenMode::SharingDenyAll;
constexpr uint16_t kReadOnly = 0x01;
constexpr uint16_t kNotAFile = 0x18;  // directory or volume label
// The largest wall file this door writes: 15 full entries with CR LF.
constexpr size_t kMaxWallBytes = kEntries * (kEntryMax + 2);
// How long a load looks again for a wall that another node's save is
// putting in place.
constexpr int32_t kReplaceSeconds = 2;
constexpr uint16_t kLookAgainMs = 10;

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

// 0 when name is a file, 2 when nothing has the name; any other answer (a
// disk or a share that fails the look-up) is an error and says nothing about
// whether the file is there.
uint16_t FileState(const char* name) {
  uint16_t attributes = 0;
  if (const uint16_t code = rtl::DosGetAttributes(name, attributes)) return code;
  return (attributes & kNotAFile) ? kAccessDenied : 0;
}

// Whether the new wall is one this door wrote in full: at most 15 full
// entries, exactly 15 lines, each ended by CR LF (entries never hold CR or
// LF). Returns 0 with the answer, or the error of a new wall that is there
// but cannot be read.
uint16_t NewWallComplete(bool& complete) {
  complete = false;
  UncheckedIo unchecked;
  rtl::FileRec f;
  rtl::Assign(f, kNewWallFile);
  const uint8_t savedMode = rtl::Files().fileMode;
  rtl::Files().fileMode = kDosReadAccess;
  rtl::Reset(f, 1);
  rtl::Files().fileMode = savedMode;
  if (const uint16_t code = rtl::IOResult()) return code == kFileNotFound ? 0 : code;
  std::array<uint8_t, kMaxWallBytes + 1> bytes{};
  uint16_t done = 0;
  rtl::BlockRead(f, bytes.data(), bytes.size(), &done);
  const uint16_t read = rtl::IOResult();
  rtl::Close(f);
  rtl::IOResult();
  if (read != 0) return read;
  if (done < 2 || done > kMaxWallBytes) return 0;
  const auto end = bytes.begin() + done;
  complete = bytes[done - 2] == '\r' && bytes[done - 1] == '\n' &&
             std::count(bytes.begin(), end, '\n') == static_cast<long>(kEntries) &&
             std::count(bytes.begin(), end, '\r') == static_cast<long>(kEntries);
  return 0;
}

// Renames a wall file to another name. DOS puts the rename on the disk;
// should that fail once the rename is done, the file has its new name all
// the same, and the step is no failure. Under the lock, what holds the file
// is a description about to go: on a network share a close lets go of its
// claim a moment later (this node's own close of the new wall too), and a
// node killed in its save lets go of its files one after another.
uint16_t RenameWall(const char* from, const char* to) {
  const uint16_t code = RetryWhileShared([from, to] { return rtl::DosRename(from, to); });
  if (code != 0 && FileState(from) == kFileNotFound && FileState(to) == 0) return 0;
  return code;
}

// The old wall's step aside. A read-only wall is the sysop's, and stays: DOS
// would let it be renamed, never deleted, and so it is never replaced.
uint16_t StepAside() {
  uint16_t attributes = 0;
  if (const uint16_t code = rtl::DosGetAttributes(kWallFile, attributes)) return code;
  if (attributes & kReadOnly) return kAccessDenied;
  return RenameWall(kWallFile, kOldWallFile);
}

// Puts the new wall in the wall file's place. The old wall steps aside
// under a name of its own, and is removed only once the new one has taken
// its name: should that fail, the old wall comes back. A node that is
// reading the old wall holds it open, which DOS lets no one rename: that is
// waited out. A save cut short leaves the new wall complete beside, where
// the next node takes it up.
uint16_t ReplaceWallFile() {
  const uint16_t aside = StepAside();
  if (aside != 0 && aside != kFileNotFound) {
    RemoveNewWall();
    return aside;
  }
  const uint16_t code = RenameWall(kNewWallFile, kWallFile);
  if (code != 0) {
    if (aside == 0) RenameWall(kOldWallFile, kWallFile);
    RemoveNewWall();
    return code;
  }
  rtl::DosDelete(kOldWallFile);
  return 0;
}

// Without a wall file: a complete new wall is taken up, then an old wall
// that stepped aside for it, or a wall of default lines is made.
uint16_t TakeUpLeftWall() {
  bool complete = false;
  if (const uint16_t code = NewWallComplete(complete)) return code;
  if (complete) return RenameWall(kNewWallFile, kWallFile);
  const uint16_t old = FileState(kOldWallFile);
  if (old != kFileNotFound) return old == 0 ? RenameWall(kOldWallFile, kWallFile) : old;
  Lines lines;
  lines.fill(DefaultWallLine());
  if (const uint16_t code = WriteNewWall(lines)) return code;
  return ReplaceWallFile();
}

// Under the lock: settles the wall file, which then stands. An old wall
// beside it is left over (the save's step aside needs its name free); so is
// a new wall, which the save's own new wall replaces.
uint16_t SettleWallFile() {
  uint16_t state = FileState(kWallFile);
  if (state == kFileNotFound) state = TakeUpLeftWall();
  if (state != 0) return state;
  rtl::DosDelete(kOldWallFile);
  return 0;
}

// The same, and the left-over new wall removed too.
uint16_t EnsureWallFile() {
  if (const uint16_t code = SettleWallFile()) return code;
  RemoveNewWall();
  return 0;
}

// Where no lock file can be made or used, a missing wall is made under its
// own name, only where no file has it (a wall another node made meanwhile
// stands), and filled through the handle that made it. A wall that cannot
// be filled is removed again, so that the next node makes it afresh.
uint16_t MakeWallInPlace() {
  uint16_t handle = 0;
  const uint16_t made = rtl::DosCreateNew(kWallFile, handle);
  if (made == kFileExists) return 0;
  if (made != 0) return made;
  Lines lines;
  lines.fill(DefaultWallLine());
  const uint16_t code = RewriteHeldWall(handle, lines);
  rtl::DosClose(handle);
  if (code != 0) rtl::DosDelete(kWallFile);
  return code;
}

uint16_t OpenWall(rtl::TextRec& f) {
  UncheckedIo unchecked;
  return RetryWhileShared([&f]() -> uint16_t {
    rtl::Reset(f);
    return rtl::IOResult();
  });
}

// Between the two renames of another node's save the wall has no name for
// a moment (on a network share, for the directory's sync between them), its
// old wall aside meanwhile: the load looks again for a while before it goes
// for the lock, which that node holds. A node killed just there leaves the
// old wall aside for good, which the lock then settles.
uint16_t OpenWallBesideASave(rtl::TextRec& f) {
  serial::EventTimer wait;
  serial::StartTimer(wait, serial::SecondsToTicks(kReplaceSeconds));
  for (;;) {
    const uint16_t code = OpenWall(f);
    if (code != kFileNotFound || FileState(kOldWallFile) != 0 || serial::TimerExpired(wait)) {
      return code;
    }
    rtl::crt::Delay(kLookAgainMs);
  }
}

void ReadWall(rtl::TextRec& f) {
  for (rtl::PString& entry : Wall().WallTable) rtl::ReadLn(f, entry, kEntryMax);
  rtl::Close(f);
}

// The wall that the save writes: entries 2 to 15 of the wall as read, and
// the new entry as the newest.
Lines NextWall(const rtl::PString& newEntry) {
  Lines lines;
  const Lines& table = Wall().WallTable;
  std::copy(table.begin() + 1, table.end(), lines.begin());
  lines.back() = newEntry;
  return lines;
}

// The save where the directory takes no new wall (or no lock file): the
// wall file itself, held with deny all, is read again and rewritten in
// place. Other nodes wait to open it meanwhile.
uint16_t SaveInPlace(const rtl::PString& newEntry) {
  uint16_t handle = 0;
  const uint16_t opened = RetryWhileShared(
      [&handle]() -> uint16_t { return rtl::DosOpen(kWallFile, kReadWriteDenyAll, handle); });
  if (opened != 0) return opened;
  uint16_t code = 0;
  {
    UncheckedIo unchecked;
    rtl::TextRec f;
    AssignHeldText(f, handle);
    rtl::Reset(f);
    ReadWall(f);
    code = rtl::IOResult();
  }
  if (code == 0) code = RewriteHeldWall(handle, NextWall(newEntry));
  // Written, the wall stays written: a close that fails takes nothing back.
  rtl::DosClose(handle);
  return code;
}

[[noreturn]] void FailSave(uint16_t code) {
  rtl::RunError(static_cast<uint8_t>(code));
}

[[noreturn]] void FatalDiskError() {
  door::Core().ending = "wall file error";
  rtl::WriteLn(rtl::Output(), "Fatal disk I/O error!");
  rtl::Halt(kFatalDiskExit);
}
}  // namespace

void LoadWall() {
  rtl::TextRec f;
  rtl::Assign(f, kWallFile);
  if (const uint16_t opened = OpenWallBesideASave(f)) {
    // Held on past the wait, by a node stuck in its rewrite in place: the
    // wall is there, and a second wait under the lock would change nothing.
    if (opened == kSharingViolation) FatalDiskError();
    // Missing or not to be read: only a node that holds the wall may make it.
    WallLock lock;
    const uint16_t locked = lock.Take();
    const uint16_t made = locked == kAccessDenied ? MakeWallInPlace()
                          : locked != 0           ? locked
                                                  : EnsureWallFile();
    if (made != 0 || OpenWall(f) != 0) FatalDiskError();
    ReadWall(f);
    return;
  }
  ReadWall(f);
  // A new or old wall left beside a wall file that stands would come back
  // once the wall file is gone: it is cleared now, by a node that holds the wall. A
  // node that holds it meanwhile may be writing that very file; it settles
  // it, or the next save does, and the caller does not wait for it here.
  if (FileState(kNewWallFile) != kFileNotFound || FileState(kOldWallFile) != kFileNotFound) {
    WallLock lock;
    if (lock.TryTake() == 0) EnsureWallFile();
  }
}

void SaveWall(const rtl::PString& newEntry) {
  // Another node may have added its entry since this one read the wall: the
  // wall is read again, and replaced, while this node holds it.
  WallLock lock;
  const uint16_t locked = lock.Take();
  if (locked == kAccessDenied) {
    if (const uint16_t code = SaveInPlace(newEntry)) FailSave(code);
    return;
  }
  if (locked != 0) FailSave(locked);
  if (const uint16_t code = SettleWallFile()) FailSave(code);
  rtl::TextRec f;
  rtl::Assign(f, kWallFile);
  if (const uint16_t code = OpenWall(f)) FailSave(code);
  ReadWall(f);
  const uint16_t written = WriteNewWall(NextWall(newEntry));
  if (written == kAccessDenied) {
    if (const uint16_t code = SaveInPlace(newEntry)) FailSave(code);
    return;
  }
  if (written != 0) FailSave(written);
  if (const uint16_t code = ReplaceWallFile()) FailSave(code);
}

}  // namespace wall
