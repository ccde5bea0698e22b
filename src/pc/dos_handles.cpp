// Handle duplication: two handles on one system file entry share its file
// pointer, as DOS's do.
#include "pc/dos.h"

namespace pc {

DosResult<uint16_t> Dos::DuplicateHandle(uint16_t handle) {
  HandleTable handles = Handles();
  const auto entry = handles.Lookup(handle);
  if (!entry || !files_.At(*entry)) return DosResult<uint16_t>::Fail(DosError::InvalidHandle);
  const auto copy = handles.Allocate(*entry);
  if (copy.Ok()) files_.AddReference(*entry);
  return copy;
}

uint16_t Dos::ForceDuplicateHandle(uint16_t handle, uint16_t target) {
  HandleTable handles = Handles();
  const auto entry = handles.Lookup(handle);
  if (!entry || !files_.At(*entry)) return DosError::InvalidHandle;
  if (target >= handles.Count()) return DosError::InvalidHandle;
  if (target == handle) return DosError::None;
  if (handles.Lookup(target)) CloseFile(target);
  handles.Set(target, *entry);
  files_.AddReference(*entry);
  return DosError::None;
}

}  // namespace pc
