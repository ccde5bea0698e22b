// The register ABI of the extended memory driver (XMS 3.0): found through
// int 2Fh, called at its far entry point with the function in AH. AX = 1 is
// success; AX = 0 is failure with the error code in BL.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint16_t kXmsSuccess = 1;  // AX of a call that worked; 0 with BL the error

namespace XmsMultiplex {
constexpr uint16_t InstallCheck = 0x4300;  // AL = 80h: installed
constexpr uint8_t Installed = 0x80;
constexpr uint16_t EntryPoint = 0x4310;  // ES:BX = the driver's entry point
}  // namespace XmsMultiplex

namespace XmsFn {
constexpr uint8_t Version = 0x00;  // AX = XMS version (BCD), BX = revision, DX = HMA
constexpr uint8_t RequestHma = 0x01;
constexpr uint8_t ReleaseHma = 0x02;
constexpr uint8_t GlobalEnableA20 = 0x03;
constexpr uint8_t GlobalDisableA20 = 0x04;
constexpr uint8_t LocalEnableA20 = 0x05;
constexpr uint8_t LocalDisableA20 = 0x06;
constexpr uint8_t QueryA20 = 0x07;
constexpr uint8_t QueryFree = 0x08;  // AX = largest block, DX = all free (KB)
constexpr uint8_t Allocate = 0x09;   // DX = KB; DX = the new handle
constexpr uint8_t Free = 0x0A;       // DX = handle
constexpr uint8_t Move = 0x0B;       // DS:SI = the move structure below
constexpr uint8_t Lock = 0x0C;       // DX = handle; DX:BX = its linear address
constexpr uint8_t Unlock = 0x0D;
constexpr uint8_t HandleInfo = 0x0E;  // BH = lock count, BL = free handles, DX = KB
constexpr uint8_t Reallocate = 0x0F;  // BX = new KB, DX = handle
constexpr uint8_t RequestUmb = 0x10;
constexpr uint8_t ReleaseUmb = 0x11;
}  // namespace XmsFn

// The move structure of AH=0Bh. Handle 0 means conventional memory; its
// offset is then a real-mode far pointer (offset low word, segment high).
namespace XmsMove {
constexpr uint16_t Length = 0x00;  // 32-bit, even
constexpr uint16_t SourceHandle = 0x04;
constexpr uint16_t SourceOffset = 0x06;  // 32-bit
constexpr uint16_t DestHandle = 0x0A;
constexpr uint16_t DestOffset = 0x0C;  // 32-bit
constexpr uint16_t Size = 0x10;
}  // namespace XmsMove

namespace XmsError {
constexpr uint8_t NotImplemented = 0x80;
constexpr uint8_t HmaInUse = 0x91;
constexpr uint8_t HmaNotAllocated = 0x93;
constexpr uint8_t AllMemoryAllocated = 0xA0;
constexpr uint8_t AllHandlesInUse = 0xA1;
constexpr uint8_t InvalidHandle = 0xA2;
constexpr uint8_t InvalidSourceHandle = 0xA3;
constexpr uint8_t InvalidSourceOffset = 0xA4;
constexpr uint8_t InvalidDestHandle = 0xA5;
constexpr uint8_t InvalidDestOffset = 0xA6;
constexpr uint8_t InvalidLength = 0xA7;
constexpr uint8_t NotLocked = 0xAA;
constexpr uint8_t Locked = 0xAB;
constexpr uint8_t LockOverflow = 0xAC;
constexpr uint8_t NoUmb = 0xB1;
constexpr uint8_t InvalidUmb = 0xB2;
}  // namespace XmsError

}  // namespace pc
