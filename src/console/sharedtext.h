// Text files opened with DOS sharing modes. Several nodes of a board open
// the same files at once; the process-wide default open mode says what the
// others may do with a file while this node holds it, and a shared text file
// is a line-oriented text file whose opening honours it.
#pragma once
#include <cstdint>

#include "rtl/files.h"
#include "rtl/pstring.h"

namespace console {

// The open mode every later DOS open of a data file uses: the run-time
// library's own (typed and untyped files open with it unchanged).
inline uint8_t& DefaultOpenMode() {
  return rtl::Files().fileMode;
}

// Read/write access plus deny none (0x42), deny write (0x22), deny read
// (0x32) or deny all (0x12).
void SetShareMode(bool othersMayRead, bool othersMayWrite);

// The record of a shared text file is the run-time library's text-file
// record, with this module's handlers in it; the first word of its user
// data holds the DOS open mode computed at the open.
using SharedTextFile = rtl::TextRec;

// Sets the share mode and prepares the record, closed, without opening
// anything; the usual text operations (Reset, Rewrite, Append) open it.
void AssignSharedText(SharedTextFile& f, const rtl::PString& name, bool othersMayRead,
                      bool othersMayWrite);

// Of any text-file record: 1 closed, 2 input, 3 output, 4 input-output, 0
// a record never prepared.
uint8_t TextFileState(const rtl::TextRec& f);

// The open mode a shared text file was opened with (its user data).
uint16_t SharedOpenMode(const SharedTextFile& f);

}  // namespace console
