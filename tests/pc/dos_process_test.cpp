/*
 * Runs an emulated DOS machine and checks what a program finds around itself: its PSP, command
 * tail, environment, memory blocks, handle table and console, and the int 21h calls that report on
 * them. Tests that change config call Boot again, because the process is laid out at boot; the
 * others use the machine the fixture has already booted. Results are read back from emulated
 * memory relative to Psp(), from the screen, and from the host's standard output.
 */
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/dos_fixture.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {

class DosProcessTest : public DosTest {
 protected:
  uint16_t Psp() { return Dos().PspSegment(); }
  std::string PspBytes(uint16_t off, size_t count) { return GetBytes(count, Psp(), off); }
  // Reads whole cells, so positions never written show up as blanks and expected strings must be
  // padded to the full column count.
  std::string ScreenRow(int row, int columns) {
    std::string out;
    for (int c = 0; c < columns; ++c)
      out += static_cast<char>(pc::TheMachine().Vid().CharAt(row, c));
    return out;
  }
  // Scan codes are pushed as 0, so this suits only input that is read by character.
  void Type(std::string_view keys) {
    for (char k : keys) pc::TheMachine().Kbd().Push(static_cast<uint8_t>(k), 0);
  }
  // Read (3Fh) and write (40h) take the same registers: handle in BX, count in CX, buffer at
  // DS:DX. Both use the scratch buffer, so a read overwrites what an earlier PutBytes left there.
  pc::Regs Transfer(uint8_t ah, uint16_t handle, uint16_t count) {
    pc::Regs r;
    r.bx = handle;
    r.cx = count;
    r.ds = kScratch;
    r.dx = kBuffer;
    return Int21(ah, r);
  }
};

TEST_F(DosProcessTest, CommandTailIsLengthTextAndCarriageReturn) {
  // The byte at 80h counts the text without its carriage return: " -N:3 /L" is 8 characters, hence
  // 08. A tail of 200 is cut to 126 (7Eh), so that length byte, text and return fill exactly the
  // 128 bytes from 80h to FFh. The empty case needs an explicit size because its string starts
  // with a zero byte.
  struct Case {
    std::string tail;
    std::string expected;
  } cases[] = {
      {"", std::string("\0\r", 2)},
      {" -N:3 /L", "\x08 -N:3 /L\r"},
      {std::string(200, 'x'), "\x7E" + std::string(126, 'x') + "\r"},
  };
  for (const Case& c : cases) {
    config.commandTail = c.tail;
    Boot(config);
    EXPECT_EQ(PspBytes(0x80, c.expected.size()), c.expected) << c.tail.size();
  }
}

TEST_F(DosProcessTest, EnvironmentBlockHoldsVariablesThenTheProgramsPath) {
  MakeFile("Doors/Scrawl.Exe", "");
  config.environment = {
      {"PCEXPRESS", "C:\\PCE"}, {"PATH", "C:\\DOS;C:\\"}, {"COMSPEC", "C:\\COMMAND.COM"}};
  config.programPath = root + "/Doors/Scrawl.Exe";
  Boot(config);
  const uint16_t env = pc::PeekW(Psp(), 0x2C);
  EXPECT_EQ(env, Dos().EnvironmentSegment());
  // The variables come out sorted by name, not in the order configured. An extra zero ends the
  // list, then a word of 1 precedes the program's path, given as DOS sees it: the host root is
  // drive D: and names are in upper case. The size is spelled out because the literal contains
  // zeros.
  const std::string expected(
      "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\DOS;C:\\\0PCEXPRESS=C:\\PCE\0\0\x01\0"
      "D:\\DOORS\\SCRAWL.EXE\0",
      78);
  EXPECT_EQ(GetBytes(expected.size(), env, 0), expected);
  // Both blocks are the program's, in a chain of memory control blocks.
  EXPECT_EQ(pc::Peek(env - 1, 0), 'M');
  // A control block is the paragraph just below the memory it describes, with the owner's PSP at
  // offset 1 and the size in paragraphs at 3. Adding the size to the block's start must therefore
  // land on the next control block, here the one at Psp() - 1.
  EXPECT_EQ(pc::PeekW(env - 1, 1), Psp());
  EXPECT_EQ(env + pc::PeekW(env - 1, 3), Psp() - 1);
  EXPECT_EQ(pc::Peek(Psp() - 1, 0), 'M');
  EXPECT_EQ(pc::PeekW(Psp() - 1, 1), Psp());
  EXPECT_EQ(GetBytes(8, Psp() - 1, 8), std::string("SCRAWL\0\0", 8));
  // The program's block is its PSP and data segment; the rest is free.
  const uint16_t rest = Psp() + pc::PeekW(Psp() - 1, 3);
  // 10h paragraphs of PSP (256 bytes) plus 1000h paragraphs (64 KB) of data segment.
  EXPECT_EQ(rest, Psp() + 0x1010);
  EXPECT_EQ(pc::Peek(rest, 0), 'Z');
  // Owner 0 marks the block as free, and the 'Z' above marks the end of the chain, which must
  // reach the top of conventional memory at 640 KB.
  EXPECT_EQ(pc::PeekW(rest, 1), 0);
  EXPECT_EQ(rest + 1 + pc::PeekW(rest, 3), 0xA000);
}

TEST_F(DosProcessTest, PspHasItsEntryPointsAndTheStandardHandles) {
  // CD 20 is int 20h, so a program that jumps to offset 0 of its PSP terminates.
  EXPECT_EQ(PspBytes(0x00, 2), "\xCD\x20");
  EXPECT_EQ(pc::PeekW(Psp(), 0x02), Psp() + 0x1010);
  // Handles 0 to 2 share one entry, the console; 3 and 4 have entries of their own, and FF marks a
  // free slot.
  EXPECT_EQ(PspBytes(0x18, 6), std::string("\x01\x01\x01\x00\x02\xFF", 6));
  // The table's size, then a far pointer to it, stored offset first. It points back into the PSP
  // until a program moves it.
  EXPECT_EQ(pc::PeekW(Psp(), 0x32), 20);
  EXPECT_EQ(pc::PeekW(Psp(), 0x34), 0x18);
  EXPECT_EQ(pc::PeekW(Psp(), 0x36), Psp());
  // int 21h followed by a far return, for programs that far-call DOS through the PSP.
  EXPECT_EQ(PspBytes(0x50, 3), "\xCD\x21\xCB");
  EXPECT_EQ(Int21(0x62).bx, Psp());
}

TEST_F(DosProcessTest, HandleTableIsFollowedWhereTheProgramMovesIt) {
  MakeFile("f", "x");
  constexpr uint16_t kTable = 0x0600;
  // The 20 current entries have to be copied before the pointer changes, or the standard handles
  // would be lost; the ten new slots start out free.
  for (uint16_t i = 0; i < 30; ++i)
    pc::Poke(kScratch, kTable + i, i < 20 ? pc::Peek(Psp(), 0x18 + i) : 0xFF);
  pc::PokeW(Psp(), 0x32, 30);
  pc::PokeW(Psp(), 0x34, kTable);
  pc::PokeW(Psp(), 0x36, kScratch);
  // Plain read opens of one file don't shut each other out, so the loop ends when the table has no
  // free slot.
  int opened = 0;
  while (Dos().OpenFile("F", pc::OpenMode::Read).Ok()) ++opened;
  EXPECT_EQ(opened, 25);  // 30 handles, five of them the standard devices
  EXPECT_NE(pc::Peek(kScratch, kTable + 29), 0xFF);
  EXPECT_EQ(pc::Peek(Psp(), 0x18 + 5), 0xFF);  // the old table stays as it was
}

TEST_F(DosProcessTest, ConsoleOutputReachesScreenAndStandardOutput) {
  PutBytes("Hi\tthere\r\n");
  testing::internal::CaptureStdout();
  // Both handles write to the same console, so the text for handle 2 continues on row 1, after the
  // line feed. The host's output gets the raw tab, while the screen gets blanks up to column 8.
  pc::Regs out = Transfer(0x40, 1, 10);
  pc::Regs err = Transfer(0x40, 2, 2);
  const std::string captured = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(out.Carry());
  EXPECT_EQ(out.ax, 10);
  EXPECT_EQ(err.ax, 2);
  EXPECT_EQ(captured, "Hi\tthere\r\nHi");
  EXPECT_EQ(ScreenRow(0, 14), "Hi      there ");  // a tab moves to column 8
  EXPECT_EQ(ScreenRow(1, 3), "Hi ");
}

TEST_F(DosProcessTest, ConsoleInputIsALineEchoedAsTyped) {
  // The backspace removes the b, so the finished line is "ac" plus carriage return and line feed,
  // four bytes. The first read takes three and the fourth has to be kept for the next call.
  Type("ab\bc\r");
  testing::internal::CaptureStdout();
  pc::Regs r = Transfer(0x3F, 0, 3);
  EXPECT_FALSE(r.Carry());
  EXPECT_EQ(r.ax, 3);
  EXPECT_EQ(GetBytes(3), "ac\r");
  r = Transfer(0x3F, 0, 10);  // the rest of the same line, no new keys wanted
  EXPECT_EQ(r.ax, 1);
  EXPECT_EQ(GetBytes(1), "\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ab\b \bc\r\n");
  EXPECT_EQ(ScreenRow(0, 3), "ac ");
}

TEST_F(DosProcessTest, DeviceInformationTellsDevicesFromFiles) {
  MakeFile("f", "");
  const uint16_t file = Dos().OpenFile("F", pc::OpenMode::ReadWrite).value;
  // NUL is recognised whatever directory or extension surrounds it, so no host file may appear.
  const uint16_t nul = Dos().OpenFile("D:\\ANY\\..\\NUL.TXT", pc::OpenMode::Write).value;
  // Bit 7 marks a device. For a file the low bits give the drive, 3 being D:, and bit 6 stays set
  // until the first write, so 0043h turns into 0003h below.
  struct Case {
    uint16_t handle;
    uint16_t info;
  } before[] = {{0, 0x80D3}, {1, 0x80D3}, {2, 0x80D3}, {nul, 0x8084}, {file, 0x0043}};
  for (const Case& c : before) {
    pc::Regs r;
    r.bx = c.handle;
    r = Int21(0x44, r);
    EXPECT_FALSE(r.Carry());
    EXPECT_EQ(r.dx, c.info) << c.handle;
  }
  const uint8_t byte = 'x';
  Dos().WriteFile(file, &byte, 1);
  EXPECT_EQ(Dos().GetDeviceInfo(file).value, 0x0003);  // written: D: alone
  EXPECT_EQ(Dos().WriteFile(nul, &byte, 1).value, 1);
  EXPECT_FALSE(HostExists("NUL.TXT"));
  pc::Regs r;
  r.SetAl(0x01);
  r.bx = 1;
  EXPECT_EQ(Int21(0x44, r).ax, pc::DosError::InvalidFunction);
}

TEST_F(DosProcessTest, ExitKeepsTheCodeAndClosesTheFiles) {
  MakeFile("f", "x");
  const uint16_t h = Dos().OpenFile("F", pc::OpenMode::Read).value;
  EXPECT_FALSE(Dos().Terminated());
  pc::Regs r;
  // AL carries the exit code, 7. The call still returns to the test, which can then ask Dos()
  // about the ended process.
  r.ax = 0x4C07;
  Int21(0x4C, r);
  EXPECT_TRUE(Dos().Terminated());
  EXPECT_EQ(Dos().ExitCode(), 7);
  uint8_t b;
  EXPECT_EQ(Dos().ReadFile(h, &b, 1).error, pc::DosError::InvalidHandle);
}

TEST_F(DosProcessTest, VersionComesFromTheConfiguration) {
  for (auto [major, minor] : {std::pair{6, 22}, std::pair{3, 30}, std::pair{2, 11}}) {
    config.dosMajor = static_cast<uint8_t>(major);
    config.dosMinor = static_cast<uint8_t>(minor);
    Boot(config);
    const pc::Regs r = Int21(0x30);
    EXPECT_EQ(r.Al(), major);
    EXPECT_EQ(r.Ah(), minor);
    // The PSP holds a copy of the version, which must agree with what function 30h reports.
    EXPECT_EQ(pc::Peek(Psp(), 0x40), major);
  }
}

TEST_F(DosProcessTest, DateTimeAndVectors) {
  pc::Clock& clock = pc::TheMachine().Clk();
  const pc::CalendarDate d = clock.Today();
  pc::Regs r = Int21(0x2A);
  EXPECT_EQ(r.cx, d.year);
  EXPECT_EQ(r.Dh(), d.month);
  EXPECT_EQ(r.Dl(), d.day);
  EXPECT_EQ(r.Al(), d.dayOfWeek);
  clock.Advance(3'723'450'000);  // 1 h 2 min 3.45 s later
  // Taken from the same clock that int 21h reads, so the two can be compared field by field.
  const pc::TimeOfDay t = clock.Time();
  r = Int21(0x2C);
  EXPECT_EQ(r.Ch(), t.hour);
  EXPECT_EQ(r.Cl(), t.minute);
  EXPECT_EQ(r.Dh(), t.second);
  EXPECT_EQ(r.Dl(), t.hundredths);
  EXPECT_EQ(t.hour * 60 + t.minute, 13 * 60 + 2);  // the test machine starts at noon

  r = {};
  r.SetAl(0x66);
  r.ds = 0x1234;
  r.dx = 0x5678;
  Int21(0x25, r);
  // FarPtr lists the offset first, as a vector lies in memory: DX is the offset and DS the
  // segment.
  EXPECT_EQ(pc::GetIntVec(0x66), (pc::FarPtr{0x5678, 0x1234}));
  r = {};
  r.SetAl(0x66);
  r = Int21(0x35, r);
  EXPECT_EQ(r.es, 0x1234);
  EXPECT_EQ(r.bx, 0x5678);
}

}  // namespace
