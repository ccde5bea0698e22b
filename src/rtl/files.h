// Files on DOS handles: text files with their handler table, typed and
// untyped record files on the process-wide open mode, and I/O checking.
//
// Every operation sets the I/O result. With checking on (the default), a
// failed operation ends the program with a run-time error at the caller's
// site; with it off the caller reads IOResult().
#pragma once
#include <cstdint>

#include "rtl/pstring.h"
#include "rtl/site.h"

namespace rtl {

namespace IoError {
constexpr uint16_t ReadPastEof = 100;
constexpr uint16_t DiskWrite = 101;
constexpr uint16_t NotAssigned = 102;
constexpr uint16_t NotOpen = 103;
constexpr uint16_t NotInput = 104;
constexpr uint16_t NotOutput = 105;
}  // namespace IoError

constexpr uint16_t kStdInHandle = 0;
constexpr uint16_t kStdOutHandle = 1;
constexpr uint16_t kLastStandardHandle = 4;  // 0..4 are DOS's own devices, never closed

namespace FileModeMagic {
constexpr uint16_t Closed = 0xD7B0;
constexpr uint16_t Input = 0xD7B1;
constexpr uint16_t Output = 0xD7B2;
constexpr uint16_t InOut = 0xD7B3;
}  // namespace FileModeMagic

struct TextRec;
// A text-file handler: 0 for success or a DOS error code.
using TextHandler = uint16_t (*)(TextRec&);

// The text-file record, field for field as the run-time system lays it out.
struct TextRec {
  uint16_t handle = 0xFFFF;
  uint16_t mode = 0;  // 0: never assigned
  uint16_t bufSize = 128;
  uint16_t privateWord = 0;
  uint16_t bufPos = 0;
  uint16_t bufEnd = 0;
  uint8_t* bufPtr = nullptr;
  TextHandler openFunc = nullptr;
  TextHandler inOutFunc = nullptr;
  TextHandler flushFunc = nullptr;
  TextHandler closeFunc = nullptr;
  uint8_t userData[16] = {};
  char name[80] = {};
  uint8_t buffer[128] = {};
};

// The record of a typed or untyped file.
struct FileRec {
  uint16_t handle = 0xFFFF;
  uint16_t mode = 0;
  uint16_t recSize = 128;
  char name[80] = {};
};

struct FileState {
  uint8_t fileMode = 2;  // open mode of typed and untyped files: read/write, compatibility
  bool ioChecking = true;
  // The first failure since IOResult was last read; while it is set, every
  // file operation does nothing (the program is expected to look first).
  uint16_t inOutRes = 0;
  TextRec output;
};
FileState& Files();
// Start-up routine: default open mode, checking on, the standard output open.
void StartFiles();

// Returns and clears the I/O result of the last operation.
uint16_t IOResult();

// While one lives, failed operations report through IOResult, not as
// run-time errors.
class IoCheckingOff {
 public:
  IoCheckingOff() : was_(Files().ioChecking) { Files().ioChecking = false; }
  ~IoCheckingOff() { Files().ioChecking = was_; }
  IoCheckingOff(const IoCheckingOff&) = delete;
  IoCheckingOff& operator=(const IoCheckingOff&) = delete;

 private:
  bool was_;
};

// The run-time system's end: what the standard output holds goes out; a
// failure there is not reported.
void FlushOutputAtExit();

// Text files. Reset, Rewrite and Append set the mode (Input, Output, InOut)
// and call the record's open handler; the standard handlers use DOS handles:
// Reset opens with read access (text files ignore fileMode), Rewrite creates
// or truncates, Append opens read/write at the end, before a final Ctrl-Z.
// An empty name is the standard input (Reset) or output (Rewrite, Append).
// Reading a file that is not open for input is error 104, writing one that is
// not open for output 105, either on a closed file 103; a short DOS write
// (a full disk) is 101.
void Assign(TextRec& f, const PString& name);
void Reset(TextRec& f, Site site = Site::current());
void Rewrite(TextRec& f, Site site = Site::current());
void Append(TextRec& f, Site site = Site::current());
void Close(TextRec& f, Site site = Site::current());
// Reads up to max characters of the current line into line and skips the rest
// of the line and its end (CR LF, LF or CR). Ctrl-Z ends the file.
void ReadLn(TextRec& f, PString& line, size_t max = PString::kMax, Site site = Site::current());
bool Eof(TextRec& f, Site site = Site::current());
// Reads one character; at the end of the file it is Ctrl-Z and nothing is
// taken. Line ends are characters like any other.
void Read(TextRec& f, uint8_t& ch, Site site = Site::current());
// At the end of a line: the next character is CR or Ctrl-Z, or there is none.
bool Eoln(TextRec& f, Site site = Site::current());
void Write(TextRec& f, const PString& text, Site site = Site::current());
void WriteLn(TextRec& f, const PString& text = PString(), Site site = Site::current());
void Flush(TextRec& f, Site site = Site::current());

// The standard output (DOS handle 1): the local console's message channel.
TextRec& Output();

// Typed and untyped files. Reset opens with Files().fileMode; Rewrite creates
// or truncates (DOS opens a created file read/write, compatibility mode).
void Assign(FileRec& f, const PString& name);
void Reset(FileRec& f, uint16_t recSize, Site site = Site::current());
void Rewrite(FileRec& f, uint16_t recSize, Site site = Site::current());
void Close(FileRec& f, Site site = Site::current());
// Reads count records; with done given, a short read is not an error,
// without it the short read is error 100 (and a short write 101).
void BlockRead(FileRec& f, void* buffer, uint16_t count, uint16_t* done = nullptr,
               Site site = Site::current());
void BlockWrite(FileRec& f, const void* buffer, uint16_t count, uint16_t* done = nullptr,
                Site site = Site::current());
void Seek(FileRec& f, uint32_t record, Site site = Site::current());
uint32_t FileSize(FileRec& f, Site site = Site::current());
void Erase(FileRec& f, Site site = Site::current());
void Rename(FileRec& f, const PString& newName, Site site = Site::current());

}  // namespace rtl
