// The system file table: one entry per open file or device, shared by the
// handles that refer to it, holding the host descriptor, the open mode and
// the file pointer as DOS keeps them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "pc/abi/dos.h"
#include "pc/dos_devices.h"
#include "pc/dos_errors.h"

namespace pc {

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
