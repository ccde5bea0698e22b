// The BIOS system services on int 15h, and the multitasker's idle call on
// int 2Fh: the calls a program waits and idles with.
#pragma once
#include <cstdint>

namespace pc {

namespace SystemFn {
constexpr uint16_t ReleaseTimeSlice = 0x1000;  // AX: a multitasker's time-slice release
constexpr uint8_t KeyboardIntercept = 0x4F;
constexpr uint8_t EventWait = 0x83;
constexpr uint8_t EventWaitSet = 0x00;     // AL: CX:DX microseconds, the flag byte at ES:BX
constexpr uint8_t EventWaitCancel = 0x01;  // AL
constexpr uint8_t Wait = 0x86;             // CX:DX microseconds
constexpr uint8_t SystemConfiguration = 0xC0;
constexpr uint8_t Unsupported = 0x86;  // AH with the carry set
}  // namespace SystemFn

constexpr uint16_t kReleaseVmTimeSlice = 0x1680;  // int 2Fh AX: release the virtual machine's slice

}  // namespace pc
