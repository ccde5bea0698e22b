#include "shell/splitpath.h"

#include <sys/stat.h>

#include "pc/abi/vectors.h"
#include "pc/interrupts.h"
#include "shell_fixture.h"

namespace {

using shell::PathParts;
using shell::SplitPath;

class SplitPathTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeDir("WORK");
    MakeDir("RO");
    dir.Put("WORK/PROG.EXE", "MZ");
    ::chmod(dir.Host("RO").c_str(), 0555);
  }
};

struct SplitCase {
  const char* path;
  bool keepDirNames;
  int16_t result;
  const char* full;
};

constexpr int16_t kDir = 0x1000;  // the directory attribute, or a root

TEST_F(SplitPathTest, ResultsAndFullPaths) {
  const SplitCase cases[] = {
      {"D:\\WORK\\PROG.EXE", true, 0x0010 | 0x0008 | 0x0004 | 0x0002 | 0x0020,
       "D:\\WORK\\PROG.EXE"},
      {"  work/prog.exe", true, 0x0008 | 0x0004 | 0x0002 | 0x0020, "D:\\WORK\\prog.exe"},
      {"WORK\\NONE.COM", true, 0x0008 | 0x0004 | 0x0002, "D:\\WORK\\NONE.COM"},
      {"WORK", true, 0x0004, "D:\\WORK"},  // a directory is not a program
      {"WORK", false, 0x0008 | kDir, "D:\\WORK\\"},
      {"D:\\", false, 0x0010 | 0x0008 | kDir, "D:\\"},
      {".", false, 0x0008 | kDir, "D:\\"},
      {"WORK\\..", false, 0x0008 | kDir, "D:\\"},
      {"RO", false, 0x0008 | kDir | 0x0100, "D:\\RO\\"},
      {"*.EXE", true, 0x0004 | 0x0002 | 0x0001, "D:\\*.EXE"},
      {"WORK\\PRO?", true, 0x0008 | 0x0004 | 0x0001, "D:\\WORK\\PRO?"},
      {"LONGFILENAME.EXTRA", true, 0x0004 | 0x0002, "D:\\LONGFILE.EXT"},
      {"..x", true, -3, ""},
      {"1:FOO", true, -4, ""},
      {"Q:FOO", true, -1, ""},
      {"NOWHERE\\FOO", true, -2, ""},
      {"\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HH\\X", true, -5,
       ""},
  };
  for (const SplitCase& c : cases) {
    PathParts parts;
    EXPECT_EQ(SplitPath(c.path, c.keepDirNames, parts), c.result) << c.path;
    EXPECT_EQ(parts.full, c.full) << c.path;
  }
}

TEST_F(SplitPathTest, TheCurrentDirectoryIsLeftAsItWas) {
  shell::DosCall(0x3B, shell::WithName("D:\\WORK"));
  PathParts parts;
  EXPECT_EQ(SplitPath("..", false, parts), 0x0008 | kDir);
  EXPECT_EQ(parts.full, "D:\\");
  EXPECT_EQ(SplitPath("PROG.EXE", true, parts) & 0x0020, 0x0020);
  EXPECT_EQ(parts.full, "D:\\WORK\\PROG.EXE");
}

// DOS's critical errors are answered with "ignore" and make the lookup fail;
// the handler that was there before is put back.
TEST_F(SplitPathTest, ACriticalErrorIsIgnoredAndGivesMinusSix) {
  pc::Interrupts& ints = pc::TheMachine().Ints();
  const pc::FarPtr previous = ints.RegisterNative([](pc::Regs&) {});
  pc::SetIntVec(0x24, previous);
  const pc::FarPtr dos = pc::GetIntVec(pc::kDosInt);
  int answer = -1;
  pc::SetIntVec(pc::kDosInt, ints.RegisterNative([&, dos](pc::Regs& r) {
    if (r.Ah() == 0x4E) {
      pc::Regs critical;
      critical.SetAl(0x03);  // fail allowed, retry allowed, ignore allowed
      pc::Intr(0x24, critical);
      answer = critical.Al();
    }
    ints.Call(dos, r);
  }));
  PathParts parts;
  EXPECT_EQ(SplitPath("D:\\WORK\\PROG.EXE", true, parts), -6);
  EXPECT_EQ(parts.full, "");
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(pc::GetIntVec(0x24), previous);
}

}  // namespace
