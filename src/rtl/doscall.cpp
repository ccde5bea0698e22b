#include "rtl/doscall.h"

#include <algorithm>
#include <cstring>

#include "pc/abi/dos.h"
#include "pc/abi/vectors.h"
#include "pc/cpu.h"
#include "rtl/dataseg.h"

namespace rtl {

namespace {
namespace Fn = pc::DosFn;

pc::Regs Call(uint8_t function, pc::Regs r = {}) {
  r.SetAh(function);
  pc::Intr(pc::kDosInt, r);
  return r;
}

uint16_t ErrorOf(const pc::Regs& r) {
  return r.Carry() ? r.ax : 0;
}

// Puts a name into the path area as DS:DX (slot 0) or ES:DI (slot 1) wants it.
uint16_t PlaceName(const char* name, int slot) {
  // Slot 0 is at 2000h and slot 1 at 2080h, so both names of a rename can be in place at once.
  // Names are cut at 127 bytes to keep room for the zero.
  const auto offset = static_cast<uint16_t>(DataArea::Path + slot * DataArea::PathSize);
  const size_t length = strnlen(name, DataArea::PathSize - 1);
  uint8_t* dst = DataAt(offset);
  std::memcpy(dst, name, length);
  dst[length] = 0;
  return offset;
}

pc::Regs WithName(const char* name) {
  pc::Regs r;
  r.ds = DataSegment();
  r.dx = PlaceName(name, 0);
  return r;
}
}  // namespace

namespace {
uint16_t Create(uint8_t function, const char* name, uint16_t& handle) {
  pc::Regs r = WithName(name);
  r.cx = 0;  // normal attributes
  r = Call(function, r);
  if (!r.Carry()) handle = r.ax;
  return ErrorOf(r);
}
}  // namespace

uint16_t DosCreate(const char* name, uint16_t& handle) {
  return Create(Fn::Create, name, handle);
}

uint16_t DosCreateNew(const char* name, uint16_t& handle) {
  return Create(Fn::CreateNew, name, handle);
}

uint16_t DosGetAttributes(const char* name, uint16_t& attributes) {
  pc::Regs r = WithName(name);
  r.SetAl(pc::DosSub::GetAttributes);
  r = Call(Fn::Attributes, r);
  if (!r.Carry()) attributes = r.cx;
  return ErrorOf(r);
}

uint16_t DosCommit(uint16_t handle) {
  pc::Regs r;
  r.bx = handle;
  return ErrorOf(Call(Fn::Commit, r));
}

uint16_t DosOpen(const char* name, uint8_t mode, uint16_t& handle) {
  pc::Regs r = WithName(name);
  r.SetAl(mode);
  r = Call(Fn::Open, r);
  if (!r.Carry()) handle = r.ax;
  return ErrorOf(r);
}

uint16_t DosClose(uint16_t handle) {
  pc::Regs r;
  r.bx = handle;
  return ErrorOf(Call(Fn::Close, r));
}

uint16_t DosRead(uint16_t handle, void* data, uint32_t count, uint32_t& done) {
  done = 0;
  auto* out = static_cast<uint8_t*>(data);
  do {
    const auto chunk =
        static_cast<uint16_t>(std::min<uint32_t>(count - done, DataArea::TransferSize));
    pc::Regs r;
    r.bx = handle;
    r.cx = chunk;
    r.ds = DataSegment();
    r.dx = DataArea::Transfer;
    r = Call(Fn::Read, r);
    // done still counts the pieces moved before the failure.
    if (r.Carry()) return r.ax;
    // Keeps the copy within the piece asked for, whatever AX holds.
    const uint16_t got = std::min(r.ax, chunk);
    std::memcpy(out + done, DataAt(DataArea::Transfer), got);
    done += got;
    // A short piece means the end of the file or a device with no more to give for now. A read of
    // 10000 bytes asks for 8192, then 1808; if the file ends right after the first piece, the
    // second brings 0 and stops the loop.
    if (got < chunk) break;
  } while (done < count);
  return 0;
}

uint16_t DosWrite(uint16_t handle, const void* data, uint32_t count, uint32_t& done) {
  done = 0;
  const auto* in = static_cast<const uint8_t*>(data);
  do {  // a count of 0 still makes one call: the truncation
    const auto chunk =
        static_cast<uint16_t>(std::min<uint32_t>(count - done, DataArea::TransferSize));
    std::memcpy(DataAt(DataArea::Transfer), in + done, chunk);
    pc::Regs r;
    r.bx = handle;
    r.cx = chunk;
    r.ds = DataSegment();
    r.dx = DataArea::Transfer;
    r = Call(Fn::Write, r);
    if (r.Carry()) return r.ax;
    const uint16_t put = std::min(r.ax, chunk);
    done += put;
    // DOS reports a full disk as a short count with the carry clear. The result is then 0 as well,
    // so the caller has to compare done with count.
    if (put < chunk) break;
  } while (done < count);
  return 0;
}

uint16_t DosSeek(uint16_t handle, uint8_t from, int32_t offset, uint32_t& position) {
  pc::Regs r;
  r.SetAl(from);
  r.bx = handle;
  // CX:DX takes the two's complement in halves: -1 goes out as FFFFh:FFFFh. The new position,
  // counted from the start of the file, comes back in DX:AX.
  const auto raw = static_cast<uint32_t>(offset);
  r.cx = static_cast<uint16_t>(raw >> 16);
  r.dx = static_cast<uint16_t>(raw);
  r = Call(Fn::Seek, r);
  if (!r.Carry()) position = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
  return ErrorOf(r);
}

uint16_t DosDelete(const char* name) {
  return ErrorOf(Call(Fn::Delete, WithName(name)));
}

uint16_t DosRename(const char* from, const char* to) {
  pc::Regs r = WithName(from);
  r.es = DataSegment();
  r.di = PlaceName(to, 1);
  return ErrorOf(Call(Fn::Rename, r));
}

uint16_t DosDeviceInfo(uint16_t handle, uint16_t& info) {
  pc::Regs r;
  r.SetAl(pc::DosSub::GetDeviceInfo);
  r.bx = handle;
  r = Call(Fn::Ioctl, r);
  if (!r.Carry()) info = r.dx;
  return ErrorOf(r);
}

uint16_t DosSetSharingRetry(uint16_t count, uint16_t delay) {
  pc::Regs r;
  r.SetAl(pc::DosSub::SetSharingRetry);
  r.cx = delay;
  r.dx = count;
  return ErrorOf(Call(Fn::Ioctl, r));
}

void DosExit(uint8_t code) {
  pc::Regs r;
  r.SetAl(code);
  Call(Fn::Exit, r);
}

uint16_t DosGetPsp() {
  return Call(Fn::GetPsp).bx;
}

}  // namespace rtl
