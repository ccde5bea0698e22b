// The board's host files in the board directory: the drop file and the board
// configuration of the node, read at start-up and written back at exit, and
// the conference and call-counter files, read when a macro asks.
//
// A host file is used only when its record can be read whole. A file shorter
// than one record counts as missing, and so does anything that is not a
// plain file (a device, a pipe: DOS reports no length for them), since the
// door must never write back a record it did not read: the node then runs
// in local mode and the file is left alone.
#pragma once
#include <cstdint>

#include "door/hostrecords.h"
#include "rtl/files.h"
#include "rtl/pstring.h"

namespace door {

constexpr size_t kBoardDirMax = 79;
constexpr size_t kMessageBaseDirMax = 79;
constexpr size_t kHostFileNameMax = 79;  // a longer name names no file
constexpr int kHostFileAttempts = 21;
constexpr uint8_t kLastConference = 200;

struct HostFileState {
  rtl::PString BoardDir;  // with a trailing "\", or empty: the current directory
  DoorInfo doorInfo;
  BoardConfig boardConfig;
  ConferenceRecord conference;  // the last one read
  rtl::PString MessageBaseDir;
  BoardStats boardStats;  // the last one read
};
HostFileState& Host();
// Start-up routine: no board directory, every record zero.
void StartHostFiles();

// BoardDir from the environment variable PCEXPRESS.
void FindBoardDir();
// PCEDOOR.DAn and EXPRESS.CFn for the node of the switches.
rtl::PString DropFileName();
rtl::PString BoardConfigName();

// Opens an assigned file for reading the board's files (others may read,
// not write), trying up to 21 times without a pause.
bool OpenHostFile(rtl::FileRec& file, uint16_t recSize);

// Read the node's records; on success the door core's flags are set, and the
// drop file sets the ANSI, local-mode and time-limit options and the call's
// time allowance, the board configuration the prompt colours.
void ReadDropFile();
void ReadBoardConfig();
// Conference n (records of conferences 0 and 1 are both the first one).
void ReadConference(uint8_t n);
// False when BBS.DAT could not be read; the record is then as it was.
bool ReadBoardStats();

// The exit's write-back: each record that was read goes back as the first
// record of its file, opened exclusively with up to 21 attempts; the drop
// file carries the minutes left unless the time limit is off. A file that
// cannot be opened is not written; a failed write is a run-time error.
void WriteBackHostFiles();

}  // namespace door
