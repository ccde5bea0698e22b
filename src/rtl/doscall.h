// DOS file services as the run-time library calls them: int 21h with the
// real register conventions, data passed through the data segment. Each
// returns 0 or the DOS error code.
#pragma once
#include <cstdint>

#include "pc/abi/dos.h"

namespace rtl {

namespace DosOpenMode = pc::OpenMode;
namespace DosSeekFrom = pc::SeekFrom;
constexpr uint16_t kDeviceInfoIsDevice = pc::DeviceInfo::IsDevice;

// Names are zero-terminated byte strings.
uint16_t DosCreate(const char* name, uint16_t& handle);
// A file that is not there yet: 80 when the name is taken.
uint16_t DosCreateNew(const char* name, uint16_t& handle);
uint16_t DosOpen(const char* name, uint8_t mode, uint16_t& handle);
uint16_t DosClose(uint16_t handle);
// Moves up to count bytes; done is what DOS moved. A count of 0 in a write
// truncates the file at its pointer.
uint16_t DosRead(uint16_t handle, void* data, uint32_t count, uint32_t& done);
uint16_t DosWrite(uint16_t handle, const void* data, uint32_t count, uint32_t& done);
uint16_t DosSeek(uint16_t handle, uint8_t from, int32_t offset, uint32_t& position);
uint16_t DosDelete(const char* name);
uint16_t DosRename(const char* from, const char* to);
uint16_t DosDeviceInfo(uint16_t handle, uint16_t& info);
// How often, and how long apart, DOS tries an open again that another open
// is in the way of (int 21h AX=440Bh).
uint16_t DosSetSharingRetry(uint16_t count, uint16_t delay);
uint16_t DosGetAttributes(const char* name, uint16_t& attributes);
// Puts what DOS holds of the file on the disk (int 21h AH=68h; a DOS without
// the call leaves the carry clear).
uint16_t DosCommit(uint16_t handle);
void DosExit(uint8_t code);
// The segment of the running program's PSP (int 21h AH=62h).
uint16_t DosGetPsp();

}  // namespace rtl
