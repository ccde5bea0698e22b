// EnvTable: the door's own editable copy of its environment, on the heap.
// It comes into being with the first PutEnv, filled from the DOS
// environment block in its order; until then GetEnvValue reads that block.
#pragma once
#include <cstdint>
#include <string>

#include "rtl/pstring.h"

namespace shell {

struct EnvTableState {
  bool exists = false;
  uint16_t count = 0;
  // The list: count words on the heap, each the data-segment offset of an
  // entry (a PString of exactly its length), 0 for a removed variable.
  uint16_t list = 0;
};
EnvTableState& EnvTable();
// Start-up routine: no table.
void StartEnvTable();

// Sets, replaces or removes (NAME= with nothing after it) a variable.
void PutEnv(const rtl::PString& assignment);
rtl::PString GetEnvValue(const rtl::PString& name);

// The environment block built from the table: each entry's characters and
// a zero, one more zero at the end. Empty when there is no table or no
// entry.
std::string EnvTableBlock();

}  // namespace shell
