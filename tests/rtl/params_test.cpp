/*
 * Checks how the run-time library splits the command tail in the PSP into parameters and where it
 * finds the program's path. A test boots a machine with a chosen tail, then compares what
 * ParamCount and ParamStr give. The tail is read anew at each call, so a test may also poke the
 * PSP after booting.
 */
#include "rtl/params.h"

#include <string>
#include <vector>

#include "hostdir.h"
#include "pc/abi/psp.h"
#include "pc/cpu.h"
#include "rtl_fixture.h"

namespace {

class ParamsTest : public RtlTest {
 protected:
  // Set programPath before calling this, as it is copied into the configuration that the machine
  // boots with.
  void BootWith(const std::string& tail, uint8_t dosMajor = 6) {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.commandTail = tail;
    config.dosMajor = dosMajor;
    config.programPath = programPath;
    Boot(config);
    rtl::StartSystem();
  }
  // Starts at 1 because parameter 0 is the program's path, not part of the tail.
  static std::vector<std::string> Params() {
    std::vector<std::string> out;
    for (uint16_t i = 1; i <= rtl::ParamCount(); ++i) out.push_back(rtl::ParamStr(i).Str());
    return out;
  }
  std::string programPath;
};

using Strings = std::vector<std::string>;

TEST_F(ParamsTest, TailSplitsAtSpacesTabsAndControlCharacters) {
  struct Case {
    std::string tail;
    Strings params;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {" -N:3", {"-N:3"}},
      {" -N:3  /q\t-L ", {"-N:3", "/q", "-L"}},
      {"-A\x01-C", {"-A", "-C"}},              // any byte up to the space separates
      {" \"a b\"", {"\"a", "b\""}},            // quotes do not group
      {" caf\x82 \xff", {"caf\x82", "\xff"}},  // code-page-437 letters belong to a parameter
  };
  for (const Case& c : cases) {
    BootWith(c.tail);
    EXPECT_EQ(Params(), c.params) << "tail [" << c.tail << "]";
    EXPECT_EQ(rtl::ParamStr(static_cast<uint16_t>(c.params.size() + 1)), "") << c.tail;
  }
}

TEST_F(ParamsTest, TheLengthByteNotTheCarriageReturnEndsTheTail) {
  BootWith(" one two");
  const uint16_t psp = rtl::System().prefixSeg;
  // The tail has 8 bytes; a length of 6 cuts the second word after its first letter.
  pc::Poke(psp, pc::Psp::CommandTail, 6);  // " one t"
  EXPECT_EQ(Params(), (Strings{"one", "t"}));

  // A length past the PSP's end is read as far as the tail's room.
  for (uint16_t i = 0; i < 127; ++i) pc::Poke(psp, pc::Psp::CommandTail + 1 + i, 'x');
  // The tail's room is the 127 bytes after the length byte, so a length of 255 must still give 127
  // characters.
  pc::Poke(psp, pc::Psp::CommandTail, 0xFF);
  ASSERT_EQ(rtl::ParamCount(), 1);
  EXPECT_EQ(rtl::ParamStr(1), std::string(127, 'x'));
}

TEST_F(ParamsTest, ParameterZeroIsTheProgramPathFromDosThreeOn) {
  HostDir dir;
  dir.Put("door.exe", "");
  programPath = dir.Host("door.exe");
  std::string dosForm = "C:" + programPath;
  // DOS reports the path in capitals with backslashes, so /tmp/a becomes C:\TMP\A.
  for (char& c : dosForm) c = c == '/' ? '\\' : static_cast<char>(toupper(c));

  BootWith(" -L");
  EXPECT_EQ(rtl::ParamStr(0), dosForm);
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  // The path is stored behind the environment's variables, so finding it here means passing over
  // two strings first.
  config.environment = {{"PATH", "C:\\DOS"}, {"PCEXPRESS", "C:\\PCE"}};
  config.programPath = programPath;
  Boot(config);
  rtl::StartSystem();
  EXPECT_EQ(rtl::ParamStr(0), dosForm) << "behind a non-empty environment";

  BootWith(" -L", 2);
  EXPECT_EQ(rtl::ParamStr(0), "") << "DOS 2 keeps no path";
  EXPECT_EQ(rtl::ParamStr(1), "-L");
}

}  // namespace
