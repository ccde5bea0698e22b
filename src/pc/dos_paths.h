// DOS names on the host file system: drive letters mapped to host
// directories, "\" and "/" both separators, each component matched without
// regard to case against what the host directory holds, and a current
// directory per drive.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos_errors.h"

namespace pc {

constexpr uint8_t kDriveCount = 26;
// A current directory as DOS stores it: 64 bytes with the zero.
constexpr size_t kMaxCurrentDirLength = 63;

struct HostName {
  uint8_t drive = 0;                    // 0 = A:
  std::string hostPath;                 // absolute; a missing last component as given
  std::vector<std::string> components;  // host names from the drive's root
  bool exists = false;                  // the last component is there
  bool isDirectory = false;
  bool isRoot = false;
  bool hasWildcards = false;  // "*" or "?" in the last component
  bool endsInSeparator = false;
};

class DosPaths {
 public:
  // drives: letter -> host directory. A drive that holds hostCwd starts
  // there, the others at their root; the current drive is the one whose
  // root is closest to hostCwd.
  DosPaths(const std::map<char, std::string>& drives, const std::string& hostCwd);

  // Error 15 for a drive that is not mapped, 3 for a malformed name or a
  // directory on the way that is missing (or ".." above the root).
  DosResult<HostName> Resolve(std::string_view dosName) const;

  bool DriveExists(uint8_t drive) const {
    return drive < kDriveCount && drives_[drive].has_value();
  }
  uint8_t CurrentDrive() const { return current_; }
  // A drive that is not mapped leaves the current drive as it was.
  void SelectDrive(uint8_t drive);
  // Number of drive letters in use, as LASTDRIVE says: at least 5 (A: to E:).
  uint8_t LastDrive() const;

  // The current directory of a drive in DOS form, without the drive and the
  // leading backslash ("" at the root).
  DosResult<std::string> CurrentDirectory(uint8_t drive) const;
  // The host directory that is current on a drive.
  std::string CurrentHostDirectory(uint8_t drive) const;
  uint16_t ChangeDirectory(std::string_view dosName);
  // Whether a host directory is the current one of any drive.
  bool IsCurrentDirectory(uint8_t drive, const std::vector<std::string>& components) const;

  // The DOS form ("C:\WORK\SCRAWLER") of a host path, or "" when no drive holds it.
  std::string DosFormOf(const std::string& hostPath) const;

 private:
  struct Drive {
    std::string root;              // host directory, without a trailing "/" (except "/")
    std::vector<std::string> cwd;  // host names of the current directory's components
  };
  std::string HostPathOf(const Drive& drive, const std::vector<std::string>& components) const;

  std::array<std::optional<Drive>, kDriveCount> drives_;
  uint8_t current_ = 2;
};

// DOS's upper-casing of a name: only the letters a to z.
std::string DosUpper(std::string_view text);

// Bytes DOS refuses in a file name ("*" and "?", the wildcards, are not
// among them).
bool IsInvalidNameByte(unsigned char c);

}  // namespace pc
