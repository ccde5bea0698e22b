// The text-file operations: each works through the record's handlers, so a
// record with its own open handler (a shared-mode file) behaves the same.
#include <algorithm>
#include <cstring>

#include "rtl/files.h"
#include "rtl/ioresult.h"
#include "rtl/textdos.h"

namespace rtl {

namespace {
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

bool IsOpen(const TextRec& f) {
  return f.mode == FileModeMagic::Input || f.mode == FileModeMagic::Output;
}

// Whether an operation that wants the record in mode `wanted` may go on.
bool Ready(const TextRec& f, uint16_t wanted) {
  if (IoPending()) return false;
  if (f.mode == wanted) return true;
  if (!IsOpen(f)) {
    SetIoError(IoError::NotOpen);
  } else {
    SetIoError(wanted == FileModeMagic::Input ? IoError::NotInput : IoError::NotOutput);
  }
  return false;
}

bool Call(TextHandler handler, TextRec& f) {
  if (uint16_t code = handler(f)) {
    SetIoError(code);
    return false;
  }
  return true;
}

// True when a byte is waiting at bufPos, refilling the buffer if need be.
bool Fill(TextRec& f) {
  if (f.bufPos < f.bufEnd) return true;
  return Call(f.inOutFunc, f) && f.bufPos < f.bufEnd;
}

// Writes out the buffer; bytes the handler left unwritten are a full disk.
bool Drain(TextRec& f) {
  const bool ok = Call(f.inOutFunc, f);
  const bool allOut = f.bufPos == 0;
  f.bufPos = 0;  // what could not be written goes with the error
  if (ok && !allOut) SetIoError(IoError::DiskWrite);
  return ok && allOut;
}

void PutBytes(TextRec& f, std::string_view bytes) {
  for (char c : bytes) {
    f.bufPtr[f.bufPos++] = static_cast<uint8_t>(c);
    if (f.bufPos >= f.bufSize && !Drain(f)) return;
  }
}

void EndOperation(TextRec& f) {
  if (f.flushFunc && !IoPending()) Call(f.flushFunc, f);
}

void CloseOpen(TextRec& f) {
  if (f.mode == FileModeMagic::Output && f.bufPos > 0) Drain(f);
  // The handle is closed even when the last write failed.
  if (uint16_t code = f.closeFunc(f)) {
    SetIoError(code);
  } else {
    f.mode = FileModeMagic::Closed;
  }
}

void Open(TextRec& f, uint16_t mode, const Site& site) {
  if (!IoPending() && IsOpen(f)) CloseOpen(f);
  if (!IoPending()) {
    if (f.mode != FileModeMagic::Closed || !f.openFunc) {
      SetIoError(IoError::NotAssigned);
    } else {
      f.mode = mode;
      f.bufPos = f.bufEnd = 0;
      if (!Call(f.openFunc, f)) f.mode = FileModeMagic::Closed;
    }
  }
  CheckIo(site);
}
}  // namespace

void Assign(TextRec& f, const PString& name) {
  f = TextRec();
  f.mode = FileModeMagic::Closed;
  f.bufPtr = f.buffer;
  f.openFunc = DosTextOpen;
  const size_t length = std::min(name.Length(), sizeof f.name - 1);
  std::memcpy(f.name, name.View().data(), length);
}

void Reset(TextRec& f, Site site) {
  Open(f, FileModeMagic::Input, site);
}
void Rewrite(TextRec& f, Site site) {
  Open(f, FileModeMagic::Output, site);
}
void Append(TextRec& f, Site site) {
  Open(f, FileModeMagic::InOut, site);
}

void Close(TextRec& f, Site site) {
  if (!IoPending()) {
    if (IsOpen(f)) {
      CloseOpen(f);
    } else {
      SetIoError(IoError::NotOpen);
    }
  }
  CheckIo(site);
}

void ReadLn(TextRec& f, PString& line, size_t max, Site site) {
  line = PString();
  if (Ready(f, FileModeMagic::Input)) {
    while (Fill(f)) {
      const uint8_t c = f.bufPtr[f.bufPos];
      if (c == kCtrlZ) break;  // stays unread: the file ends here
      ++f.bufPos;
      if (c == kLf) break;
      if (c == kCr) {
        if (Fill(f) && f.bufPtr[f.bufPos] == kLf) ++f.bufPos;
        break;
      }
      if (line.Length() < max) line.Append(c);
    }
    EndOperation(f);
  }
  CheckIo(site);
}

bool Eof(TextRec& f, Site site) {
  bool atEnd = true;
  if (Ready(f, FileModeMagic::Input)) atEnd = !Fill(f) || f.bufPtr[f.bufPos] == kCtrlZ;
  CheckIo(site);
  return atEnd;
}

void Read(TextRec& f, uint8_t& ch, Site site) {
  ch = kCtrlZ;
  if (Ready(f, FileModeMagic::Input)) {
    if (Fill(f) && f.bufPtr[f.bufPos] != kCtrlZ) ch = f.bufPtr[f.bufPos++];
    EndOperation(f);
  }
  CheckIo(site);
}

bool Eoln(TextRec& f, Site site) {
  bool atEnd = true;
  if (Ready(f, FileModeMagic::Input)) {
    atEnd = !Fill(f) || f.bufPtr[f.bufPos] == kCtrlZ || f.bufPtr[f.bufPos] == kCr;
  }
  CheckIo(site);
  return atEnd;
}

void Write(TextRec& f, const PString& text, Site site) {
  if (Ready(f, FileModeMagic::Output)) {
    PutBytes(f, text.View());
    EndOperation(f);
  }
  CheckIo(site);
}

void WriteLn(TextRec& f, const PString& text, Site site) {
  if (Ready(f, FileModeMagic::Output)) {
    PutBytes(f, text.View());
    if (!IoPending()) PutBytes(f, "\r\n");
    EndOperation(f);
  }
  CheckIo(site);
}

void Flush(TextRec& f, Site site) {
  if (Ready(f, FileModeMagic::Output) && f.bufPos > 0) Drain(f);
  CheckIo(site);
}

void FlushOutputAtExit() {
  TextRec& out = Output();
  if (out.mode == FileModeMagic::Output && out.bufPos > 0) out.inOutFunc(out);
}

}  // namespace rtl
