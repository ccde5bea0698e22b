// The register ABI of the expanded memory manager (EMS 4.0, int 67h):
// function numbers in AH, status codes returned in AH.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint8_t kEmsInt = 0x67;
// The manager's device name, at offset 10 of the segment int 67h points to.
constexpr char kEmsDeviceName[] = "EMMXXXX0";
constexpr uint16_t kEmsDeviceNameOffset = 10;
constexpr uint16_t kEmsPageBytes = 16384;
constexpr uint16_t kEmsUnmapPage = 0xFFFF;  // BX of AH=44h: unmap the physical page

namespace EmsFn {
constexpr uint8_t Status = 0x40;
constexpr uint8_t PageFrame = 0x41;    // BX = its segment
constexpr uint8_t PageCounts = 0x42;   // BX = unallocated pages, DX = all pages
constexpr uint8_t Allocate = 0x43;     // BX = pages; DX = the new handle
constexpr uint8_t MapPage = 0x44;      // AL = physical page, BX = logical page, DX = handle
constexpr uint8_t Free = 0x45;         // DX = handle
constexpr uint8_t Version = 0x46;      // AL = version in BCD (40h)
constexpr uint8_t HandleCount = 0x4B;  // BX = open handles
constexpr uint8_t HandlePages = 0x4C;  // DX = handle; BX = its pages
}  // namespace EmsFn

namespace EmsStatus {
constexpr uint8_t Ok = 0x00;
constexpr uint8_t InvalidHandle = 0x83;
constexpr uint8_t UnknownFunction = 0x84;
constexpr uint8_t NoMoreHandles = 0x85;
constexpr uint8_t MorePagesThanExist = 0x87;
constexpr uint8_t MorePagesThanFree = 0x88;
constexpr uint8_t ZeroPages = 0x89;
constexpr uint8_t LogicalPageOutOfRange = 0x8A;
constexpr uint8_t PhysicalPageOutOfRange = 0x8B;
}  // namespace EmsStatus

}  // namespace pc
