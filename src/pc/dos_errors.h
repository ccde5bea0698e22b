// DOS error codes as int 21h returns them in AX with the carry flag set, and
// the translation of host errors into them.
#pragma once
#include <cstdint>

namespace pc {

namespace DosError {
constexpr uint16_t None = 0;
constexpr uint16_t InvalidFunction = 1;
constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t TooManyOpenFiles = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t ArenaTrashed = 7;
constexpr uint16_t InsufficientMemory = 8;
constexpr uint16_t InvalidBlock = 9;
constexpr uint16_t BadEnvironment = 10;
constexpr uint16_t BadFormat = 11;
constexpr uint16_t InvalidAccessCode = 12;
constexpr uint16_t InvalidDrive = 15;
constexpr uint16_t RemoveCurrentDirectory = 16;
constexpr uint16_t NotSameDevice = 17;
constexpr uint16_t NoMoreFiles = 18;
constexpr uint16_t SharingViolation = 32;
constexpr uint16_t FileExists = 80;
constexpr uint16_t FailOnCritical = 83;  // the critical-error handler chose Fail
}  // namespace DosError

// What an answer from the host means for DOS. ENOENT is "file not found"
// when the last component is missing and "path not found" when a directory
// on the way is; the caller says which it was.
uint16_t DosErrorFromErrno(int hostErrno, bool missingIsPath = false);

// The answer of a typed DOS service: an error code, or a value.
template <class T>
struct DosResult {
  uint16_t error = DosError::None;
  T value{};
  bool Ok() const { return error == DosError::None; }
  static DosResult Fail(uint16_t code) { return DosResult{code, T{}}; }
};

}  // namespace pc
