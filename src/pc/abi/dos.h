// The int 21h register ABI: function numbers in AH, and the subfunctions in
// AL that the machine's DOS answers. Shared by DOS itself and its callers.
#pragma once
#include <cstddef>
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

// The open mode in AL of AH=3Dh.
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

// The origin in AL of AH=42h.
namespace SeekFrom {
constexpr uint8_t Start = 0;
constexpr uint8_t Current = 1;
constexpr uint8_t End = 2;
}  // namespace SeekFrom

// File attributes, in CX of AH=3Ch and AH=43h.
namespace Attribute {
constexpr uint8_t ReadOnly = 0x01;
constexpr uint8_t Hidden = 0x02;
constexpr uint8_t System = 0x04;
constexpr uint8_t VolumeLabel = 0x08;
constexpr uint8_t Directory = 0x10;
constexpr uint8_t Archive = 0x20;
}  // namespace Attribute

// Device information word of AX=4400h.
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

// DX of AX=440Ah: the handle is on another machine.
constexpr uint16_t kRemoteHandle = 0x8000;

// The disk transfer area after a find (AH=4Eh, 4Fh): 21 bytes of search state, then the
// entry found.
namespace Dta {
constexpr uint16_t Drive = 0x00;     // 1 = A:
constexpr uint16_t Template = 0x01;  // 11 bytes
constexpr uint16_t SearchAttribute = 0x0C;
constexpr uint16_t EntryIndex = 0x0D;   // word: the next entry to look at
constexpr uint16_t DirectoryId = 0x0F;  // word: which directory is searched
constexpr uint16_t Attribute = 0x15;
constexpr uint16_t Time = 0x16;
constexpr uint16_t Date = 0x18;
constexpr uint16_t Size = 0x1A;  // dword
constexpr uint16_t Name = 0x1E;  // 13 bytes, zero-terminated
constexpr uint16_t Length = 0x2B;
constexpr size_t kNameBytes = 13;
}  // namespace Dta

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
