// The I/O result as the file operations keep it.
#pragma once
#include <cstdint>

#include "rtl/files.h"

namespace rtl {

bool IoPending();
// Keeps the first failure: later ones are consequences of it.
void SetIoError(uint16_t code);
// With checking on, a pending result becomes a run-time error at the site.
void CheckIo(const Site& site);

}  // namespace rtl
