// The standard text-file handlers on DOS handles, as Assign installs them.
#pragma once
#include <cstdint>

#include "rtl/files.h"

namespace rtl {

// Opens for the record's mode and installs the handlers below.
uint16_t DosTextOpen(TextRec& f);
// Fills the buffer: bufEnd bytes from position 0 (none at the end of the file).
uint16_t DosTextRead(TextRec& f);
// Writes the bufPos bytes waiting; fewer stored than asked is a full disk.
uint16_t DosTextWrite(TextRec& f);
// Closes the handle (DOS's own devices stay open); the record becomes closed.
uint16_t DosTextClose(TextRec& f);

}  // namespace rtl
