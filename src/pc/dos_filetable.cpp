/*
 * Keeps open files as reference-counted slots: Add claims a free one, AddReference and Release
 * move its count, and the last Release closes the host descriptor.
 */
#include "pc/dos_filetable.h"

#include <unistd.h>

#include <cerrno>

#include "pc/dos_hostfs.h"

namespace pc {

FileTable::~FileTable() {
  for (FileEntry& e : entries_) {
    if (e.references > 0 && e.fd >= 0) hostfs::Close(e.fd);
  }
}

DosResult<uint8_t> FileTable::Add(const FileEntry& entry) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].references > 0) continue;
    entries_[i] = entry;
    entries_[i].references = 1;
    return {DosError::None, static_cast<uint8_t>(i)};
  }
  return DosResult<uint8_t>::Fail(DosError::TooManyOpenFiles);
}

FileEntry* FileTable::At(uint8_t index) {
  if (index >= entries_.size() || entries_[index].references == 0) return nullptr;
  return &entries_[index];
}

void FileTable::AddReference(uint8_t index) {
  if (FileEntry* e = At(index)) ++e->references;
}

uint16_t FileTable::Release(uint8_t index) {
  FileEntry* e = At(index);
  if (!e) return DosError::InvalidHandle;
  if (--e->references > 0) return DosError::None;
  // Saved before the slot is cleared, so the slot is free again even when the close fails.
  const int fd = e->fd;
  *e = FileEntry{};
  // On Linux a close cut short by EINTR has still released the descriptor, so it counts as done.
  if (fd >= 0 && hostfs::Close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return DosError::None;
}

}  // namespace pc
