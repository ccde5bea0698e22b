/*
 * Matches the last component up to its first dot, in capitals, so con.txt is the console; AUX and
 * PRN act as NUL.
 */
#include "pc/dos_devices.h"

namespace pc {

Device DeviceNamed(const HostName& name) {
  if (name.components.empty() || name.endsInSeparator) return Device::None;
  const std::string& last = name.components.back();
  const std::string base = DosUpper(last.substr(0, last.find('.')));
  if (base == "CON") return Device::Console;
  if (base == "NUL" || base == "AUX" || base == "PRN") return Device::Null;
  return Device::None;
}

}  // namespace pc
