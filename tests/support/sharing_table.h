// DOS's sharing table of int 21h 3Dh, for every test that checks opens
// against it: in one process, in two, and across hosts (tests/cluster).
#pragma once
#include <cstdint>
#include <vector>

#include "pc/dos_filetable.h"

namespace sharing {

// The modes in the order of the table: compatibility, deny all, deny write,
// deny read, deny none, each with read, write and read/write.
inline std::vector<uint8_t> TableModes() {
  namespace Mode = pc::OpenMode;
  std::vector<uint8_t> modes;
  for (uint8_t share : {Mode::SharingCompatibility, Mode::SharingDenyAll, Mode::SharingDenyWrite,
                        Mode::SharingDenyRead, Mode::SharingDenyNone}) {
    for (uint8_t access : {Mode::Read, Mode::Write, Mode::ReadWrite}) {
      modes.push_back(share | access);
    }
  }
  return modes;
}

// Row = the open that holds the file, column = the next open. Y succeeds;
// N fails; C fails where DOS would also raise a critical error; 1 and 2
// succeed only when the file is read-only (as N and C otherwise).
// clang-format off
inline const char* const kTable[15] = {
    // compat  deny all deny wr  deny rd  deny none
    "YYY" "NNN" "1NN" "NNN" "1NN",  // compatibility  R
    "YYY" "NNN" "NNN" "NNN" "NNN",  //                W
    "YYY" "NNN" "NNN" "NNN" "NNN",  //                RW
    "CCC" "NNN" "NNN" "NNN" "NNN",  // deny all       R
    "CCC" "NNN" "NNN" "NNN" "NNN",  //                W
    "CCC" "NNN" "NNN" "NNN" "NNN",  //                RW
    "2CC" "NNN" "YNN" "NNN" "YNN",  // deny write     R
    "CCC" "NNN" "NNN" "YNN" "YNN",  //                W
    "CCC" "NNN" "NNN" "NNN" "YNN",  //                RW
    "CCC" "NNN" "NYN" "NNN" "NYN",  // deny read      R
    "CCC" "NNN" "NNN" "NYN" "NYN",  //                W
    "CCC" "NNN" "NNN" "NNN" "NYN",  //                RW
    "2CC" "NNN" "YYY" "NNN" "YYY",  // deny none      R
    "CCC" "NNN" "NNN" "YYY" "YYY",  //                W
    "CCC" "NNN" "NNN" "NNN" "YYY",  //                RW
};
// clang-format on

inline bool TableSays(int row, int column, bool readOnlyFile) {
  const char verdict = kTable[row][column];
  return verdict == 'Y' || (readOnlyFile && (verdict == '1' || verdict == '2'));
}

inline bool ReadsOnly(uint8_t mode) {
  return (mode & pc::OpenMode::AccessMask) == pc::OpenMode::Read;
}

}  // namespace sharing
