// The int 21h register ABI: function numbers in AH, and the subfunctions in
// AL that the machine's DOS answers. Shared by DOS itself and its callers.
#pragma once
#include <cstdint>

namespace pc {

namespace DosFn {
constexpr uint8_t SelectDisk = 0x0E;
constexpr uint8_t CurrentDisk = 0x19;
constexpr uint8_t SetDta = 0x1A;
constexpr uint8_t SetVector = 0x25;
constexpr uint8_t ParseFileName = 0x29;
constexpr uint8_t GetDate = 0x2A;
constexpr uint8_t GetTime = 0x2C;
constexpr uint8_t GetDta = 0x2F;
constexpr uint8_t Version = 0x30;
constexpr uint8_t GetVector = 0x35;
constexpr uint8_t MakeDir = 0x39;
constexpr uint8_t RemoveDir = 0x3A;
constexpr uint8_t ChangeDir = 0x3B;
constexpr uint8_t Create = 0x3C;
constexpr uint8_t Open = 0x3D;
constexpr uint8_t Close = 0x3E;
constexpr uint8_t Read = 0x3F;
constexpr uint8_t Write = 0x40;
constexpr uint8_t Delete = 0x41;
constexpr uint8_t Seek = 0x42;
constexpr uint8_t Attributes = 0x43;
constexpr uint8_t Ioctl = 0x44;
constexpr uint8_t DuplicateHandle = 0x45;
constexpr uint8_t ForceDuplicateHandle = 0x46;
constexpr uint8_t CurrentDir = 0x47;
constexpr uint8_t Allocate = 0x48;
constexpr uint8_t Free = 0x49;
constexpr uint8_t Resize = 0x4A;
constexpr uint8_t Exec = 0x4B;
constexpr uint8_t Exit = 0x4C;
constexpr uint8_t ReturnCode = 0x4D;
constexpr uint8_t FindFirst = 0x4E;
constexpr uint8_t FindNext = 0x4F;
constexpr uint8_t GetPspOld = 0x51;
constexpr uint8_t ListOfLists = 0x52;
constexpr uint8_t Rename = 0x56;
constexpr uint8_t CreateUnique = 0x5A;
constexpr uint8_t CreateNew = 0x5B;
constexpr uint8_t GetPsp = 0x62;
constexpr uint8_t Commit = 0x68;
}  // namespace DosFn

// AL of AH=43h, AH=44h and AH=4Bh.
namespace DosSub {
constexpr uint8_t GetAttributes = 0x00;
constexpr uint8_t SetAttributes = 0x01;
constexpr uint8_t GetDeviceInfo = 0x00;
constexpr uint8_t DriveIsRemote = 0x09;
constexpr uint8_t HandleIsRemote = 0x0A;
constexpr uint8_t SetSharingRetry = 0x0B;
constexpr uint8_t ExecLoadAndRun = 0x00;
}  // namespace DosSub

// How a child ended, in AH of AH=4Dh.
namespace ExitType {
constexpr uint8_t Normal = 0;
constexpr uint8_t ControlBreak = 1;
constexpr uint8_t CriticalError = 2;
constexpr uint8_t Resident = 3;
}  // namespace ExitType

// The EXEC parameter block of AX=4B00h (ES:BX).
namespace ExecBlock {
constexpr uint16_t Environment = 0x00;  // segment, 0 = a copy of the parent's
constexpr uint16_t CommandTail = 0x02;  // far pointer: length, text, CR
constexpr uint16_t Fcb1 = 0x06;         // far pointers to the two control blocks
constexpr uint16_t Fcb2 = 0x0A;
}  // namespace ExecBlock

// The critical-error handler's answer in AL (int 24h).
namespace CriticalAction {
constexpr uint8_t Ignore = 0;
constexpr uint8_t Retry = 1;
constexpr uint8_t Terminate = 2;
constexpr uint8_t Fail = 3;
}  // namespace CriticalAction

}  // namespace pc
