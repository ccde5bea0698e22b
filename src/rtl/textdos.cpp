/*
 * Connects text records to DOS handles through the handler pointers that each record carries.
 * DosTextOpen gets a handle for the requested mode and then installs the read or write, flush and
 * close handlers, which the text operations call later. All of them share the record's buffer:
 * reading refills it and sets bufEnd, writing empties it up to bufPos. Each handler returns 0 or
 * an error code and leaves it to the caller to record it.
 */
#include "rtl/textdos.h"

#include <algorithm>

#include "rtl/doscall.h"

namespace rtl {

namespace {
constexpr uint8_t kCtrlZ = 0x1A;

bool IsDevice(uint16_t handle) {
  uint16_t info = 0;
  return DosDeviceInfo(handle, info) == 0 && (info & kDeviceInfoIsDevice);
}

// Leaves the pointer at the end of the text: before the first Ctrl-Z in the
// last buffer's worth of the file, which is cut off there.
uint16_t SeekToTextEnd(TextRec& f) {
  uint32_t size = 0;
  if (uint16_t code = DosSeek(f.handle, DosSeekFrom::End, 0, size)) return code;
  if (size == 0) return 0;
  // With a 128-byte buffer, a file of 1000 bytes is read from 872; a file no longer than the
  // buffer is read from 0.
  const uint32_t tailStart = size > f.bufSize ? size - f.bufSize : 0;
  uint32_t position = 0, got = 0;
  if (uint16_t code =
          DosSeek(f.handle, DosSeekFrom::Start, static_cast<int32_t>(tailStart), position))
    return code;
  if (uint16_t code = DosRead(f.handle, f.bufPtr, size - tailStart, got)) return code;
  uint8_t* end = f.bufPtr + got;
  uint8_t* eof = std::find(f.bufPtr, end, kCtrlZ);
  if (eof == end) return DosSeek(f.handle, DosSeekFrom::End, 0, position);
  // The index in the buffer becomes a file position: a Ctrl-Z at index 28 of a tail starting at
  // 872 cuts the file at 900.
  const auto cut = static_cast<int32_t>(tailStart + (eof - f.bufPtr));
  if (uint16_t code = DosSeek(f.handle, DosSeekFrom::Start, cut, position)) return code;
  uint32_t written = 0;
  return DosWrite(f.handle, f.bufPtr, 0, written);  // a write of nothing truncates
}

uint16_t OpenHandle(TextRec& f) {
  // An empty name stands for standard input or output, whose handles are already open and need no
  // DOS call.
  const bool standard = f.name[0] == 0;
  switch (f.mode) {
    case FileModeMagic::Input:
      if (standard) f.handle = kStdInHandle;
      return standard ? 0 : DosOpen(f.name, DosOpenMode::Read, f.handle);
    case FileModeMagic::Output:
      if (standard) f.handle = kStdOutHandle;
      return standard ? 0 : DosCreate(f.name, f.handle);
    default: {  // the append request
      // The append request is only a way of opening. From here on the record is an ordinary output
      // file, and DosTextOpen picks its handlers by this mode.
      f.mode = FileModeMagic::Output;
      if (standard) {
        f.handle = kStdOutHandle;
        return 0;
      }
      if (uint16_t code = DosOpen(f.name, DosOpenMode::ReadWrite, f.handle)) return code;
      const uint16_t code = SeekToTextEnd(f);
      // The caller marks the record closed after a failed open without calling closeFunc, so the
      // handle has to be given back here.
      if (code) DosClose(f.handle);
      return code;
    }
  }
}
}  // namespace

uint16_t DosTextOpen(TextRec& f) {
  if (uint16_t code = OpenHandle(f)) return code;
  const bool output = f.mode == FileModeMagic::Output;
  f.bufPos = f.bufEnd = 0;
  f.inOutFunc = output ? DosTextWrite : DosTextRead;
  // A device shows each write at once; a disk file is written when full.
  f.flushFunc = output && IsDevice(f.handle) ? DosTextWrite : nullptr;
  f.closeFunc = DosTextClose;
  return 0;
}

uint16_t DosTextRead(TextRec& f) {
  uint32_t got = 0;
  if (uint16_t code = DosRead(f.handle, f.bufPtr, f.bufSize, got)) return code;
  f.bufPos = 0;
  f.bufEnd = static_cast<uint16_t>(got);
  return 0;
}

uint16_t DosTextWrite(TextRec& f) {
  if (f.bufPos == 0) return 0;
  uint32_t written = 0;
  const uint16_t code = DosWrite(f.handle, f.bufPtr, f.bufPos, written);
  const bool shortWrite = written < f.bufPos;
  // The buffer is emptied even on failure, so the same bytes are not written again by the later
  // close.
  f.bufPos = 0;
  if (code) return code;
  return shortWrite ? IoError::DiskWrite : 0;
}

uint16_t DosTextClose(TextRec& f) {
  if (f.handle > kLastStandardHandle) {
    if (uint16_t code = DosClose(f.handle)) return code;
  }
  f.mode = FileModeMagic::Closed;
  return 0;
}

}  // namespace rtl
