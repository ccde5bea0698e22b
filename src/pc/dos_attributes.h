// DOS attributes of host files: the directory bit from the file's type, the
// read-only bit from its permissions (no write bit, or no write access).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace pc {

// Nothing when the host file cannot be looked at.
std::optional<uint8_t> HostAttributes(const std::string& hostPath);
bool HostReadOnly(const std::string& hostPath);
// Whether the directory that holds hostPath is read-only by the same rule: it
// takes no new names and gives none up, also for root.
bool HostDirectoryReadOnly(const std::string& hostPath);
// Sets or clears the read-only state; the other bits have no host meaning.
// Returns 0 or errno.
int SetHostReadOnly(const std::string& hostPath, bool readOnly);

}  // namespace pc
