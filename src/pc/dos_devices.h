// DOS's character devices that a name can open: a device name is found in
// any directory and with any extension ("NUL.TXT" is NUL).
#pragma once
#include <cstdint>

#include "pc/dos_paths.h"

namespace pc {

enum class Device : uint8_t { None, Console, Null };

Device DeviceNamed(const HostName& name);

}  // namespace pc
