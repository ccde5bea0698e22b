#include "console/sharedtext.h"

#include <algorithm>
#include <cstring>

#include "pc/abi/dos.h"
#include "rtl/doscall.h"

namespace console {

namespace {

using rtl::FileModeMagic::Closed;
using rtl::FileModeMagic::InOut;
using rtl::FileModeMagic::Input;
using rtl::FileModeMagic::Output;

namespace ShareMode {
using pc::OpenMode::ReadWrite;
constexpr uint8_t ReadWriteDenyAll = ReadWrite | pc::OpenMode::SharingDenyAll;
constexpr uint8_t ReadWriteDenyWrite = ReadWrite | pc::OpenMode::SharingDenyWrite;
constexpr uint8_t ReadWriteDenyRead = ReadWrite | pc::OpenMode::SharingDenyRead;
constexpr uint8_t ReadWriteDenyNone = ReadWrite | pc::OpenMode::SharingDenyNone;
}  // namespace ShareMode

constexpr uint8_t kKeepSharing = static_cast<uint8_t>(~pc::OpenMode::AccessMask);
constexpr uint16_t kBufferSize = 128;
constexpr size_t kMaxName = 79;

void StoreOpenMode(SharedTextFile& f, uint16_t mode) {
  f.userData[0] = static_cast<uint8_t>(mode);
  f.userData[1] = static_cast<uint8_t>(mode >> 8);
}

uint16_t NoFlush(rtl::TextRec&) {
  return 0;
}

uint16_t ReadBuffer(rtl::TextRec& f) {
  uint32_t got = 0;
  if (const uint16_t code = rtl::DosRead(f.handle, f.bufPtr, f.bufSize, got)) return code;
  f.bufEnd = static_cast<uint16_t>(got);
  f.bufPos = 0;
  return 0;
}

// A full disk stores fewer bytes than asked without an error: the buffer
// keeps the bytes not written, at its start, so that the next write (or the
// platform's report of a short write) deals with exactly those.
uint16_t WriteBuffer(rtl::TextRec& f) {
  if (f.bufPos == 0) return 0;  // a DOS write of nothing would cut the file here
  uint32_t written = 0;
  if (const uint16_t code = rtl::DosWrite(f.handle, f.bufPtr, f.bufPos, written)) return code;
  const auto left = static_cast<uint16_t>(f.bufPos - std::min<uint32_t>(written, f.bufPos));
  std::memmove(f.bufPtr, f.bufPtr + (f.bufPos - left), left);
  f.bufPos = left;
  return 0;
}

uint16_t CloseFile(rtl::TextRec& f) {
  if (const uint16_t code = rtl::DosClose(f.handle)) return code & 0xFF;
  f.mode = Closed;
  return 0;
}

// Creates or truncates the file, lets that handle go, and opens it anew with
// the sharing mode (a create would open it in compatibility mode).
uint16_t CreateThenOpen(SharedTextFile& f, uint8_t mode) {
  uint16_t created = 0;
  if (const uint16_t code = rtl::DosCreate(f.name, created)) return code;
  rtl::DosClose(created);
  return rtl::DosOpen(f.name, mode, f.handle);
}

uint16_t Fail(SharedTextFile& f, uint16_t code) {
  f.mode = Closed;
  return code;
}

uint16_t OpenShared(rtl::TextRec& f) {
  const auto mode = static_cast<uint8_t>((DefaultOpenMode() & kKeepSharing) + (f.mode & 3) - 1);
  StoreOpenMode(f, mode);
  switch (f.mode) {
    case Input:
      if (const uint16_t code = rtl::DosOpen(f.name, mode, f.handle)) return Fail(f, code);
      f.inOutFunc = ReadBuffer;
      f.flushFunc = NoFlush;
      break;
    case Output:
      if (const uint16_t code = CreateThenOpen(f, mode)) return Fail(f, code);
      f.inOutFunc = f.flushFunc = WriteBuffer;
      break;
    default: {  // the append request
      if (rtl::DosOpen(f.name, mode, f.handle) != 0) {
        if (const uint16_t code = CreateThenOpen(f, mode)) return Fail(f, code);
      }
      uint32_t end = 0;
      if (const uint16_t code = rtl::DosSeek(f.handle, rtl::DosSeekFrom::End, 0, end)) {
        rtl::DosClose(f.handle);  // a handle left open would keep its claim on the file
        return Fail(f, code);
      }
      f.bufPos = f.bufEnd = 0;
      f.inOutFunc = f.flushFunc = WriteBuffer;
      f.mode = Output;
      break;
    }
  }
  f.closeFunc = CloseFile;
  return 0;
}

}  // namespace

void SetShareMode(bool othersMayRead, bool othersMayWrite) {
  if (othersMayRead) {
    DefaultOpenMode() =
        othersMayWrite ? ShareMode::ReadWriteDenyNone : ShareMode::ReadWriteDenyWrite;
  } else {
    DefaultOpenMode() = othersMayWrite ? ShareMode::ReadWriteDenyRead : ShareMode::ReadWriteDenyAll;
  }
}

void AssignSharedText(SharedTextFile& f, const rtl::PString& name, bool othersMayRead,
                      bool othersMayWrite) {
  SetShareMode(othersMayRead, othersMayWrite);
  f = SharedTextFile();
  f.handle = 0xFFFF;
  f.mode = Closed;
  f.bufSize = kBufferSize;
  f.bufPtr = f.buffer;
  f.openFunc = OpenShared;
  const size_t length = std::min(name.Length(), kMaxName);
  std::memcpy(f.name, name.View().data(), length);
  f.name[length] = 0;
}

uint8_t TextFileState(const rtl::TextRec& f) {
  switch (f.mode) {
    case Closed:
      return 1;
    case Input:
      return 2;
    case Output:
      return 3;
    case InOut:
      return 4;
    default:
      return 0;
  }
}

uint16_t SharedOpenMode(const SharedTextFile& f) {
  return static_cast<uint16_t>(f.userData[0] | (f.userData[1] << 8));
}

}  // namespace console
