// The system file table: one entry per open file or device, shared by the
// handles that refer to it, holding the host descriptor, the open mode and
// the file pointer as DOS keeps them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "pc/dos_devices.h"
#include "pc/dos_errors.h"

namespace pc {

namespace OpenMode {
constexpr uint8_t AccessMask = 0x07;
constexpr uint8_t Read = 0x00;
constexpr uint8_t Write = 0x01;
constexpr uint8_t ReadWrite = 0x02;
constexpr uint8_t SharingMask = 0x70;
constexpr uint8_t SharingCompatibility = 0x00;
constexpr uint8_t SharingDenyAll = 0x10;
constexpr uint8_t SharingDenyWrite = 0x20;
constexpr uint8_t SharingDenyRead = 0x30;
constexpr uint8_t SharingDenyNone = 0x40;
constexpr uint8_t NoInherit = 0x80;
}  // namespace OpenMode

namespace Attribute {
constexpr uint8_t ReadOnly = 0x01;
constexpr uint8_t Hidden = 0x02;
constexpr uint8_t System = 0x04;
constexpr uint8_t VolumeLabel = 0x08;
constexpr uint8_t Directory = 0x10;
constexpr uint8_t Archive = 0x20;
}  // namespace Attribute

// Device information word of int 21h AX=4400h.
namespace DeviceInfo {
constexpr uint16_t DriveMask = 0x003F;   // files: the drive, 0 = A:
constexpr uint16_t NotWritten = 0x0040;  // files: unchanged since opened
constexpr uint16_t ConsoleIn = 0x0001;   // devices from here on
constexpr uint16_t ConsoleOut = 0x0002;
constexpr uint16_t NullDevice = 0x0004;
constexpr uint16_t Special = 0x0010;  // output through int 29h
constexpr uint16_t NotEof = 0x0040;
constexpr uint16_t IsDevice = 0x0080;
constexpr uint16_t CharacterDevice = 0x8000;  // the device header's attribute bit
constexpr uint16_t Console = CharacterDevice | IsDevice | NotEof | Special | ConsoleOut | ConsoleIn;
constexpr uint16_t Null = CharacterDevice | IsDevice | NullDevice;  // input always at its end
}  // namespace DeviceInfo

struct FileEntry {
  int fd = -1;  // host descriptor of a file
  Device device = Device::None;
  uint8_t mode = 0;  // the open mode byte as given
  uint8_t drive = 0;
  uint32_t position = 0;  // DOS's 32-bit file pointer
  bool written = false;
  bool hostDevice = false;  // a host device or pipe under a file's name: input always at its end
  int references = 0;       // handles that point here; 0 = free
  uint8_t Access() const { return mode & OpenMode::AccessMask; }
  bool CanRead() const { return Access() != OpenMode::Write; }
  bool CanWrite() const { return Access() != OpenMode::Read; }
};

class FileTable {
 public:
  // As FILES= in CONFIG.SYS.
  static constexpr size_t kEntries = 40;

  FileTable() = default;
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;
  ~FileTable();

  // Takes a free entry for the file, with one reference; error 4 when the
  // table is full (the caller keeps the descriptor then).
  DosResult<uint8_t> Add(const FileEntry& entry);
  FileEntry* At(uint8_t index);
  void AddReference(uint8_t index);
  // Drops a reference; the last one closes the host descriptor.
  uint16_t Release(uint8_t index);

 private:
  std::array<FileEntry, kEntries> entries_{};
};

}  // namespace pc
