// Typed and untyped files: records of recSize bytes on a DOS handle.
#include <algorithm>
#include <cstring>

#include "rtl/doscall.h"
#include "rtl/files.h"
#include "rtl/ioresult.h"

namespace rtl {

namespace {
// The longest name kept is 79 characters. Clearing all 80 bytes first means the copy always ends
// in a zero, which the DOS calls need, and leaves nothing of an earlier name behind it.
void CopyName(char (&dst)[80], const PString& name) {
  const size_t length = std::min(name.Length(), sizeof dst - 1);
  std::memset(dst, 0, sizeof dst);
  std::memcpy(dst, name.View().data(), length);
}

// A pending result makes the operation do nothing, so the first failure stays the one reported.
// Reset and Rewrite both leave an open record in mode InOut, so that one mode is the whole test.
bool Ready(const FileRec& f) {
  if (IoPending()) return false;
  if (f.mode == FileModeMagic::InOut) return true;
  SetIoError(IoError::NotOpen);
  return false;
}

// Unlike Ready, this does not look at a pending result, so callers test IoPending first.
bool Assigned(const FileRec& f) {
  if (f.mode == FileModeMagic::Closed || f.mode == FileModeMagic::InOut) return true;
  SetIoError(IoError::NotAssigned);
  return false;
}

void SetError(uint16_t code) {
  if (code) SetIoError(code);
}

// Only whole records count: 300 bytes of 128-byte records give 2. A record size of 0 gives 0
// instead of a division by zero.
uint32_t Records(uint32_t bytes, uint16_t recSize) {
  return recSize ? bytes / recSize : 0;
}

// If DOS refuses the close, the mode stays InOut and the record still counts as open.
void CloseOpen(FileRec& f) {
  if (uint16_t code = DosClose(f.handle)) {
    SetIoError(code);
  } else {
    f.mode = FileModeMagic::Closed;
  }
}

// Each step runs only while no result is pending, so a failed close of the old handle also stops
// the new open. After that close, a mode other than Closed means the record cannot be opened.
void Open(FileRec& f, uint16_t recSize, bool create, const Site& site) {
  if (!IoPending() && f.mode == FileModeMagic::InOut) CloseOpen(f);
  if (!IoPending() && f.mode != FileModeMagic::Closed) SetIoError(IoError::NotAssigned);
  if (!IoPending()) {
    uint16_t handle = 0;
    const uint16_t code =
        create ? DosCreate(f.name, handle) : DosOpen(f.name, Files().fileMode, handle);
    if (code) {
      SetIoError(code);
    } else {
      // The record changes only on success. After a failed open it is still Closed and keeps its
      // name, so the open can be tried again.
      f.handle = handle;
      f.mode = FileModeMagic::InOut;
      f.recSize = recSize;
    }
  }
  CheckIo(site);
}
}  // namespace

void Assign(FileRec& f, const PString& name) {
  f = FileRec();
  f.mode = FileModeMagic::Closed;
  CopyName(f.name, name);
}

void Reset(FileRec& f, uint16_t recSize, Site site) {
  Open(f, recSize, false, site);
}
void Rewrite(FileRec& f, uint16_t recSize, Site site) {
  Open(f, recSize, true, site);
}

void Close(FileRec& f, Site site) {
  if (Ready(f)) CloseOpen(f);
  CheckIo(site);
}

// The caller's choice of done decides what a short read means. Asking for 10 records of 128 bytes
// and getting 1000 bytes gives 7 whole records: with done the count is 7 and no error is set,
// without it the result is ReadPastEof.
void BlockRead(FileRec& f, void* buffer, uint16_t count, uint16_t* done, Site site) {
  if (done) *done = 0;
  if (Ready(f)) {
    uint32_t bytes = 0;
    // The product is formed in 32 bits, where even 65535 * 65535 fits.
    if (uint16_t code = DosRead(f.handle, buffer, uint32_t{count} * f.recSize, bytes)) {
      SetIoError(code);
    } else {
      const auto records = static_cast<uint16_t>(Records(bytes, f.recSize));
      if (done) {
        *done = records;
      } else if (records < count) {
        SetIoError(IoError::ReadPastEof);
      }
    }
  }
  CheckIo(site);
}

void BlockWrite(FileRec& f, const void* buffer, uint16_t count, uint16_t* done, Site site) {
  if (done) *done = 0;
  if (Ready(f)) {
    uint32_t bytes = 0;
    if (uint16_t code = DosWrite(f.handle, buffer, uint32_t{count} * f.recSize, bytes)) {
      SetIoError(code);
    } else {
      const auto records = static_cast<uint16_t>(Records(bytes, f.recSize));
      if (done) {
        *done = records;
      } else if (records < count) {
        SetIoError(IoError::DiskWrite);
      }
    }
  }
  CheckIo(site);
}

void Seek(FileRec& f, uint32_t record, Site site) {
  if (Ready(f)) {
    uint32_t position = 0;
    SetError(
        DosSeek(f.handle, DosSeekFrom::Start, static_cast<int32_t>(record * f.recSize), position));
  }
  CheckIo(site);
}

// DOS gives the size as the position of the end, so the current position is noted first and
// restored afterwards. If one of the three seeks fails, the later ones are skipped and the size is
// 0.
uint32_t FileSize(FileRec& f, Site site) {
  uint32_t size = 0;
  if (Ready(f)) {
    uint32_t here = 0, end = 0, back = 0;
    uint16_t code = DosSeek(f.handle, DosSeekFrom::Current, 0, here);
    if (!code) code = DosSeek(f.handle, DosSeekFrom::End, 0, end);
    if (!code) code = DosSeek(f.handle, DosSeekFrom::Start, static_cast<int32_t>(here), back);
    SetError(code);
    if (!code) size = Records(end, f.recSize);
  }
  CheckIo(site);
  return size;
}

void Erase(FileRec& f, Site site) {
  if (!IoPending() && Assigned(f)) SetError(DosDelete(f.name));
  CheckIo(site);
}

void Rename(FileRec& f, const PString& newName, Site site) {
  if (!IoPending() && Assigned(f)) {
    char target[80];
    CopyName(target, newName);
    if (uint16_t code = DosRename(f.name, target)) {
      SetIoError(code);
    } else {
      // The record takes the new name only once DOS has renamed the file, so a later Reset or
      // Erase finds it.
      std::memcpy(f.name, target, sizeof target);
    }
  }
  CheckIo(site);
}

}  // namespace rtl
