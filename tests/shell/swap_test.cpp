#include <filesystem>

#include "pc/abi/ems.h"
#include "pc/abi/vectors.h"
#include "pc/abi/xms.h"
#include "pc/dos_errors.h"
#include "shell/splitpath.h"
#include "shell/swapmask.h"
#include "shell/swapstore.h"
#include "swap_fixture.h"

namespace {

using shell::RunProgram;
namespace RunResult = shell::RunResult;

std::vector<std::string> Listing(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

// The door's blocks come back byte for byte although the program wrote over
// everything the door gave up; the store holds them in their order.
TEST_F(SwapTest, ASwapFileRoundTripsTheDoorsMemory) {
  GiveTheDoorState();
  shell::PutEnv("NODE=1");  // so that the environment ends inside a paragraph
  const std::vector<DoorBlock> before = DoorBlocks();
  ASSERT_EQ(before.size(), 3u);  // environment, program block, the extra block

  const uint16_t result = RunProgram("D:\\SCRIBBLE.COM", "", kAnyStore, shell::kAllMemory, true);
  EXPECT_EQ(result, kExitCode);
  ASSERT_TRUE(seen.ran);
  EXPECT_GT(seen.scribbled, 0x8000u);
  EXPECT_EQ(seen.doorEnvironment, 0);  // the door's own environment was swapped out too
  EXPECT_EQ(seen.environment.substr(0, 12), std::string("COMSPEC=D:\\C"));
  EXPECT_NE(seen.environment.find(std::string("PROMPT=$p$g\0", 12)), std::string::npos);
  ExpectTheEnvironmentKept();
  EXPECT_EQ(seen.swapName.rfind("D:\\TMP\\", 0), 0u) << seen.swapName;
  EXPECT_EQ(seen.swapPerms, 0600u) << std::oct << seen.swapPerms;  // the door's user's alone
  ASSERT_EQ(atHandOver.size(), 3u);
  const std::string expected = ExpectedStore(atHandOver, 0);
  const auto diff =
      std::mismatch(expected.begin(), expected.end(), seen.store.begin(), seen.store.end());
  EXPECT_TRUE(diff.first == expected.end())
      << "the store differs at byte " << std::hex << (diff.first - expected.begin());

  const std::vector<DoorBlock> after = DoorBlocks();
  ExpectSameBlocks(after, atHandOver);
  ExpectSamePsp(after, before);
  EXPECT_TRUE(Listing(dir.Host("TMP")).empty());  // the swap file is gone
}

}  // namespace

namespace {

using shell::OldDosSwapName;

uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// What the loader works from, at the offsets of the resident area.
TEST_F(SwapTest, TheResidentAreaAsTheProgramRuns) {
  GiveTheDoorState();
  const uint16_t programSize = DoorBlocks()[1].bytes.size() / 16 - 1;
  EXPECT_EQ(
      RunProgram("D:\\SCRIBBLE.COM", "ONE TWO", shell::SwapMask::File, shell::kAllMemory, true),
      kExitCode);
  const std::vector<uint8_t>& p = seen.psp;
  ASSERT_EQ(p.size(), 0x580u);
  EXPECT_EQ(Word(p, 0x5C), rtl::DataSegment());
  EXPECT_EQ(p[0x80], 0);  // the door's own command tail emptied
  EXPECT_EQ(p[0x81], 0x0D);
  EXPECT_EQ(Word(p, 0x82), Psp() + 0x58);  // the environment copy at PSP:0580
  EXPECT_EQ(Word(p, 0x84), 0x010E);
  EXPECT_EQ(Word(p, 0x86), Psp());
  EXPECT_EQ(Word(p, 0x88), 0x0060);
  EXPECT_EQ(Word(p, 0x8C), 0x0070);
  EXPECT_EQ(seen.divideVector, (pc::FarPtr{0x0405, Psp()}));
  EXPECT_EQ(p[0x405], 0xCF);  // IRET
  for (uint16_t h = 0; h < 3; ++h) EXPECT_EQ(Word(p, 0xB6 + 2 * h), 0xFFFF);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[0xBC])), "D:\\SCRIBBLE.COM");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[0x10E]), 9), "\x07ONE TWO\r");
  EXPECT_EQ(seen.commandTail, "ONE TWO");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[0x61]), 11), "ONE        ");  // parsed
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[0x71]), 11), "TWO        ");
  // The swap control data.
  EXPECT_EQ(Word(p, 0x295), Psp() - 1);
  EXPECT_EQ(Word(p, 0x297), pc::kFirstMcbSegment);  // the door's environment
  EXPECT_EQ(Word(p, 0x299), 0);                     // no block stays
  EXPECT_EQ(Word(p, 0x29F), 2);                     // further blocks
  EXPECT_EQ(p[0x2A1], 4);                           // a swap file
  // The program block's descriptor.
  EXPECT_EQ(Word(p, 0x2F3), Psp() - 1);
  EXPECT_EQ(Word(p, 0x2F5), programSize);
  EXPECT_EQ(Word(p, 0x2F7), 0x0590);
  EXPECT_EQ(Word(p, 0x2F9), programSize - 0x58);
  EXPECT_EQ(Word(p, 0x2FB), 2);
  EXPECT_EQ(Word(p, 0x317), 0x031A);
}

TEST_F(SwapTest, BeforeDos3TheSwapFileIsLintelSwpOrTheNextFreeName) {
  dir.Put("TMP/LINTEL.SWP", "");
  dosMajor = 2;
  dosMinor = 11;
  Restart();
  GiveTheDoorState();
  EXPECT_EQ(RunProgram("D:\\SCRIBBLE.COM", "", shell::SwapMask::File, shell::kAllMemory, true),
            kExitCode);
  EXPECT_EQ(seen.swapName, "D:\\TMP\\LINTEL.SWQ");
  EXPECT_TRUE(seen.store == ExpectedStore(atHandOver, 0));
  EXPECT_EQ(Listing(dir.Host("TMP")), std::vector<std::string>{"LINTEL.SWP"});
  ExpectSameBlocks(DoorBlocks(), atHandOver);
}

// A name taken after the old rule found it free is not taken over: the
// store fails and the file stays as it was.
TEST_F(SwapTest, BeforeDos3TheSwapFileIsMadeNewOrNotAtAll) {
  dosMajor = 2;
  dosMinor = 11;
  Restart();
  dir.Put("TMP/LINTEL.SWP", "someone's");
  EXPECT_EQ(shell::PrepareSwap(shell::SwapMask::File, rtl::PString("D:\\TMP\\LINTEL.SWP")),
            shell::PrepareAnswer::NoStore);
  std::ifstream in(dir.Host("TMP/LINTEL.SWP"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone's");
}

TEST_F(SwapTest, TheOldNameRuleStepsLeftPastZAndTheDot) {
  for (const char* ext :
       {"SWP", "SWQ", "SWR", "SWS", "SWT", "SWU", "SWV", "SWW", "SWX", "SWY", "SWZ"}) {
    dir.Put(std::string("TMP/LINTEL.") + ext, "");
  }
  EXPECT_EQ(OldDosSwapName("D:\\TMP\\"), "D:\\TMP\\LINTEL.SXZ");
  dir.Put("TMP/LINTEL.SXZ", "");
  EXPECT_EQ(OldDosSwapName("D:\\TMP\\"), "D:\\TMP\\LINTEL.SYZ");
  EXPECT_EQ(OldDosSwapName("D:\\"), "D:\\LINTEL.SWP");
}

// Without a block to swap the environment into, the program inherits the
// door's own, which stays in memory; needed memory that is free already
// runs the program beside the door.
TEST_F(SwapTest, InheritedEnvironmentStaysAndEnoughMemoryMeansNoSwap) {
  GiveTheDoorState();
  const std::vector<DoorBlock> before = DoorBlocks();
  EXPECT_EQ(RunProgram("D:\\SCRIBBLE.COM", "", shell::SwapMask::File, shell::kAllMemory, false),
            kExitCode);
  EXPECT_EQ(seen.doorEnvironment, pc::kFirstMcbSegment + 1);
  EXPECT_EQ(seen.doorBlockSize, 0x58);
  EXPECT_EQ(Word(seen.psp, 0x299), pc::kFirstMcbSegment);  // the block that stays
  EXPECT_TRUE(seen.store == ExpectedStore(atHandOver, pc::kFirstMcbSegment));
  ExpectSameBlocks(DoorBlocks(), atHandOver);

  seen = Seen();
  EXPECT_EQ(RunProgram("D:\\SCRIBBLE.COM", "", shell::SwapMask::File, 0x100, true), kExitCode);
  EXPECT_EQ(seen.doorBlockSize, before[1].bytes.size() / 16 - 1);
  EXPECT_EQ(seen.swapName, "");
  EXPECT_NE(seen.environment.find("PROMPT=$p$g"), std::string::npos);
}

struct FailureCase {
  const char* name;
  const char* program;
  const char* parameters;
  uint16_t mask;
  uint16_t result;
};

// A run that fails before the hand-over leaves the door's memory and
// handles as they were, and no swap file behind.
TEST_F(SwapTest, FailuresBeforeTheHandOverChangeNothing) {
  dir.Put("RUN.BAT", "");
  const FailureCase cases[] = {
      {"no such program", "D:\\NONE.EXE", "", kAnyStore, RunResult::NotFound},
      {"wildcards", "D:\\*.EXE", "", kAnyStore,
       RunResult::NotFound - shell::SplitError::InvalidName},
      {"no store allowed is there", "D:\\SCRIBBLE.COM", "", shell::SwapMask::Ems,
       RunResult::NoStore},
      {"redirection into a missing directory", "D:\\SCRIBBLE.COM", ">D:\\NOWHERE\\OUT.TXT",
       kAnyStore, RunResult::BadRedirection + pc::DosError::PathNotFound},
      {"input from a missing file", "D:\\SCRIBBLE.COM", "<D:\\NONE.TXT >D:\\OUT.TXT", kAnyStore,
       RunResult::BadRedirection + pc::DosError::FileNotFound},
      {"one handle twice", "D:\\SCRIBBLE.COM", ">A >B", kAnyStore, RunResult::BadRedirection},
      {"an interpreter is needed and there is none", "", "", kAnyStore, RunResult::NoInterpreter},
      {"a batch file without an interpreter", "D:\\RUN.BAT", "", kAnyStore,
       RunResult::NoInterpreter},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    GiveTheDoorState();
    const std::vector<DoorBlock> before = DoorBlocks();
    const uint32_t heapFree = rtl::MemAvail();
    EXPECT_EQ(RunProgram(c.program, c.parameters, c.mask, shell::kAllMemory, true), c.result);
    EXPECT_FALSE(seen.ran);
    ExpectUnchanged(before, heapFree);
    EXPECT_TRUE(Listing(dir.Host("TMP")).empty());
    EXPECT_FALSE(dir.Exists("OUT.TXT"));
  }
}

TEST_F(SwapTest, NoRoomForTheEnvironmentCopy) {
  GiveTheDoorState();
  while (rtl::GetMem(8)) {
  }
  const std::vector<DoorBlock> before = DoorBlocks();
  EXPECT_EQ(RunProgram("D:\\SCRIBBLE.COM", "", kAnyStore, shell::kAllMemory, true),
            RunResult::NoEnvironmentRoom);
  ExpectUnchanged(before, 0);
}

// DOS refuses to start the program after the door has been swapped out:
// the door comes back whole and the result carries DOS's error.
TEST_F(SwapTest, AProgramThatCannotStartIsReportedWithTheDoorBack) {
  dir.Put("NOTAPROG.EXE", "plain text");
  GiveTheDoorState();
  const std::vector<DoorBlock> before = DoorBlocks();
  EXPECT_EQ(RunProgram("D:\\NOTAPROG.EXE", "", kAnyStore, shell::kAllMemory, true),
            RunResult::ExecFailed + pc::DosError::BadFormat);
  ExpectSameBlocks(DoorBlocks(), atHandOver);
  ExpectSamePsp(DoorBlocks(), before);
  EXPECT_TRUE(Listing(dir.Host("TMP")).empty());
}

}  // namespace

namespace {

struct StoreCase {
  const char* name;
  uint32_t emsKb, xmsKb;
  uint16_t mask;
  uint8_t method;
};

class StoreTest : public SwapTest, public testing::WithParamInterface<StoreCase> {
 protected:
  // Free EMS pages and the largest free XMS block, to see the store given back.
  std::pair<uint16_t, uint16_t> FreeStores() const {
    pc::Regs ems;
    ems.SetAh(pc::EmsFn::PageCounts);
    pc::Intr(pc::kEmsInt, ems);
    pc::Regs xms;
    xms.ax = pc::XmsMultiplex::EntryPoint;
    pc::Intr(pc::kMultiplexInt, xms);
    pc::Regs query;
    query.SetAh(pc::XmsFn::QueryFree);
    if (xms.es || xms.bx) pc::TheMachine().Ints().Call(pc::FarPtr{xms.bx, xms.es}, query);
    return {ems.bx, query.ax};
  }
};

// Each store holds the door's memory in the same order, and gives it back
// byte for byte although the program wrote over all that was free.
TEST_P(StoreTest, TheStoreRoundTripsTheDoorsMemory) {
  const StoreCase& c = GetParam();
  emsKb = c.emsKb;
  xmsKb = c.xmsKb;
  Restart();
  GiveTheDoorState();
  const std::vector<DoorBlock> before = DoorBlocks();
  const auto freeBefore = FreeStores();
  EXPECT_EQ(RunProgram("D:\\SCRIBBLE.COM", "", c.mask, shell::kAllMemory, true), kExitCode);
  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(seen.psp[kMethodAt], c.method);
  EXPECT_GT(seen.scribbled, 0x8000u);
  ASSERT_EQ(atHandOver.size(), 3u);
  const std::string expected = ExpectedStore(atHandOver, 0);
  ASSERT_EQ(seen.store.size(), expected.size());
  const auto diff = std::mismatch(expected.begin(), expected.end(), seen.store.begin());
  EXPECT_TRUE(diff.first == expected.end())
      << "the store differs at byte " << std::hex << (diff.first - expected.begin());
  ExpectSameBlocks(DoorBlocks(), atHandOver);
  ExpectSamePsp(DoorBlocks(), before);
  EXPECT_EQ(FreeStores(), freeBefore);
  EXPECT_TRUE(Listing(dir.Host("TMP")).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, StoreTest,
    testing::Values(StoreCase{"Ems", 1024, 4096, kAnyStore, shell::Method::Ems},
                    StoreCase{"Xms", 0, 4096, kAnyStore, shell::Method::Xms},
                    StoreCase{"XmsFirst", 1024, 4096, kAnyStore | shell::SwapMask::XmsFirst,
                              shell::Method::Xms},
                    StoreCase{"EmsNotAllowed", 1024, 0, kAnyStore & ~shell::SwapMask::Ems,
                              shell::Method::File},
                    StoreCase{"File", 0, 0, kAnyStore, shell::Method::File}),
    [](const testing::TestParamInfo<StoreCase>& info) { return info.param.name; });

}  // namespace
