// A door with state in every kind of memory a swap must keep: heap blocks,
// the environment table, a further DOS block of its own; a snapshot of the
// door's blocks to compare after a run; and SCRIBBLE.COM, a program that
// writes a pattern over every paragraph the door gave up while it runs.
#pragma once
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pc/abi/dos.h"
#include "pc/abi/ems.h"
#include "pc/abi/vectors.h"
#include "pc/abi/xms.h"
#include "pc/dos.h"
#include "pc/dos_psp.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "rtl/dataseg.h"
#include "rtl/heap.h"
#include "shell/envtable.h"
#include "shell/resident.h"
#include "shell/runprogram.h"
#include "shell_fixture.h"
#include "support/scribbler.h"

struct DoorBlock {
  uint16_t mcb = 0;
  std::vector<uint8_t> bytes;  // the MCB and the block's paragraphs
  friend bool operator==(const DoorBlock&, const DoorBlock&) = default;
};

// What the program saw of the door while it ran.
struct Seen {
  bool ran = false;
  uint16_t doorEnvironment = 0xFFFF;  // the door's PSP:002C
  uint16_t doorBlockSize = 0;         // paragraphs the door kept
  std::string environment;            // the program's environment block
  uint16_t environmentSegment = 0;    // where it lies
  std::string keptEnvironment;        // as many bytes from the door's PSP:0580
  std::string commandTail;
  uint32_t scribbled = 0;    // paragraphs written over
  std::string store;         // what the store held
  std::string swapName;      // its DOS name, from the resident area
  unsigned swapPerms = 0;    // the host file's permission bits
  std::vector<uint8_t> psp;  // the door's PSP:0000 to 057F
  pc::FarPtr divideVector;
};

class SwapTest : public ShellTest {
 protected:
  static constexpr uint8_t kPattern = 0xE5;
  static constexpr uint8_t kExitCode = 7;
  // In the program block's bytes: its MCB, the PSP, then the data segment,
  // whose first bytes (the transfer buffer, scratch for every DOS call)
  // lie in the resident area up to PSP:0580.
  static constexpr size_t kPsp = 16;
  static constexpr size_t kDataSegment = 16 + 0x100;
  static constexpr size_t kResidentEnd = 16 + 0x580;
  // In the door's PSP: the swap control data's fields.
  static constexpr uint16_t kKeepAt = 0x0299, kPageFrameAt = 0x029B, kHandleAt = 0x029D,
                            kMethodAt = 0x02A1;

  void SetUp() override {
    configure = [this](pc::MachineConfig& c) {
      c.emsKb = emsKb;
      c.xmsKb = xmsKb;
      c.dosMajor = dosMajor;
      c.dosMinor = dosMinor;
    };
    MakeDir("TMP");
    dir.Put("SCRIBBLE.COM", "");
    Restart();
  }

  // Boots again with the stores and DOS version the test chose.
  void Restart() {
    Reboot({{"COMSPEC", "D:\\COMMAND.COM"}, {"TMP", "D:\\TMP"}});
    RegisterScribbler();
    WatchTheHandOver();
  }

  uint16_t Psp() const { return rtl::System().prefixSeg; }
  pc::Memory& Mem() const { return pc::TheMachine().Mem(); }
  pc::Dos& Dos() const { return pc::TheMachine().DosServices(); }

  // Fills the heap, the environment table and a DOS block of the door's.
  void GiveTheDoorState() {
    for (uint16_t size : {5000, 3000, 700}) {
      auto* block = static_cast<uint8_t*>(rtl::GetMem(size));
      ASSERT_NE(block, nullptr);
      for (uint16_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(i * 7 + size);
    }
    shell::PutEnv("PROMPT=$p$g");
    pc::Regs r;
    r.bx = 0x40;
    r = shell::DosCall(pc::DosFn::Allocate, r);
    ASSERT_FALSE(r.Carry());
    extraBlock = r.ax;
    for (uint16_t i = 0; i < 0x400; ++i)
      Mem().Write8(pc::FarPtr{i, extraBlock}.Linear(), static_cast<uint8_t>(i ^ 0x5A));
  }

  std::vector<DoorBlock> DoorBlocks() const {
    std::vector<DoorBlock> blocks;
    for (uint32_t mcb = pc::kFirstMcbSegment; mcb < pc::kMemoryTopSegment;) {
      const auto m = static_cast<uint16_t>(mcb);
      const uint16_t size = Mem().Read16(pc::FarPtr{pc::Mcb::Paragraphs, m}.Linear());
      if (Mem().Read16(pc::FarPtr{pc::Mcb::Owner, m}.Linear()) == Psp()) {
        DoorBlock b{m, {}};
        const uint32_t at = pc::FarPtr{0, m}.Linear();
        for (uint32_t i = 0; i < (size + 1u) * 16; ++i) b.bytes.push_back(Mem().Read8(at + i));
        blocks.push_back(std::move(b));
      }
      if (Mem().Read8(pc::FarPtr{0, m}.Linear()) == pc::Mcb::Last) break;
      mcb += size + 1u;
    }
    return blocks;
  }

  // The door's blocks are where they were, each byte as it was (but for the
  // PSP with the resident area, which the loader holds at the hand-over:
  // ExpectSamePsp compares them with the door's before the run).
  void ExpectSameBlocks(std::vector<DoorBlock> after, std::vector<DoorBlock> before) const {
    ASSERT_EQ(after.size(), before.size());
    for (size_t b = 0; b < before.size(); ++b) {
      if (before[b].mcb + 1 == Psp()) {
        std::fill(before[b].bytes.begin() + kPsp, before[b].bytes.begin() + kResidentEnd, 0);
        std::fill(after[b].bytes.begin() + kPsp, after[b].bytes.begin() + kResidentEnd, 0);
      }
      EXPECT_EQ(after[b].mcb, before[b].mcb);
      ASSERT_EQ(after[b].bytes.size(), before[b].bytes.size()) << "block " << b;
      const auto diff =
          std::mismatch(before[b].bytes.begin(), before[b].bytes.end(), after[b].bytes.begin());
      EXPECT_TRUE(diff.first == before[b].bytes.end())
          << "block at MCB " << std::hex << before[b].mcb << " differs at byte "
          << (diff.first - before[b].bytes.begin());
    }
  }

  // Nothing changed by a run that failed before the hand-over, but the
  // scratch of DOS calls (the transfer buffer and the path area) and what
  // the free heap holds; the heap has all its blocks back.
  void ExpectUnchanged(std::vector<DoorBlock> before, uint32_t heapFree) const {
    EXPECT_EQ(rtl::MemAvail(), heapFree);
    std::vector<DoorBlock> after = DoorBlocks();
    for (auto* blocks : {&before, &after}) {
      for (DoorBlock& b : *blocks) {
        if (b.mcb + 1 != Psp()) continue;
        std::fill_n(b.bytes.begin() + kDataSegment, rtl::DataArea::Heap, 0);
        for (const rtl::FreeBlock& f : rtl::Heap().freeList) {
          std::fill_n(b.bytes.begin() + kDataSegment + f.offset, f.size, 0);
        }
      }
    }
    ExpectSamePsp(after, before);
    ExpectSameBlocks(after, before);
  }

  // The PSP as it was before the run; the resident area above it holds the
  // transfer buffer, whose scratch is not kept.
  void ExpectSamePsp(const std::vector<DoorBlock>& after,
                     const std::vector<DoorBlock>& before) const {
    for (size_t b = 0; b < before.size(); ++b) {
      if (before[b].mcb + 1 != Psp()) continue;
      const auto diff =
          std::mismatch(before[b].bytes.begin() + kPsp, before[b].bytes.begin() + kDataSegment,
                        after[b].bytes.begin() + kPsp);
      EXPECT_TRUE(diff.first == before[b].bytes.begin() + kDataSegment)
          << "the PSP differs at " << std::hex << (diff.first - before[b].bytes.begin() - kPsp);
    }
  }

  // While the program runs the door keeps 58h paragraphs and the program's
  // environment after them, to the paragraph that ends it; the program's own
  // copy comes next.
  void ExpectTheEnvironmentKept() const {
    EXPECT_EQ(seen.keptEnvironment, seen.environment);
    const size_t keptForEnvironment = (seen.doorBlockSize - 0x58u) * 16u;
    EXPECT_GE(keptForEnvironment, seen.environment.size());
    EXPECT_LT(keptForEnvironment, seen.environment.size() + 16);
    EXPECT_EQ(seen.environmentSegment, Psp() + seen.doorBlockSize + 1);
  }

  // The bytes the store must hold, in their order.
  std::string ExpectedStore(const std::vector<DoorBlock>& blocks, uint16_t keepMcb) const {
    std::string store;
    const uint16_t programMcb = static_cast<uint16_t>(Psp() - 1);
    std::vector<const DoorBlock*> further;
    for (const DoorBlock& b : blocks) {
      if (b.mcb == programMcb) {
        store.append(b.bytes.begin() + 16 + 0x580, b.bytes.end());
      } else if (b.mcb != keepMcb) {
        further.push_back(&b);
      }
    }
    for (size_t i = 0; i < further.size(); ++i) {
      const uint16_t size = static_cast<uint16_t>(further[i]->bytes.size() / 16 - 1);
      const uint16_t words[5] = {further[i]->mcb, size, 0, static_cast<uint16_t>(size + 1),
                                 static_cast<uint16_t>(further.size() - 1 - i)};
      for (uint16_t w : words) {
        store += static_cast<char>(w & 0xFF);
        store += static_cast<char>(w >> 8);
      }
      store += std::string(6, '\0');
      store.append(further[i]->bytes.begin(), further[i]->bytes.end());
    }
    return store;
  }

  std::string HostName(const std::string& dosName) const {
    std::string host = dir.Path();
    for (char c : dosName.substr(2)) host += c == '\\' ? '/' : c;
    return host;
  }

  // The door's memory as the swap finds it: at the last version call
  // before the program runs, SwapExec's first step.
  void WatchTheHandOver() {
    pc::Interrupts& ints = pc::TheMachine().Ints();
    const pc::FarPtr dos = pc::GetIntVec(pc::kDosInt);
    pc::SetIntVec(pc::kDosInt, ints.RegisterNative([this, dos, &ints](pc::Regs& r) {
      if (r.Ah() == pc::DosFn::Version && !seen.ran) atHandOver = DoorBlocks();
      ints.Call(dos, r);
    }));
  }

  // The store in expanded or extended memory, read as the loader would,
  // through the driver, into the program's own memory.
  std::string ReadMemoryStore(uint8_t method, size_t bytes, const pc::ExecContext& ctx) const {
    std::string store;
    const uint16_t handle = Mem().Read16(pc::FarPtr{kHandleAt, Psp()}.Linear());
    if (method == shell::Method::Ems) {
      const uint16_t frame = Mem().Read16(pc::FarPtr{kPageFrameAt, Psp()}.Linear());
      for (size_t at = 0; at < bytes; at += pc::kEmsPageBytes) {
        pc::Regs r;
        r.SetAh(pc::EmsFn::MapPage);
        r.SetAl(0);  // physical page 0
        r.bx = static_cast<uint16_t>(at / pc::kEmsPageBytes);
        r.dx = handle;
        pc::Intr(pc::kEmsInt, r);
        EXPECT_EQ(r.Ah(), pc::EmsStatus::Ok);
        for (size_t i = 0; i < std::min<size_t>(pc::kEmsPageBytes, bytes - at); ++i) {
          store +=
              static_cast<char>(Mem().Read8(pc::FarPtr{static_cast<uint16_t>(i), frame}.Linear()));
        }
      }
      return store;
    }
    const pc::FarPtr entry{Mem().Read16(pc::FarPtr{shell::Resident::Control, Psp()}.Linear()),
                           Mem().Read16(pc::FarPtr{shell::Resident::Control + 2, Psp()}.Linear())};
    const auto buffer = static_cast<uint16_t>(ctx.psp + 0x10);
    for (size_t at = 0; at < bytes; at += 0x8000) {
      const auto length = static_cast<uint32_t>(std::min<size_t>(0x8000, bytes - at));
      const uint32_t move = pc::FarPtr{0x80, ctx.psp}.Linear();
      Mem().Write32(move + pc::XmsMove::Length, length);
      Mem().Write16(move + pc::XmsMove::SourceHandle, handle);
      Mem().Write32(move + pc::XmsMove::SourceOffset, static_cast<uint32_t>(at));
      Mem().Write16(move + pc::XmsMove::DestHandle, 0);  // conventional memory
      Mem().Write32(move + pc::XmsMove::DestOffset, static_cast<uint32_t>(buffer) << 16);
      pc::Regs r;
      r.SetAh(pc::XmsFn::Move);
      r.ds = ctx.psp;
      r.si = 0x80;
      pc::TheMachine().Ints().Call(entry, r);
      EXPECT_EQ(r.ax, pc::kXmsSuccess);
      for (uint32_t i = 0; i < length; ++i)
        store += static_cast<char>(Mem().Read8(pc::FarPtr{0, buffer}.Linear() + i));
    }
    return store;
  }

  void RegisterScribbler() {
    Dos().RegisterProgram("SCRIBBLE.COM", [this](const pc::ExecContext& ctx) {
      seen.ran = true;
      seen.doorEnvironment = Mem().Read16(pc::FarPtr{pc::Psp::EnvironmentSegment, Psp()}.Linear());
      seen.doorBlockSize =
          Mem().Read16(pc::FarPtr{pc::Mcb::Paragraphs, static_cast<uint16_t>(Psp() - 1)}.Linear());
      seen.commandTail = ctx.commandTail;
      seen.environmentSegment = ctx.environment;
      for (uint16_t i = 0; i < 0x580; ++i)
        seen.psp.push_back(Mem().Read8(pc::FarPtr{i, Psp()}.Linear()));
      seen.divideVector = pc::GetIntVec(0);
      for (uint32_t i = 0; i < 0x8000; ++i) {
        const char c = static_cast<char>(Mem().Read8(pc::FarPtr{0, ctx.environment}.Linear() + i));
        seen.environment += c;
        if (c == 0 && seen.environment.size() > 1 &&
            seen.environment[seen.environment.size() - 2] == 0)
          break;
      }
      for (size_t i = 0; i < seen.environment.size(); ++i) {
        seen.keptEnvironment += static_cast<char>(
            Mem().Read8(pc::FarPtr{static_cast<uint16_t>(0x580 + i), Psp()}.Linear()));
      }
      for (uint16_t i = 0; i < shell::kSwapNameBytes; ++i) {
        const char c = static_cast<char>(
            Mem().Read8(pc::FarPtr{static_cast<uint16_t>(shell::kSwapNameAt + i), Psp()}.Linear()));
        if (!c) break;
        seen.swapName += c;
      }
      if (!seen.swapName.empty()) {
        std::ifstream in(HostName(seen.swapName), std::ios::binary);
        seen.store.assign(std::istreambuf_iterator<char>(in), {});
        struct stat st {};
        if (::stat(HostName(seen.swapName).c_str(), &st) == 0) seen.swapPerms = st.st_mode & 07777;
        if (meddle) meddle(HostName(seen.swapName));
      }
      const uint8_t method = Mem().Read8(pc::FarPtr{kMethodAt, Psp()}.Linear());
      if (method == shell::Method::Ems || method == shell::Method::Xms) {
        const uint16_t keep = Mem().Read16(pc::FarPtr{kKeepAt, Psp()}.Linear());
        seen.store = ReadMemoryStore(method, ExpectedStore(atHandOver, keep).size(), ctx);
      }
      seen.scribbled = Scribble(ctx, kPattern).paragraphs;
      return kExitCode;
    });
  }

  // Done to the swap file from outside while the program runs.
  std::function<void(const std::string& hostName)> meddle;
  uint32_t emsKb = 0, xmsKb = 0;
  uint8_t dosMajor = 6, dosMinor = 22;
  uint16_t extraBlock = 0;
  Seen seen;
  std::vector<DoorBlock> atHandOver;
};
