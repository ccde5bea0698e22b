/*
 * Parses file names out of command text with int 21h and checks the control block's drive byte and
 * padded 11-character name, the result in AL and the distance SI moved.
 */
#include "pc/dos_fcbname.h"

#include <string>

#include "pc/abi/dos.h"
#include "pc/dos_fixture.h"

namespace {

class DosFcbNameTest : public DosTest {};

TEST_F(DosFcbNameTest, NamesOfACommandTailGoIntoControlBlocks) {
  constexpr uint16_t kFcb = 0x0300;
  struct Case {
    std::string text;
    uint8_t flags;
    uint8_t result;
    uint8_t drive;
    std::string name;
    // Leading separators skipped count too: " *.c second" stops after the c, at 4.
    size_t consumed;
  } cases[] = {
      {" d:readme.txt rest", 1, 0, 4, "README  TXT", 13},
      {" *.c second", 1, 1, 0, "????????C  ", 4},
      {"toolongname.text", 0, 0, 0, "TOOLONGNTEX", 16},
      {" ,x.y", 1, 0, 0, "X       Y  ", 5},
      {"q:file", 0, 0xFF, 17, "FILE       ", 6},
      {"", 0, 0, 0, "           ", 0},
      {"/c dir", 1, 0, 0, "           ", 0},  // a switch is no name
  };
  for (const Case& c : cases) {
    PutBytes(c.text + '\0', 0);
    // Filled with Z so that any byte the call fails to write shows.
    PutBytes(std::string(12, 'Z'), kFcb);
    pc::Regs r;
    r.SetAl(c.flags);
    r.ds = kScratch;
    r.si = 0;
    r.es = kScratch;
    r.di = kFcb;
    r = Int21(pc::DosFn::ParseFileName, r);
    EXPECT_EQ(r.Al(), c.result) << c.text;
    EXPECT_EQ(pc::Peek(kScratch, kFcb), c.drive) << c.text;
    EXPECT_EQ(GetBytes(11, kScratch, kFcb + 1), c.name) << c.text;
    EXPECT_EQ(r.si, c.consumed) << c.text;
  }
}

}  // namespace
