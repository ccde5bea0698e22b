/*
 * Starts child programs through int 21h AX=4B00h and checks what the caller sees afterwards:
 * return code, redirected output, environment and free memory. Exec puts the tail and the
 * parameter block into the scratch segment, and the name goes to offset 0 of the same segment.
 * Standard handles have to be redirected before Exec, since the child works with the caller's
 * handles. Later tests cover the critical error handler at int 24h, the translation of a DOS
 * prompt and the break handler at int 23h.
 */
#include "pc/dos_exec.h"

#include <sys/stat.h>

#include "pc/abi/dos.h"
#include "pc/dos_fixture.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "support/scribbler.h"

namespace {

class DosExecTest : public DosTest {
 protected:
  // The tail has 0x100 bytes before kBlock, so count byte, text and CR fit up to 254 characters.
  static constexpr uint16_t kTail = 0x0400;
  static constexpr uint16_t kBlock = 0x0500;
  static constexpr uint16_t kEnv = 0x8000;  // an environment block of the test's own

  // The file is empty because its name is what counts here: the commands given after /C are run by
  // the host's shell.
  void SetUp() override {
    DosTest::SetUp();
    MakeFile("COMMAND.COM", "");
  }
  // The host needs both the #! line and the execute permission to start the file, and a stream
  // creates files without that permission.
  void MakeScript(const std::string& name, const std::string& body) {
    MakeFile(name, "#!/bin/sh\n" + body);
    ::chmod((root + "/" + name).c_str(), 0755);
  }
  // AX=4B00h with the tail and an environment segment; the error or 0.
  uint16_t Exec(const std::string& program, const std::string& tail, uint16_t env = 0) {
    // The count leaves out the closing CR: " x" is stored as 02 20 78 0D.
    PutBytes(std::string(1, static_cast<char>(tail.size())) + tail + "\r", kTail);
    pc::PokeW(kScratch, kBlock + pc::ExecBlock::Environment, env);
    pc::PokeW(kScratch, kBlock + pc::ExecBlock::CommandTail, kTail);
    pc::PokeW(kScratch, kBlock + pc::ExecBlock::CommandTail + 2, kScratch);
    pc::Regs r;
    r.SetAl(pc::DosSub::ExecLoadAndRun);
    r.es = kScratch;
    r.bx = kBlock;
    r = Int21Name(pc::DosFn::Exec, program, r);
    return r.Carry() ? r.ax : 0;
  }
  // AX is returned whole, so a test checks the exit code in AL and the way the program ended in AH
  // together.
  uint16_t ReturnCode() { return Int21(pc::DosFn::ReturnCode).ax; }
  // Points standard handle h at a new file, as a shell's redirection does.
  void Redirect(uint16_t h, const std::string& name, bool input = false) {
    // The file stays open through h after its first handle is closed. A failing ASSERT leaves this
    // helper, not the test that called it.
    const auto file = input ? Dos().OpenFile(name, pc::OpenMode::Read) : Dos().CreateFile(name, 0);
    ASSERT_TRUE(file.Ok());
    ASSERT_EQ(Dos().ForceDuplicateHandle(file.value, h), 0);
    Dos().CloseFile(file.value);
  }
  // Adds no terminator: the caller supplies a NUL after each string and one more to end the block.
  void PutEnvironment(const std::string& block) {
    for (size_t i = 0; i < block.size(); ++i)
      pc::Poke(kEnv, static_cast<uint16_t>(i), static_cast<uint8_t>(block[i]));
  }
  uint16_t Largest() {
    pc::Regs r;
    // 0xFFFF paragraphs is more than there is, so the call fails and allocates nothing, and BX
    // comes back with the size of the largest free block.
    r.bx = 0xFFFF;
    return Int21(pc::DosFn::Allocate, r).bx;
  }
};

TEST_F(DosExecTest, TheInterpreterRunsACommandWithTheHandlesAndGivesItsCode) {
  MakeFile("IN.TXT", "line one\n");
  Redirect(0, "IN.TXT", true);
  Redirect(1, "OUT.TXT");
  ASSERT_EQ(Exec("\\COMMAND.COM", " /E:1024 /C read x; echo \"got $x\"; echo err >&2; exit 3"), 0);
  EXPECT_EQ(ReturnCode(), 0x0003);
  EXPECT_EQ(ReturnCode(), 0);  // answered once
  EXPECT_EQ(HostText("OUT.TXT"), "got line one\n");
  // The output went on at DOS's file pointer, and the pointer moved on.
  const uint8_t more[] = {'!', '\n'};
  Dos().WriteFile(1, more, 2);
  EXPECT_EQ(HostText("OUT.TXT"), "got line one\n!\n");
  EXPECT_EQ(Largest(), 0xA000 - (Dos().PspSegment() + 0x1010) - 1);  // all given back
}

TEST_F(DosExecTest, AHostProgramGetsItsArgumentsAndTheAppendedFile) {
  MakeScript("SHOW.COM", "for a in \"$@\"; do echo \"[$a]\"; done; exit 7\n");
  MakeFile("LOG.TXT", "old\n");
  const auto log = Dos().OpenFile("LOG.TXT", pc::OpenMode::ReadWrite);
  // Handle 1 becomes a duplicate sharing this file pointer, so the output lands after "old"; at
  // position 0 it would overwrite it.
  Dos().SeekFile(log.value, pc::SeekFrom::End, 0);
  Dos().ForceDuplicateHandle(log.value, 1);
  ASSERT_EQ(Exec("D:\\SHOW.COM", " one  \"two words\" 'three'"), 0);
  EXPECT_EQ(ReturnCode(), 0x0007);
  // Double quotes join words and are removed, while single quotes are ordinary characters of the
  // argument.
  EXPECT_EQ(HostText("LOG.TXT"), "old\n[one]\n[two words]\n['three']\n");
}

TEST_F(DosExecTest, ABatchFileNamedByItsDosPathRunsThroughTheInterpreter) {
  MakeFile("JOBS/NIGHTLY.BAT", "echo batch \"$1\"\nexit 2\n");
  Redirect(1, "OUT.TXT");
  // The batch file has no #! line and no execute permission; it runs because the interpreter reads
  // it. Started directly, such a file gives BadFormat, as the next test shows.
  ASSERT_EQ(Exec("COMMAND.COM", " /c D:\\JOBS\\NIGHTLY.BAT tonight"), 0);
  EXPECT_EQ(ReturnCode(), 0x0002);
  EXPECT_EQ(HostText("OUT.TXT"), "batch tonight\n");
}

TEST_F(DosExecTest, ProgramsThatCannotStartGetDosErrors) {
  MakeFile("DOSPROG.EXE", "MZ");  // not a host program
  MakeFile("BATCH.BAT", "echo x\n");
  MakeFile("DIR/x", "");
  struct Case {
    const char* program;
    uint16_t error;
  } cases[] = {
      {"MISSING.COM", pc::DosError::FileNotFound}, {"NODIR\\X.COM", pc::DosError::PathNotFound},
      {"DOSPROG.EXE", pc::DosError::BadFormat},    {"BATCH.BAT", pc::DosError::BadFormat},
      {"DIR", pc::DosError::AccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ(Exec(c.program, ""), c.error) << c.program;
  // No room for the program: error 8, and nothing left allocated.
  pc::Regs r;
  // Leaves 0x800 paragraphs (32 KB) at most, and the MCB of the remaining block takes one of them.
  r.bx = static_cast<uint16_t>(Largest() - 0x800);
  ASSERT_FALSE(Int21(pc::DosFn::Allocate, r).Carry());
  const uint16_t before = Largest();
  EXPECT_EQ(Exec("COMMAND.COM", " /C true"), pc::DosError::InsufficientMemory);
  EXPECT_EQ(Largest(), before);
}

TEST_F(DosExecTest, TheEnvironmentGivenIsTheHostProgramsWithThePromptShown) {
  config.environment = {{"KEPT", "door"},
                        {"LONGONE", std::string(300, 'y')},
                        {"GONE", "x"},
                        {"TMP", root},
                        {"PATH", "/usr/bin:/bin"}};
  Boot(config);
  MakeFile("COMMAND.COM", "");
  // The door's own block without GONE, with KEPT changed and a PROMPT; TMP
  // as DOS made it, PATH as the door changed it.
  const std::string tmp = "TMP=" + Dos().Paths().DosFormOf(root);
  // The NULs are joined on as separate strings because a literal converted to std::string stops at
  // its first NUL. The two at the end close the last string and the block.
  PutEnvironment("KEPT=changed" + std::string(1, '\0') + "PROMPT=$p$g$_go" + std::string(1, '\0') +
                 tmp + std::string(1, '\0') + "PATH=C:\\BIN;D:\\NONE" + std::string(2, '\0'));
  Redirect(1, "OUT.TXT");
  ASSERT_EQ(
      Exec("COMMAND.COM", " /C echo \"$KEPT ${#LONGONE} [${GONE-unset}] $TMP $PATH $PS1\"", kEnv),
      0);
  // LONGONE is not in the block either, yet it arrives whole, while GONE counts as removed. In
  // PATH, C:\BIN becomes /bin and D:\NONE, which does not exist, is dropped. The shell does not
  // expand $PWD again inside the value of PS1.
  EXPECT_EQ(HostText("OUT.TXT"), "changed 300 [unset] " + root + " /bin $PWD>\ngo\n");
}

TEST_F(DosExecTest, WithoutATerminalTheProgramReadsNothing) {
  Redirect(1, "OUT.TXT");
  // Handle 0 is not redirected, so cat has to meet the end of its input at once; waiting for keys
  // would hang the test.
  ASSERT_EQ(Exec("COMMAND.COM", " /C cat; echo \"ended $?\""), 0);
  EXPECT_EQ(ReturnCode(), 0);
  EXPECT_EQ(HostText("OUT.TXT"), "ended 0\n");
}

TEST_F(DosExecTest, ALoadedProgramOwnsTheFreeMemoryAndGivesItBack) {
  const uint16_t free = Largest();
  MakeFile("SCRIBBLE.COM", "");
  const ScribbleReport& report = RegisterScribbler();
  // This lies 0x200 bytes above the parent's PSP, inside the parent's own block, which the child
  // must leave as it is.
  const uint16_t kept = Dos().PspSegment() + 0x20;
  pc::Poke(kept, 0, 0x5A);
  ASSERT_EQ(Exec("SCRIBBLE.COM", " x"), 0);
  EXPECT_EQ(ReturnCode(), 0);
  EXPECT_EQ(report.parent, Dos().PspSegment());
  EXPECT_GT(report.psp, Dos().PspSegment());
  // All that was free: its environment copy and its block (less the MCB
  // between them and its PSP).
  EXPECT_EQ(report.paragraphs, free - 1u - 0x10u);
  EXPECT_EQ(pc::Peek(kept, 0), 0x5A);
  // Segment 0x9FFF, offset 15 is linear 0x9FFFF, the last byte below 0xA000:0, so the child's
  // block reached the top.
  EXPECT_EQ(pc::Peek(0xA000 - 1, 15), 0xE5);
  EXPECT_EQ(Largest(), free);
}

TEST_F(DosExecTest, CriticalErrorsAskTheInstalledHandler) {
  const std::string missing = root + "/floppy";
  config.drives['A'] = missing;
  Boot(config);
  struct Seen {
    int calls = 0;
    pc::Regs regs;
  };
  static Seen seen;
  static uint8_t answer;
  seen = Seen();
  const pc::FarPtr handler = pc::TheMachine().Ints().RegisterNative([&missing](pc::Regs& r) {
    seen.regs = r;
    // The directory appears during the second call: the first Retry fails again and asks once
    // more, the second succeeds, which makes the two calls expected below.
    if (++seen.calls == 2 && answer == pc::CriticalAction::Retry) ::mkdir(missing.c_str(), 0755);
    r.SetAl(answer);
  });
  pc::SetIntVec(0x24, handler);
  // Retry has to stay last: it creates the missing directory, and after that the other answers
  // would meet no error.
  struct Case {
    uint8_t answer;
    int calls;
    bool carry;
    uint16_t ax;
  } cases[] = {
      {pc::CriticalAction::Fail, 1, true, pc::DosError::FailOnCritical},
      {pc::CriticalAction::Ignore, 1, true, pc::DosError::PathNotFound},  // the call went on
      {pc::CriticalAction::Retry, 2, false, 0},                           // the disk was put in
  };
  for (const Case& c : cases) {
    answer = c.answer;
    seen = Seen();
    const pc::Regs r = Int21Name(pc::DosFn::Create, "A:\\X.TXT");
    EXPECT_EQ(seen.calls, c.calls) << int(c.answer);
    EXPECT_EQ(r.Carry(), c.carry) << int(c.answer);
    if (c.carry) {
      EXPECT_EQ(r.ax, c.ax) << int(c.answer);
    }
  }
  // DOS's registers: a disk error while writing, in the directory area,
  // Fail, Retry and Ignore allowed; drive A:, "drive not ready".
  EXPECT_EQ(seen.regs.Ah(), 0x3D);
  EXPECT_EQ(seen.regs.Al(), 0);
  // The error code is in the low byte of DI; the high byte is masked off as it carries no meaning.
  EXPECT_EQ(seen.regs.di & 0xFF, 2);
  EXPECT_EQ(pc::PeekW(seen.regs.bp, seen.regs.si + 4), 0x0800);  // a block device's header
}

TEST_F(DosExecTest, HostPromptShowsWhatAShellCan) {
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"$p$g", "$PWD>"},
      {"$P$G", "$PWD>"},
      {"Type EXIT to return$_$p$g", "Type EXIT to return\n$PWD>"},
      {"$l$b$q$$", "<|=$"},
      {"$t $d $v$n>", "  >"},
      {"$e[1m", "\x1B[1m"},
      {"end$", "end"},
  };
  // Codes without a host counterpart vanish but the text around them stays, so "$t $d $v$n>" keeps
  // its two blanks. A single "$" at the end is dropped.
  for (const Case& c : cases) EXPECT_EQ(pc::HostPrompt(c.dos), c.host) << c.dos;
}

}  // namespace

namespace {

class DosBreakTest : public DosTest {};

TEST_F(DosBreakTest, ControlCInALineAsksTheBreakHandler) {
  auto type = [](std::string_view keys) {
    // The whole line is queued before the read, because nothing can type while ReadFile runs.
    for (char k : keys) pc::TheMachine().Kbd().Push(static_cast<uint8_t>(k), 0);
  };
  uint8_t line[16];
  testing::internal::CaptureStdout();
  // A handler that returns with the carry clear: the line starts afresh.
  static int calls = 0;
  calls = 0;
  pc::SetIntVec(0x23, pc::TheMachine().Ints().RegisterNative([](pc::Regs& r) {
    ++calls;
    r.SetCarry(false);
  }));
  type("ab\x03xy\r");
  // "ab" was thrown away at the Ctrl-C, and the CR comes back as CR LF: two letters and two bytes
  // make 4.
  EXPECT_EQ(Dos().ReadFile(0, line, sizeof line).value, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(line), 4), "xy\r\n");
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(Dos().Terminated());
  // DOS's own handler ends the program.
  Boot(config);
  type("a\x03");
  EXPECT_EQ(Dos().ReadFile(0, line, sizeof line).value, 0);
  EXPECT_TRUE(Dos().Terminated());
  testing::internal::GetCapturedStdout();
}

}  // namespace
