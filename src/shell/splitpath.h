// SplitPath: a DOS path taken apart into drive, directory, name and
// extension, the directory made absolute through DOS, and what the path
// names looked up. DOS's critical errors during the lookup are ignored and
// turn the answer into SplitError::Critical.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"

namespace shell {

// Bits of a non-negative SplitPath answer.
namespace Split {
constexpr int16_t Wildcards = 0x0001;
constexpr int16_t Extension = 0x0002;
constexpr int16_t Name = 0x0004;
constexpr int16_t Directory = 0x0008;
constexpr int16_t Drive = 0x0010;
constexpr int16_t Exists = 0x0020;
constexpr int16_t ReadOnly = 0x0100;  // the file's attributes, shifted left by 8
constexpr int16_t IsDirectory = 0x1000;
constexpr int kAttributeShift = 8;
constexpr uint8_t kAttributeMask = 0x7F;
}  // namespace Split

// Negative SplitPath answers.
namespace SplitError {
constexpr int16_t NoCurrentDir = -1;
constexpr int16_t NoDirectory = -2;
constexpr int16_t InvalidName = -3;
constexpr int16_t InvalidDrive = -4;
constexpr int16_t DirectoryTooLong = -5;
constexpr int16_t Critical = -6;
}  // namespace SplitError

constexpr size_t kMaxDirectory = 66;

struct PathParts {
  rtl::PString drive;      // "C:"
  rtl::PString directory;  // "\" ... "\"
  rtl::PString name;       // up to 8 characters
  rtl::PString extension;  // "." and up to 3 characters
  rtl::PString full;       // all four; empty after an error
};

// keepDirNames: a last component that is a directory stays the name (as a
// program name must) instead of joining the directory.
int16_t SplitPath(const rtl::PString& path, bool keepDirNames, PathParts& parts);

// Start-up routine: registers the critical-error handler SplitPath installs.
void StartSplitPath();

}  // namespace shell
