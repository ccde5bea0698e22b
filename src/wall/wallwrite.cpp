#include "wall/wallwrite.h"

#include <cstring>
#include <string>

#include "rtl/doscall.h"
#include "rtl/textdos.h"
#include "wall/walllock.h"

namespace wall {

namespace {

std::string WallBytes(const Lines& lines) {
  std::string bytes;
  for (const rtl::PString& line : lines) {
    bytes += line.View();
    bytes += "\r\n";
  }
  return bytes;
}

// Writes bytes at the handle's pointer; a short write is a full disk.
uint16_t WriteAll(uint16_t handle, const std::string& bytes) {
  uint32_t done = 0;
  if (const uint16_t code = rtl::DosWrite(handle, bytes.data(), bytes.size(), done)) return code;
  return done < bytes.size() ? rtl::IoError::DiskWrite : 0;
}

uint16_t SeekTo(uint16_t handle, uint32_t at) {
  uint32_t position = 0;
  return rtl::DosSeek(handle, rtl::DosSeekFrom::Start, static_cast<int32_t>(at), position);
}

// A write of nothing cuts the file at the pointer.
uint16_t CutAt(uint16_t handle, uint32_t at) {
  if (const uint16_t code = SeekTo(handle, at)) return code;
  const char none = 0;
  uint32_t done = 0;
  return rtl::DosWrite(handle, &none, 0, done);
}

uint16_t HeldOpen(rtl::TextRec& f);
uint16_t HeldClose(rtl::TextRec& f) {
  f.mode = rtl::FileModeMagic::Closed;
  return 0;
}
uint16_t HeldOpen(rtl::TextRec& f) {
  std::memcpy(&f.handle, f.userData, sizeof f.handle);
  f.inOutFunc = rtl::DosTextRead;
  f.flushFunc = nullptr;
  f.closeFunc = HeldClose;
  return SeekTo(f.handle, 0);
}

}  // namespace

void RemoveNewWall() {
  rtl::DosDelete(kNewWallFile);
}

uint16_t WriteNewWall(const Lines& lines) {
  // What is left under the name is a save cut short: it goes first, and it
  // may be a link or a file someone else put there, which is never written.
  // A node killed while it wrote it may hold it a moment after the lock.
  const uint16_t removed = RetryWhileShared([] { return rtl::DosDelete(kNewWallFile); });
  if (removed != 0 && removed != kFileNotFound) return removed;
  uint16_t handle = 0;
  if (const uint16_t code = rtl::DosCreateNew(kNewWallFile, handle)) return code;
  uint16_t code = WriteAll(handle, WallBytes(lines));
  if (code == 0) code = rtl::DosCommit(handle);
  if (const uint16_t closed = rtl::DosClose(handle); code == 0) code = closed;
  if (code != 0) RemoveNewWall();
  return code;
}

void AssignHeldText(rtl::TextRec& f, uint16_t handle) {
  rtl::Assign(f, rtl::PString());
  f.openFunc = HeldOpen;
  std::memcpy(f.userData, &handle, sizeof handle);
}

uint16_t RewriteHeldWall(uint16_t handle, const Lines& lines) {
  const std::string bytes = WallBytes(lines);
  uint32_t oldSize = 0;
  if (const uint16_t code = rtl::DosSeek(handle, rtl::DosSeekFrom::End, 0, oldSize)) return code;
  if (bytes.size() > oldSize) {
    // The room first: on a full disk the old wall is cut back and stands.
    const uint16_t grown = WriteAll(handle, bytes.substr(oldSize));
    if (grown != 0) {
      CutAt(handle, oldSize);
      return grown;
    }
  }
  if (const uint16_t code = SeekTo(handle, 0)) return code;
  if (const uint16_t code = WriteAll(handle, bytes)) return code;
  // The new wall is in the file now. Cut short or not, on the disk or not,
  // it is what every node reads as the wall (its first fifteen lines).
  CutAt(handle, static_cast<uint32_t>(bytes.size()));
  rtl::DosCommit(handle);
  return 0;
}

}  // namespace wall
