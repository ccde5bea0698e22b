/*
 * Lays out a process in conventional memory and serves its handles from there. BuildProcess sizes
 * the environment block, chains three memory blocks (environment, program, free rest) and has
 * WritePsp fill the prefix at the start of the program's block. HandleTable keeps no copy of the
 * table: it reads the pointer and count from the PSP on each call, so a program's changes to them
 * take effect at once.
 */
#include "pc/dos_psp.h"

#include <algorithm>

#include "pc/abi/vectors.h"

namespace pc {

namespace {

constexpr uint16_t kParagraph = 16;
constexpr uint8_t kIntOpcode = 0xCD;
constexpr uint8_t kRetfOpcode = 0xCB;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr size_t kFcbNameBytes = 11;

// Rounds up, so a partly filled paragraph counts whole: 16 bytes take 1, 17 bytes take 2.
uint16_t ParagraphsFor(size_t bytes) {
  return static_cast<uint16_t>((bytes + kParagraph - 1) / kParagraph);
}

uint32_t Linear(uint16_t seg, uint16_t off) {
  return FarPtr{off, seg}.Linear();
}

// The offset wraps at 16 bits, so a write that runs past FFFFh goes on at the start of the same
// segment.
void WriteBytes(Memory& memory, uint16_t seg, uint16_t off, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    memory.Write8(Linear(seg, static_cast<uint16_t>(off + i)), static_cast<uint8_t>(bytes[i]));
  }
}

void WriteMcb(Memory& memory, uint16_t mcb, uint8_t type, uint16_t owner, uint16_t paragraphs,
              std::string_view name) {
  memory.Write8(Linear(mcb, Mcb::Type), type);
  memory.Write16(Linear(mcb, Mcb::Owner), owner);
  memory.Write16(Linear(mcb, Mcb::Paragraphs), paragraphs);
  // Clearing the field first leaves zeros after a short name; a name of eight characters fills it
  // with no zero at the end.
  WriteBytes(memory, mcb, Mcb::Name, std::string(8, '\0'));
  WriteBytes(memory, mcb, Mcb::Name, name.substr(0, 8));
}

// The program's name as an MCB carries it: the file name without extension.
std::string ProgramName(std::string_view path) {
  // "C:\WORK\GAME.EXE" gives "GAME"; the colon counts as a separator for a path such as
  // "C:GAME.EXE".
  const size_t slash = path.find_last_of("\\:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  return std::string(name.substr(0, 8));
}

// An interrupt vector is a four-byte far pointer at linear address vector * 4, so 22h is read from
// 88h.
void WriteVectorCopy(Memory& memory, uint16_t psp, uint16_t at, uint8_t vector) {
  memory.Write32(Linear(psp, at), memory.Read32(vector * 4u));
}

}  // namespace

std::string EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& environment,
                             std::string_view programPath) {
  std::string block;
  for (const auto& [name, value] : environment) {
    const std::string entry = name + "=" + value;
    // A zero inside an entry would end it early and turn its remainder into a variable of its own.
    if (entry.find('\0') != std::string::npos) continue;
    // The 2 covers the entry's own zero and the one that closes the list. A variable that does not
    // fit is skipped, and a shorter one after it may still go in.
    if (block.size() + entry.size() + 2 > kMaxEnvironmentVariables) continue;
    block += entry;
    block += '\0';
  }
  block += '\0';
  block += '\x01';
  block += '\0';
  block += programPath;
  block += '\0';
  return block;
}

void WritePsp(Memory& memory, uint16_t psp, const PspSetup& setup) {
  // Fields not written below read as zero, among them the drive bytes of the two control blocks.
  for (uint16_t i = 0; i < Psp::Size; ++i) memory.Write8(Linear(psp, i), 0);
  memory.Write8(Linear(psp, Psp::Int20), kIntOpcode);
  memory.Write8(Linear(psp, Psp::Int20 + 1), kTerminateInt);
  memory.Write16(Linear(psp, Psp::MemoryTop), setup.memoryTop);
  WriteVectorCopy(memory, psp, Psp::TerminateVector, 0x22);
  WriteVectorCopy(memory, psp, Psp::BreakVector, 0x23);
  WriteVectorCopy(memory, psp, Psp::CriticalVector, 0x24);
  memory.Write16(Linear(psp, Psp::ParentPsp), setup.parent);
  for (uint16_t h = 0; h < kHandlesPerProcess; ++h) {
    memory.Write8(Linear(psp, static_cast<uint16_t>(Psp::Handles + h)), setup.handles[h]);
  }
  memory.Write16(Linear(psp, Psp::EnvironmentSegment), setup.environment);
  memory.Write16(Linear(psp, Psp::HandleCount), kHandlesPerProcess);
  // A far pointer is stored offset first, then segment. It starts out at the table inside this
  // PSP, and HandleTable finds its slots through it.
  memory.Write16(Linear(psp, Psp::HandlePointer), Psp::Handles);
  memory.Write16(Linear(psp, Psp::HandlePointer + 2), psp);
  memory.Write32(Linear(psp, Psp::PreviousPsp), 0xFFFFFFFF);
  memory.Write8(Linear(psp, Psp::DosVersion), setup.dosMajor);
  memory.Write8(Linear(psp, Psp::DosVersion + 1), setup.dosMinor);
  // INT followed by RETF lets a program reach DOS with a far call to this field and return to its
  // caller.
  memory.Write8(Linear(psp, Psp::DosCall), kIntOpcode);
  memory.Write8(Linear(psp, Psp::DosCall + 1), kDosInt);
  memory.Write8(Linear(psp, Psp::DosCall + 2), kRetfOpcode);
  // Blank control blocks: drive 0 (the default) and a name of spaces.
  WriteBytes(memory, psp, Psp::Fcb1 + 1, std::string(kFcbNameBytes, ' '));
  WriteBytes(memory, psp, Psp::Fcb2 + 1, std::string(kFcbNameBytes, ' '));

  const std::string_view tail = std::string_view(setup.commandTail).substr(0, kMaxCommandTail);
  // The length byte leaves out the carriage return: a tail of " /A" stores 3, and the return goes
  // to CommandTail + 4.
  memory.Write8(Linear(psp, Psp::CommandTail), static_cast<uint8_t>(tail.size()));
  WriteBytes(memory, psp, Psp::CommandTail + 1, tail);
  memory.Write8(Linear(psp, static_cast<uint16_t>(Psp::CommandTail + 1 + tail.size())),
                kCarriageReturn);
}

ProcessSegments BuildProcess(Memory& memory, const ProcessSetup& setup) {
  const std::string env = EnvironmentBlock(setup.environment, setup.programPath);
  const std::string name = ProgramName(setup.programPath);
  ProcessSegments seg;
  // For an environment of 100 bytes (7 paragraphs): environment at 0801h, program MCB at 0808h,
  // PSP at 0809h, free MCB at 1819h with 87E6h paragraphs, which ends exactly at A000h.
  seg.environment = kFirstMcbSegment + 1;
  const uint16_t envParagraphs = ParagraphsFor(env.size());
  const uint16_t programMcb = seg.environment + envParagraphs;
  seg.psp = programMcb + 1;

  // The environment is owned by the PSP just like the program's block, so freeing by owner covers
  // both.
  WriteMcb(memory, kFirstMcbSegment, Mcb::More, seg.psp, envParagraphs, "");
  WriteBytes(memory, seg.environment, 0, env);
  WriteMcb(memory, programMcb, Mcb::More, seg.psp, kProgramParagraphs, name);
  const uint16_t freeMcb = seg.psp + kProgramParagraphs;
  WriteMcb(memory, freeMcb, Mcb::Last, 0, kMemoryTopSegment - freeMcb - 1, "");

  PspSetup psp;
  psp.environment = seg.environment;
  // The first segment past the program's block, which is also where the free block's MCB lies.
  psp.memoryTop = static_cast<uint16_t>(seg.psp + kProgramParagraphs);
  psp.parent = seg.psp;  // the first process is its own parent
  psp.commandTail = setup.commandTail;
  psp.dosMajor = setup.dosMajor;
  psp.dosMinor = setup.dosMinor;
  // Only the standard handles are filled in; the others keep the unused mark PspSetup gives them.
  std::copy(std::begin(setup.standardHandles), std::end(setup.standardHandles),
            psp.handles.begin());
  WritePsp(memory, seg.psp, psp);
  return seg;
}

// There is no range check here; callers compare the handle with the count first.
uint32_t HandleTable::SlotOf(uint16_t handle) const {
  const uint16_t off = memory_.Read16(Linear(psp_, Psp::HandlePointer));
  const uint16_t seg = memory_.Read16(Linear(psp_, Psp::HandlePointer + 2));
  return Linear(seg, static_cast<uint16_t>(off + handle));
}

std::optional<uint8_t> HandleTable::Lookup(uint16_t handle) const {
  if (handle >= memory_.Read16(Linear(psp_, Psp::HandleCount))) return std::nullopt;
  const uint8_t entry = memory_.Read8(SlotOf(handle));
  if (entry == kUnusedHandle) return std::nullopt;
  return entry;
}

DosResult<uint16_t> HandleTable::Allocate(uint8_t entry) {
  const uint16_t count = memory_.Read16(Linear(psp_, Psp::HandleCount));
  // The scan starts at 0 because DOS programs rely on getting the lowest free handle: after
  // closing handle 1, the next open gets 1 and so redirects standard output.
  for (uint16_t h = 0; h < count; ++h) {
    if (memory_.Read8(SlotOf(h)) != kUnusedHandle) continue;
    memory_.Write8(SlotOf(h), entry);
    return {DosError::None, h};
  }
  return DosResult<uint16_t>::Fail(DosError::TooManyOpenFiles);
}

// Only the table slot is cleared; the system file entry it named is not touched here. A handle
// past the count is ignored.
void HandleTable::Free(uint16_t handle) {
  if (handle < Count()) memory_.Write8(SlotOf(handle), kUnusedHandle);
}

uint16_t HandleTable::Count() const {
  return memory_.Read16(Linear(psp_, Psp::HandleCount));
}

void HandleTable::Set(uint16_t handle, uint8_t entry) {
  if (handle < Count()) memory_.Write8(SlotOf(handle), entry);
}

}  // namespace pc
