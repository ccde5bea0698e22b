/*
 * Checks how a path is split and completed: the result is a set of flags, or an error code, and
 * the parts receive the full DOS path. A table covers the forms a path can take; two further tests
 * check that the lookup leaves the current directory and the critical error handler as it found
 * them.
 */
#include "shell/splitpath.h"

#include <sys/stat.h>

#include "pc/abi/vectors.h"
#include "pc/interrupts.h"
#include "shell_fixture.h"

namespace {

using shell::PathParts;
namespace Split = shell::Split;
namespace SplitError = shell::SplitError;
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
  // Decides how a last part that names a directory is taken: with true WORK stays a name and gives
  // D:\WORK, with false it is a directory and gives D:\WORK\.
  bool keepDirNames;
  int16_t result;
  const char* full;
};

constexpr int16_t kDir = Split::IsDirectory;  // the directory attribute, or a root

TEST_F(SplitPathTest, ResultsAndFullPaths) {
  // The Drive and Directory flags tell what the given path contained, not what was filled in:
  // WORK\NONE.COM has no Drive flag although its full path starts with D:. Names longer than 8.3
  // are cut, so LONGFILENAME.EXTRA becomes LONGFILE.EXT.
  const SplitCase cases[] = {
      {"D:\\WORK\\PROG.EXE", true,
       Split::Drive | Split::Directory | Split::Name | Split::Extension | Split::Exists,
       "D:\\WORK\\PROG.EXE"},
      {"  work/prog.exe", true, Split::Directory | Split::Name | Split::Extension | Split::Exists,
       "D:\\WORK\\prog.exe"},
      {"WORK\\NONE.COM", true, Split::Directory | Split::Name | Split::Extension,
       "D:\\WORK\\NONE.COM"},
      {"WORK", true, Split::Name, "D:\\WORK"},  // a directory is not a program
      {"WORK", false, Split::Directory | kDir, "D:\\WORK\\"},
      {"D:\\", false, Split::Drive | Split::Directory | kDir, "D:\\"},
      {".", false, Split::Directory | kDir, "D:\\"},
      {"WORK\\..", false, Split::Directory | kDir, "D:\\"},
      {"RO", false, Split::Directory | kDir | Split::ReadOnly, "D:\\RO\\"},
      {"*.EXE", true, Split::Name | Split::Extension | Split::Wildcards, "D:\\*.EXE"},
      {"WORK\\PRO?", true, Split::Directory | Split::Name | Split::Wildcards, "D:\\WORK\\PRO?"},
      {"LONGFILENAME.EXTRA", true, Split::Name | Split::Extension, "D:\\LONGFILE.EXT"},
      {"..x", true, SplitError::InvalidName, ""},
      {"1:FOO", true, SplitError::InvalidDrive, ""},
      {"Q:FOO", true, SplitError::NoCurrentDir, ""},
      {"NOWHERE\\FOO", true, SplitError::NoDirectory, ""},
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
  shell::DosCall(pc::DosFn::ChangeDir, shell::WithName("D:\\WORK"));
  PathParts parts;
  EXPECT_EQ(SplitPath("..", false, parts), Split::Directory | kDir);
  EXPECT_EQ(parts.full, "D:\\");
  // The relative name is found only if the split of ".." before it did not leave the machine in
  // the root.
  EXPECT_EQ(SplitPath("PROG.EXE", true, parts) & Split::Exists, Split::Exists);
  EXPECT_EQ(parts.full, "D:\\WORK\\PROG.EXE");
}

// DOS's critical errors are answered with "ignore" and make the lookup fail;
// the handler that was there before is put back.
TEST_F(SplitPathTest, ACriticalErrorIsIgnoredAndGivesMinusSix) {
  pc::Interrupts& ints = pc::TheMachine().Ints();
  // This handler leaves the registers alone, so if it were the one called, AL would stay 3 instead
  // of becoming 0.
  const pc::FarPtr previous = ints.RegisterNative([](pc::Regs&) {});
  pc::SetIntVec(pc::kCriticalInt, previous);
  const pc::FarPtr dos = pc::GetIntVec(pc::kDosInt);
  int answer = -1;
  // Stands in front of DOS and raises a critical error at each FindFirst, then passes the call on
  // to the real service.
  pc::SetIntVec(pc::kDosInt, ints.RegisterNative([&, dos](pc::Regs& r) {
    if (r.Ah() == pc::DosFn::FindFirst) {
      pc::Regs critical;
      critical.SetAl(0x03);  // fail allowed, retry allowed, ignore allowed
      pc::Intr(pc::kCriticalInt, critical);
      answer = critical.Al();
    }
    ints.Call(dos, r);
  }));
  PathParts parts;
  // PROG.EXE exists and the search itself still reaches DOS, so the failure has to come from the
  // critical error having been noticed.
  EXPECT_EQ(SplitPath("D:\\WORK\\PROG.EXE", true, parts), shell::SplitError::Critical);
  EXPECT_EQ(parts.full, "");
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(pc::GetIntVec(pc::kCriticalInt), previous);
}

}  // namespace
