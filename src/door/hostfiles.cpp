/*
 * Moves the board's records between their files and one shared HostFileState. StartHostFiles must
 * come first, then FindBoardDir and the node option, since the node's file names are built from
 * both each time they are needed. A read checks the name's length, repeats the open and takes one
 * whole record. The two start-up reads then set flags in the door core, and these decide what
 * WriteBackHostFiles may write.
 */
#include "door/hostfiles.h"

#include <algorithm>
#include <array>

#include "console/sharedtext.h"
#include "console/textutil.h"
#include "door/core.h"
#include "door/options.h"
#include "door/timelimit.h"
#include "rtl/environ.h"

namespace door {

namespace {
HostFileState host;

rtl::PString NodeFileName(const char* stem) {
  // The node adds one character: node 3 gives PCEDOOR.DA3 or EXPRESS.CF3 behind the directory.
  return host.BoardDir + stem + static_cast<char>('0' + Options().Node);
}

rtl::PString BoardFileName(const char* name) {
  return host.BoardDir + name;
}

// Up to 21 opens in the open mode in force; the last one decides.
bool OpenWithAttempts(rtl::FileRec& file, uint16_t recSize) {
  rtl::IoCheckingOff off;
  for (int attempt = 0; attempt < kHostFileAttempts; ++attempt) {
    rtl::Reset(file, recSize);
    if (rtl::IOResult() == 0) return true;
  }
  return false;
}

// A name too long for a file record would be cut into another name.
bool AssignHostFile(rtl::FileRec& file, const rtl::PString& name) {
  if (name.Length() > kHostFileNameMax) return false;
  rtl::Assign(file, name);
  return true;
}

// Record index of an open file into bytes, only if it is there whole; the
// file is closed either way.
bool ReadRecord(rtl::FileRec& file, uint32_t index, uint8_t* bytes, uint16_t recSize) {
  rtl::IoCheckingOff off;
  // FileSize counts records of recSize, so a last record that is cut short does not count, and
  // index must be below that count.
  bool whole = rtl::FileSize(file) > index && rtl::IOResult() == 0;
  if (whole) {
    rtl::Seek(file, index);
    whole = rtl::IOResult() == 0;
  }
  if (whole) {
    // Read through a copy, so that a record that breaks off leaves the old one.
    std::array<uint8_t, BoardConfig::kSize> buffer;
    // The buffer has the size of a board configuration, so recSize must not exceed that for any
    // record read here.
    uint16_t done = 0;
    rtl::BlockRead(file, buffer.data(), 1, &done);
    whole = rtl::IOResult() == 0 && done == 1;
    if (whole) std::copy_n(buffer.begin(), recSize, bytes);
  }
  rtl::Close(file);
  // Takes an error left by the steps above, so that it does not surface at a later I/O call.
  rtl::IOResult();
  return whole;
}

template <class Record>
bool ReadFirstRecord(const rtl::PString& name, Record& record) {
  rtl::FileRec file;
  // Testing for the file first spares a missing one the 21 open attempts.
  if (!AssignHostFile(file, name) || !console::FileExists(name)) return false;
  if (!OpenHostFile(file, Record::kSize)) return false;
  return ReadRecord(file, 0, record.Bytes(), Record::kSize);
}

template <class Record>
void WriteBack(const rtl::PString& name, Record& record, bool updateTimeLeft) {
  console::SetShareMode(false, false);  // written back exclusively
  rtl::FileRec file;
  const bool opened = AssignHostFile(file, name) && OpenWithAttempts(file, Record::kSize);
  // Set after the open attempts, and also when they failed, so the record in memory has the
  // current minutes either way.
  if (updateTimeLeft) host.doorInfo.Set(DoorInfo::TimeLeft, MinutesLeft());
  if (!opened) return;
  // Reset left the file at its first record, so only that one is overwritten. The guard that
  // turned I/O checking off ended with OpenWithAttempts and does not cover this write.
  rtl::BlockWrite(file, record.Bytes(), 1);
  rtl::Close(file);
}
}  // namespace

HostFileState& Host() {
  return host;
}

void StartHostFiles() {
  host = HostFileState();
}

void FindBoardDir() {
  rtl::PString dir = rtl::GetEnv("PCEXPRESS");
  if (!dir.Empty() && dir.Last() != '\\') dir += '\\';
  dir.Truncate(kBoardDirMax);
  host.BoardDir = dir;
}

rtl::PString DropFileName() {
  return NodeFileName("PCEDOOR.DA");
}

rtl::PString BoardConfigName() {
  return NodeFileName("EXPRESS.CF");
}

bool OpenHostFile(rtl::FileRec& file, uint16_t recSize) {
  console::SetShareMode(true, false);  // others may read while this node reads
  return OpenWithAttempts(file, recSize);
}

void ReadDropFile() {
  if (!ReadFirstRecord(DropFileName(), host.doorInfo)) return;
  DoorOptions& options = Options();
  options.Ansi = host.doorInfo.Get(DoorInfo::AnsiCaller) != 0;
  options.LocalMode = host.doorInfo.Get(DoorInfo::LocalCall) != 0;
  options.TimeLimit = true;
  CallTime().TimeAllowance = host.doorInfo.Get(DoorInfo::TimeLeft);
  CallTime().start = GetDosTime();
  Core().dropFileRead = true;
}

void ReadBoardConfig() {
  if (!ReadFirstRecord(BoardConfigName(), host.boardConfig)) return;
  for (uint8_t i = 1; i <= kPromptColorCount; ++i) {
    SetPromptColor(i, host.boardConfig.Get(BoardConfig::PromptColor(i)));
  }
  Core().boardConfigRead = true;
}

void ReadConference(uint8_t n) {
  // A number above 200 leaves the last conference and its directory in place.
  if (n > kLastConference) return;
  rtl::FileRec file;
  // Conference 5 is record 4; the test keeps 0 from wrapping below zero.
  const uint32_t index = n > 1 ? n - 1u : 0u;
  if (!AssignHostFile(file, BoardFileName("CONFER.CFG")) ||
      !OpenHostFile(file, ConferenceRecord::kSize) ||
      !ReadRecord(file, index, host.conference.Bytes(), ConferenceRecord::kSize)) {
    host.MessageBaseDir = "NODIR";
    return;
  }
  const rtl::PString path = host.conference.Get(ConferenceRecord::MessageBasePath);
  if (!path.Empty() && host.conference.Get(ConferenceRecord::MessageBaseFlag) != 0) {
    host.MessageBaseDir = path + "MSGBASE\\";
    host.MessageBaseDir.Truncate(kMessageBaseDirMax);
  } else {
    host.MessageBaseDir = "NODIR";
  }
}

bool ReadBoardStats() {
  rtl::FileRec file;
  // Unlike the start-up reads, this one makes no existence test, so a missing BBS.DAT is found out
  // only after 21 opens.
  return AssignHostFile(file, BoardFileName("BBS.DAT")) && OpenHostFile(file, BoardStats::kSize) &&
         ReadRecord(file, 0, host.boardStats.Bytes(), BoardStats::kSize);
}

void WriteBackHostFiles() {
  if (Core().dropFileRead) WriteBack(DropFileName(), host.doorInfo, Options().TimeLimit);
  if (Core().boardConfigRead) WriteBack(BoardConfigName(), host.boardConfig, false);
}

}  // namespace door
