// What the program is given: its command line, its redirected standard
// handles, the interpreter for batch files; and how its end comes back.
#include <filesystem>

#include "pc/abi/vectors.h"
#include "rtl/system.h"
#include "swap_fixture.h"

namespace {

using shell::RunProgram;

class ExecTest : public SwapTest {
 protected:
  void SetUp() override {
    SwapTest::SetUp();
    dir.Put("COMMAND.COM", "");
    dir.Put("COPYIO.COM", "");
    dir.Put("RUN.BAT", "");
    Restart();
    Dos().RegisterProgram("COMMAND.COM", [this](const pc::ExecContext& ctx) {
      interpreterTail = ctx.commandTail;
      return 3;
    });
    // Copies its standard input to its standard output, then "err" to its
    // standard error.
    Dos().RegisterProgram("COPYIO.COM", [](const pc::ExecContext& ctx) {
      pc::Regs r;
      r.SetAh(pc::DosFn::Read);
      r.bx = 0;
      r.cx = 100;
      r.ds = ctx.psp;
      r.dx = 0x80;
      pc::Intr(pc::kDosInt, r);
      const uint16_t got = r.Carry() ? 0 : r.ax;
      r = pc::Regs();
      r.SetAh(pc::DosFn::Write);
      r.bx = 1;
      r.cx = got;
      r.ds = ctx.psp;
      r.dx = 0x80;
      pc::Intr(pc::kDosInt, r);
      pc::Poke(ctx.psp, 0x80, 'e');
      pc::Poke(ctx.psp, 0x81, 'r');
      pc::Poke(ctx.psp, 0x82, 'r');
      r.SetAh(pc::DosFn::Write);
      r.bx = 2;
      r.cx = 3;
      pc::Intr(pc::kDosInt, r);
      return 0;
    });
  }
  // Runs SCRIBBLE.COM swapped out, the door expecting to come back: it
  // cannot, so DOS ends it with 255 and none of its exit procedures runs.
  static void ExpectNoWayBack() {
    static bool exitProcedureRan;
    exitProcedureRan = false;
    const int code = rtl::RunProgram([] {
      rtl::System().exitProc = [] { exitProcedureRan = true; };
      RunProgram("D:\\SCRIBBLE.COM", "", shell::SwapMask::File, shell::kAllMemory, true);
      ADD_FAILURE() << "the door came back";
    });
    EXPECT_EQ(code, 255);
    EXPECT_FALSE(exitProcedureRan);
  }

  std::string interpreterTail = "(not run)";
};

TEST_F(ExecTest, RedirectionsCreateAppendAndRead) {
  dir.Put("IN.TXT", "from the file");
  dir.Put("OLD.TXT", "kept ");
  dir.Put("BIG.TXT", "this was here before");
  const auto handleTable = [this] {
    const std::vector<uint8_t> psp = DoorBlocks()[1].bytes;
    return std::vector<uint8_t>(psp.begin() + 16 + 0x18, psp.begin() + 16 + 0x2C);
  };
  const std::vector<uint8_t> handles = handleTable();
  EXPECT_EQ(RunProgram("COPYIO", "X <D:\\IN.TXT >D:\\BIG.TXT", kAnyStore, shell::kAllMemory, true),
            0);
  EXPECT_EQ(dir.Get("BIG.TXT"), "from the file");  // truncated
  EXPECT_EQ(RunProgram("COPYIO", "X <D:\\IN.TXT >>D:\\OLD.TXT", kAnyStore, shell::kAllMemory, true),
            0);
  EXPECT_EQ(dir.Get("OLD.TXT"), "kept from the file");
  EXPECT_EQ(RunProgram("COPYIO", "<D:\\IN.TXT >>D:\\NEW.TXT >&D:\\ERR.TXT", kAnyStore,
                       shell::kAllMemory, true),
            0);
  EXPECT_EQ(dir.Get("NEW.TXT"), "from the file");  // >> creates a missing file
  EXPECT_EQ(dir.Get("ERR.TXT"), "err");
  // The door's own handles are its own again.
  EXPECT_EQ(handleTable(), handles);
}

TEST_F(ExecTest, BatchFilesAndTheShellGoThroughTheInterpreter) {
  EXPECT_EQ(RunProgram("RUN", "A B", kAnyStore, shell::kAllMemory, true), 3);
  EXPECT_EQ(interpreterTail, "/c D:\\RUN.BAT A B");
  EXPECT_EQ(RunProgram("", "/C DIR >D:\\LIST.TXT", kAnyStore, shell::kAllMemory, true), 3);
  EXPECT_EQ(interpreterTail, "/C DIR ");
  EXPECT_TRUE(dir.Exists("LIST.TXT"));
  EXPECT_EQ(RunProgram("", "", kAnyStore, shell::kAllMemory, true), 3);
  EXPECT_EQ(interpreterTail, "");
}

TEST_F(ExecTest, TheInterpretersOwnArgumentsComeFirst) {
  Reboot({{"COMSPEC", "D:\\COMMAND.COM /E:1024"}, {"TMP", "D:\\TMP"}});
  Dos().RegisterProgram("COMMAND.COM", [this](const pc::ExecContext& ctx) {
    interpreterTail = ctx.commandTail;
    return 0;
  });
  EXPECT_EQ(RunProgram("D:\\RUN.BAT", "A", kAnyStore, shell::kAllMemory, true), 0);
  EXPECT_EQ(interpreterTail, "/E:1024 /c D:\\RUN.BAT A");
}

// Chain mode: the program replaces the door, which ends with its exit code
// and runs none of its exit procedures.
TEST_F(ExecTest, ChainModeEndsTheDoorWithTheProgramsCode) {
  static bool exitProcedureRan;
  exitProcedureRan = false;
  GiveTheDoorState();
  shell::PutEnv("NODE=1");  // so that the environment ends inside a paragraph
  const int code = rtl::RunProgram([] {
    rtl::System().exitProc = [] { exitProcedureRan = true; };
    RunProgram("D:\\SCRIBBLE.COM", "", 0, shell::kAllMemory, true);
    ADD_FAILURE() << "the door came back";
  });
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(code, kExitCode);
  EXPECT_FALSE(exitProcedureRan);
  ExpectTheEnvironmentKept();
}

// The store is gone when the loader wants the door back: it cannot return
// into a door whose memory it does not have, so DOS ends it with 255.
TEST_F(ExecTest, ALostStoreEndsTheDoorWith255) {
  GiveTheDoorState();
  Dos().RegisterProgram("SCRIBBLE.COM", [this](const pc::ExecContext&) {
    std::filesystem::remove_all(dir.Host("TMP"));
    std::filesystem::create_directory(dir.Host("TMP"));
    return 0;
  });
  ExpectNoWayBack();
}

// A link put at the swap file's name while the program runs leads the read
// back nowhere, even to a copy of the store: the door cannot come back.
TEST_F(ExecTest, ALinkAtTheSwapFilesNameLosesTheStore) {
  GiveTheDoorState();
  meddle = [](const std::string& swapFile) {
    std::filesystem::rename(swapFile, swapFile + ".MOVED");
    std::filesystem::create_symlink(swapFile + ".MOVED", swapFile);
  };
  ExpectNoWayBack();
}

}  // namespace
