// int 21h: registers in, a typed service called, registers out. A failure
// sets the carry flag with the DOS error code in AX.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "pc/abi/dos.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/dos_fcbname.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/trace_events.h"

namespace pc {

namespace {

namespace Fn = DosFn;

constexpr uint8_t kOemMicrosoftCompatible = 0xFF;
constexpr uint16_t kCurrentDirDone = 0x0100;  // AX after AH=47h, as DOS leaves it
constexpr size_t kMaxName = 128;              // DOS's path buffer, with the zero

Memory& Mem() {
  return TheMachine().Mem();
}

// FarPtr takes the offset first, the order a far pointer has in memory; swapped arguments would
// still compile.
uint32_t At(uint16_t seg, uint16_t off) {
  return FarPtr{off, seg}.Linear();
}

// An ASCIIZ name at seg:off; none when no zero ends it within DOS's limit.
std::optional<std::string> ReadName(uint16_t seg, uint16_t off) {
  std::string name;
  // The zero must be among the first 128 bytes, so the longest name has 127 characters. The cast
  // wraps the offset: the byte after FFFFh is read from offset 0 of the same segment.
  for (size_t i = 0; i < kMaxName; ++i) {
    const uint8_t b = Mem().Read8(At(seg, static_cast<uint16_t>(off + i)));
    if (b == 0) return name;
    name += static_cast<char>(b);
  }
  return std::nullopt;
}

// Offsets wrap within the segment, as the CPU's do.
void CopyIn(uint16_t seg, uint16_t off, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = Mem().Read8(At(seg, static_cast<uint16_t>(off + i)));
}
void CopyOut(uint16_t seg, uint16_t off, const uint8_t* in, size_t count) {
  for (size_t i = 0; i < count; ++i) Mem().Write8(At(seg, static_cast<uint16_t>(off + i)), in[i]);
}

// A search lives in the program's own transfer area between calls, so FindNext picks up from
// whatever area is set at that moment. WriteSearch is the inverse, and both must agree on the
// layout.
SearchState ReadSearch(FarPtr dta) {
  const uint32_t at = dta.Linear();
  SearchState s;
  // The area counts drives from 1 and SearchState from 0: drive A: is stored as 1 and read back as
  // 0.
  s.drive = static_cast<uint8_t>(Mem().Read8(at + Dta::Drive) - 1);
  for (size_t i = 0; i < s.pattern.size(); ++i) {
    s.pattern[i] = static_cast<char>(Mem().Read8(at + Dta::Template + i));
  }
  s.attributes = Mem().Read8(at + Dta::SearchAttribute);
  s.entryIndex = Mem().Read16(at + Dta::EntryIndex);
  s.directoryId = Mem().Read16(at + Dta::DirectoryId);
  return s;
}

void WriteSearch(FarPtr dta, const SearchState& s) {
  const uint32_t at = dta.Linear();
  Mem().Write8(at + Dta::Drive, static_cast<uint8_t>(s.drive + 1));
  for (size_t i = 0; i < s.pattern.size(); ++i) {
    Mem().Write8(at + Dta::Template + i, static_cast<uint8_t>(s.pattern[i]));
  }
  Mem().Write8(at + Dta::SearchAttribute, s.attributes);
  Mem().Write16(at + Dta::EntryIndex, s.entryIndex);
  Mem().Write16(at + Dta::DirectoryId, s.directoryId);
  // Clears the bytes between the 16-bit directory id and the found entry's first field, so no
  // stale data stays there.
  for (uint16_t i = Dta::DirectoryId + 2; i < Dta::Attribute; ++i) Mem().Write8(at + i, 0);
}

void WriteFound(FarPtr dta, const FoundEntry& f) {
  const uint32_t at = dta.Linear();
  Mem().Write8(at + Dta::Attribute, f.attributes);
  Mem().Write16(at + Dta::Time, f.time);
  Mem().Write16(at + Dta::Date, f.date);
  Mem().Write32(at + Dta::Size, f.size);
  // All the name bytes are written, with zeros after a short name, so the tail of a longer name
  // from the previous match does not survive.
  for (size_t i = 0; i < Dta::kNameBytes; ++i) {
    Mem().Write8(at + Dta::Name + i, i < f.name.size() ? static_cast<uint8_t>(f.name[i]) : 0);
  }
}

// Success clears the carry and leaves AX alone, so a service with a result in AX stores it after
// this call. A failure overwrites AX, and with it the function number in AH.
void Answer(Regs& r, uint16_t error) {
  r.SetCarry(error != DosError::None);
  if (error != DosError::None) r.ax = error;
}

// Returns whether the result holds a value, so that a case can report the error and guard its
// output registers in one step.
template <class T>
bool Answer(Regs& r, const DosResult<T>& result) {
  Answer(r, result.error);
  return result.Ok();
}

}  // namespace

void Dos::Int21(Regs& r) {
  switch (r.Ah()) {
    case Fn::SelectDisk:
      r.SetAl(SelectDrive(r.Dl()));
      return;
    case Fn::CurrentDisk:
      r.SetAl(CurrentDrive());
      return;
    case Fn::SetDta:
      SetDiskTransferAddress(FarPtr{r.dx, r.ds});
      return;
    case Fn::GetDta:
      r.es = dta_.segment;
      r.bx = dta_.offset;
      return;
    case Fn::FindFirst:
    case Fn::FindNext: {
      SearchState state;
      DosResult<FoundEntry> found;
      if (r.Ah() == Fn::FindFirst) {
        const auto n = ReadName(r.ds, r.dx);
        if (!n) return Answer(r, DosError::PathNotFound);
        if (const uint16_t e = CheckDriveReady(*n, false)) return Answer(r, e);
        found = FindFirst(*n, r.Cl(), state);
      } else {
        state = ReadSearch(dta_);
        found = FindNext(state);
      }
      if (found.Ok() || r.Ah() == Fn::FindNext) WriteSearch(dta_, state);
      if (Answer(r, found)) WriteFound(dta_, found.value);
      return;
    }
    case Fn::CreateUnique: {
      auto path = ReadName(r.ds, r.dx);
      if (!path) return Answer(r, DosError::PathNotFound);
      if (const uint16_t e = CheckDriveReady(*path, true)) return Answer(r, e);
      const auto h = CreateUniqueFile(*path, r.Cl());
      if (!Answer(r, h)) return;
      CopyOut(r.ds, r.dx, reinterpret_cast<const uint8_t*>(path->c_str()), path->size() + 1);
      r.ax = h.value;
      return;
    }
    case Fn::SetVector:
      machine_.Ints().SetVector(r.Al(), FarPtr{r.dx, r.ds});
      return;
    case Fn::GetVector: {
      const FarPtr v = machine_.Ints().Vector(r.Al());
      r.es = v.segment;
      r.bx = v.offset;
      return;
    }
    case Fn::GetDate: {
      const CalendarDate d = machine_.Clk().Today();
      r.cx = d.year;
      r.SetDh(d.month);
      r.SetDl(d.day);
      r.SetAl(d.dayOfWeek);
      return;
    }
    case Fn::GetTime: {
      const TimeOfDay t = machine_.Clk().Time();
      r.SetCh(t.hour);
      r.SetCl(t.minute);
      r.SetDh(t.second);
      r.SetDl(t.hundredths);
      return;
    }
    case Fn::Version:
      r.SetAl(machine_.Config().dosMajor);
      r.SetAh(machine_.Config().dosMinor);
      r.SetBh(kOemMicrosoftCompatible);
      r.SetBl(0);
      r.cx = 0;
      return;
    case Fn::MakeDir:
    case Fn::RemoveDir:
    case Fn::ChangeDir:
    case Fn::Delete: {
      const auto n = ReadName(r.ds, r.dx);
      if (!n) return Answer(r, DosError::PathNotFound);
      if (const uint16_t e = CheckDriveReady(*n, r.Ah() != Fn::ChangeDir)) return Answer(r, e);
      switch (r.Ah()) {
        case Fn::MakeDir:
          return Answer(r, MakeDirectory(*n));
        case Fn::RemoveDir:
          return Answer(r, RemoveDirectory(*n));
        case Fn::ChangeDir:
          return Answer(r, ChangeDirectory(*n));
        default:
          return Answer(r, DeleteFile(*n));
      }
    }
    case Fn::Create:
    case Fn::CreateNew:
    case Fn::Open: {
      const auto n = ReadName(r.ds, r.dx);
      if (!n) return Answer(r, DosError::PathNotFound);
      const bool writing = r.Ah() != Fn::Open || (r.Al() & OpenMode::AccessMask) != OpenMode::Read;
      if (const uint16_t e = CheckDriveReady(*n, writing)) return Answer(r, e);
      const auto h = r.Ah() == Fn::Create      ? CreateFile(*n, r.Cl())
                     : r.Ah() == Fn::CreateNew ? CreateNewFile(*n, r.Cl())
                                               : OpenFile(*n, r.Al());
      if (Answer(r, h)) r.ax = h.value;
      return;
    }
    case Fn::Close:
      return Answer(r, CloseFile(r.bx));
    case Fn::Read: {
      std::vector<uint8_t> buffer(r.cx);
      const auto n = ReadFile(r.bx, buffer.data(), r.cx);
      if (!Answer(r, n)) return;
      CopyOut(r.ds, r.dx, buffer.data(), n.value);
      r.ax = n.value;
      return;
    }
    case Fn::Write: {
      std::vector<uint8_t> buffer(r.cx);
      CopyIn(r.ds, r.dx, buffer.data(), r.cx);
      const auto n = WriteFile(r.bx, buffer.data(), r.cx);
      if (Answer(r, n)) r.ax = n.value;
      return;
    }
    case Fn::Seek: {
      const auto offset = static_cast<int32_t>((static_cast<uint32_t>(r.cx) << 16) | r.dx);
      const auto p = SeekFile(r.bx, r.Al(), offset);
      if (!Answer(r, p)) return;
      r.dx = static_cast<uint16_t>(p.value >> 16);
      r.ax = static_cast<uint16_t>(p.value);
      return;
    }
    case Fn::Attributes: {
      if (r.Al() != DosSub::GetAttributes && r.Al() != DosSub::SetAttributes) {
        return Answer(r, DosError::InvalidFunction);
      }
      const auto n = ReadName(r.ds, r.dx);
      if (!n) return Answer(r, DosError::PathNotFound);
      if (const uint16_t e = CheckDriveReady(*n, r.Al() == DosSub::SetAttributes)) {
        return Answer(r, e);
      }
      if (r.Al() == DosSub::SetAttributes) return Answer(r, SetAttributes(*n, r.Cl()));
      const auto a = GetAttributes(*n);
      if (Answer(r, a)) r.cx = a.value;
      return;
    }
    case Fn::Ioctl: {
      if (r.Al() == DosSub::HandleIsRemote || r.Al() == DosSub::DriveIsRemote) {
        // Every drive is the host's own: none is remote.
        const bool known =
            r.Al() == DosSub::HandleIsRemote
                ? GetDeviceInfo(r.bx).Ok()
                : Paths().DriveExists(r.Bl() == 0 ? CurrentDrive()
                                                  : static_cast<uint8_t>(r.Bl() - 1));
        if (!known) {
          return Answer(r, r.Al() == DosSub::HandleIsRemote ? DosError::InvalidHandle
                                                            : DosError::InvalidDrive);
        }
        r.dx = 0;
        return Answer(r, DosError::None);
      }
      if (r.Al() == DosSub::SetSharingRetry) {
        SetSharingRetry(r.dx, r.cx);
        return Answer(r, DosError::None);
      }
      if (r.Al() != DosSub::GetDeviceInfo) return Answer(r, DosError::InvalidFunction);
      const auto info = GetDeviceInfo(r.bx);
      if (Answer(r, info)) r.dx = info.value;
      return;
    }
    case Fn::Allocate: {
      const MemoryAnswer a = arena_.Allocate(r.bx, currentPsp_);
      if (a.error == DosError::InsufficientMemory) r.bx = a.largest;
      Answer(r, a.error);
      if (a.error == DosError::None) r.ax = a.segment;
      return;
    }
    case Fn::Free:
      return Answer(r, arena_.Free(r.es));
    case Fn::Resize: {
      const MemoryAnswer a = arena_.Resize(r.es, r.bx);
      if (a.error == DosError::InsufficientMemory) r.bx = a.largest;
      return Answer(r, a.error);
    }
    case Fn::ListOfLists: {
      const FarPtr lol = ListOfLists();
      r.es = lol.segment;
      r.bx = lol.offset;
      return;
    }
    case Fn::DuplicateHandle: {
      const auto h = DuplicateHandle(r.bx);
      if (Answer(r, h)) r.ax = h.value;
      return;
    }
    case Fn::ForceDuplicateHandle:
      return Answer(r, ForceDuplicateHandle(r.bx, r.cx));
    case Fn::Exec: {
      if (r.Al() != DosSub::ExecLoadAndRun) return Answer(r, DosError::InvalidFunction);
      const auto n = ReadName(r.ds, r.dx);
      if (!n) return Answer(r, DosError::PathNotFound);
      ExecRequest request;
      request.program = *n;
      const uint32_t block = At(r.es, r.bx);
      request.environment = Mem().Read16(block + ExecBlock::Environment);
      const FarPtr tail{Mem().Read16(block + ExecBlock::CommandTail),
                        Mem().Read16(block + ExecBlock::CommandTail + 2)};
      const uint8_t length = std::min<uint8_t>(Mem().Read8(tail.Linear()), kMaxCommandTail);
      for (uint16_t i = 0; i < length; ++i) {
        request.commandTail += static_cast<char>(
            Mem().Read8(At(tail.segment, static_cast<uint16_t>(tail.offset + 1 + i))));
      }
      request.fcb1 =
          FarPtr{Mem().Read16(block + ExecBlock::Fcb1), Mem().Read16(block + ExecBlock::Fcb1 + 2)};
      request.fcb2 =
          FarPtr{Mem().Read16(block + ExecBlock::Fcb2), Mem().Read16(block + ExecBlock::Fcb2 + 2)};
      const char* program = request.program.c_str();
      trace::Emit<trace::Ev::ExecStarted>(program, request.commandTail.c_str());
      const uint16_t error = Exec(request);
      if (error != DosError::None) {
        trace::Emit<trace::Ev::ExecFailed>(program, error);
      } else {
        trace::Emit<trace::Ev::ExecEnded>(program, returnCode_);
      }
      return Answer(r, error);
    }
    case Fn::ParseFileName: {
      std::string text;
      for (uint16_t i = 0; i < kMaxName; ++i) {
        const uint8_t c = Mem().Read8(At(r.ds, static_cast<uint16_t>(r.si + i)));
        if (c == 0 || c == '\r') break;
        text += static_cast<char>(c);
      }
      ControlBlockName fcb;
      fcb.drive = Mem().Read8(At(r.es, r.di));
      CopyIn(r.es, static_cast<uint16_t>(r.di + 1), fcb.name.data(), fcb.name.size());
      const ParsedFcbName parsed =
          ParseFcbName(text, r.Al(), fcb, [this](uint8_t d) { return Paths().DriveExists(d); });
      Mem().Write8(At(r.es, r.di), fcb.drive);
      CopyOut(r.es, static_cast<uint16_t>(r.di + 1), fcb.name.data(), fcb.name.size());
      r.SetAl(parsed.result);
      r.si = static_cast<uint16_t>(r.si + parsed.consumed);
      return;
    }
    case Fn::ReturnCode:
      r.ax = TakeReturnCode();
      return;
    case Fn::CurrentDir: {
      const uint8_t drive = r.Dl() == 0 ? CurrentDrive() : static_cast<uint8_t>(r.Dl() - 1);
      if (const uint16_t e = CheckDriveReady(drive, false)) return Answer(r, e);
      const auto dir = CurrentDirectory(r.Dl());
      if (!Answer(r, dir)) return;
      if (dir.value.size() > kMaxCurrentDirLength) return Answer(r, DosError::PathNotFound);
      CopyOut(r.ds, r.si, reinterpret_cast<const uint8_t*>(dir.value.c_str()),
              dir.value.size() + 1);
      r.ax = kCurrentDirDone;
      return;
    }
    case Fn::Exit:
      Terminate(r.Al());
      return;
    case Fn::GetPspOld:
    case Fn::GetPsp:
      r.bx = CurrentPsp();
      return;
    case Fn::Rename: {
      const auto from = ReadName(r.ds, r.dx);
      const auto to = ReadName(r.es, r.di);
      if (!from || !to) return Answer(r, DosError::PathNotFound);
      if (const uint16_t e = CheckDriveReady(*from, true)) return Answer(r, e);
      return Answer(r, RenameFile(*from, *to));
    }
    case Fn::Commit:
      return Answer(r, CommitFile(r.bx));
    default:
      return Answer(r, DosError::InvalidFunction);
  }
}

}  // namespace pc
