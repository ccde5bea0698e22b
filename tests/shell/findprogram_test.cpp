/*
 * Checks how a typed command becomes a program's full path, how the command interpreter is found,
 * and which directory is chosen for the swap file. Each test lays out files in a scratch directory
 * seen as drive D:, sets the DOS environment, and compares what the lookup returns and writes
 * back.
 */
#include "shell/findprogram.h"

#include <sys/stat.h>

#include "shell/envtable.h"
#include "shell_fixture.h"

namespace {

using shell::FindCommandProcessor;
using shell::FindProgram;
using shell::FindSwapDir;
using shell::Interpreter;

class FindProgramTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    for (const char* d : {"CUR", "P1", "P2", "RO"}) MakeDir(d);
    // Being in CUR rather than the root keeps a hit in the current directory apart from one along
    // PATH.
    shell::DosCall(pc::DosFn::ChangeDir, shell::WithName("D:\\CUR"));
  }
  int16_t Find(rtl::PString& name) { return FindProgram(name); }
};

struct FindCase {
  const char* name;
  // 1 is a program, 2 a batch file, 3 the interpreter and 0 nothing found; negative values are
  // errors. The resolved name is compared only for positive kinds.
  int16_t kind;
  const char* resolved;
};

// The current directory first, then each PATH directory in order; in each,
// .COM before .EXE before .BAT.
TEST_F(FindProgramTest, SearchOrderAndExtensions) {
  dir.Put("CUR/BOTH.EXE", "");
  dir.Put("CUR/BOTH.BAT", "");
  dir.Put("P1/BOTH.COM", "");
  dir.Put("P1/TOOL.BAT", "");
  dir.Put("P2/TOOL.COM", "");
  dir.Put("P2/ONLY.EXE", "");
  dir.Put("P2/RUN.BAT", "");
  dir.Put("P1/DATA.TXT", "");
  MakeDir("P1/SUBDIR.COM");
  // The empty entry must not end the search, and the trailing backslash must not be doubled: ONLY
  // is still found as D:\P2\ONLY.EXE.
  shell::PutEnv("PATH=D:\\P1;;D:\\P2\\");
  const FindCase cases[] = {
      {"both", 1, "D:\\CUR\\both.EXE"},
      {"tool", 2, "D:\\P1\\tool.BAT"},
      {"ONLY", 1, "D:\\P2\\ONLY.EXE"},
      {"run.bat", 2, "D:\\P2\\run.bat"},
      {"DATA.TXT", 1, "D:\\P1\\DATA.TXT"},  // any given extension is a program
      {"SUBDIR", 0, ""},                    // a directory is no program
      {"D:\\CUR\\TOOL", 0, ""},             // with a directory: no PATH search
      {"D:TOOL", 0, ""},                    // with a drive: likewise
      {"*.COM", -3, ""},
      {"D:\\P1\\", -3, ""},
      {"NOWHERE\\X.EXE", -2, ""},
  };
  for (const FindCase& c : cases) {
    rtl::PString name = c.name;
    EXPECT_EQ(Find(name), c.kind) << c.name;
    if (c.kind > 0) {
      EXPECT_EQ(name, c.resolved) << c.name;
    }
  }
}

TEST_F(FindProgramTest, AnEmptyNameIsTheInterpreterWhenOneIsKnown) {
  rtl::PString name;
  EXPECT_EQ(Find(name), -7);
  // With a path set, the same empty name gives 3 instead of the error -7.
  Interpreter().path = "D:\\COMMAND.COM";
  EXPECT_EQ(Find(name), 3);
}

TEST_F(FindProgramTest, ComspecWithArgumentsOrCommandComAlongPath) {
  dir.Put("P1/SHELL.EXE", "");
  dir.Put("P2/COMMAND.COM", "");
  struct Case {
    std::map<std::string, std::string> env;
    const char* path;
    const char* arguments;
  } cases[] = {
      {{{"COMSPEC", " D:\\P1\\SHELL.EXE /E:1024"}}, "D:\\P1\\SHELL.EXE", "/E:1024 "},
      {{{"COMSPEC", "D:\\P1\\SHELL.EXE/P"}}, "D:\\P1\\SHELL.EXE", "/P "},
      {{{"COMSPEC", "D:\\P1\\GONE.EXE /E:512"}, {"PATH", "D:\\P1;D:\\P2"}},
       "D:\\P2\\COMMAND.COM",
       ""},
      {{{"COMSPEC", "D:\\P1\\*.EXE"}, {"PATH", "D:\\P2"}}, "", ""},  // unusable: no fallback
      {{{"COMSPEC", "D:\\P1\\GONE.EXE"}}, "", ""},
  };
  for (const Case& c : cases) {
    // Each case boots afresh with its own environment, so the current directory has to be set
    // again; the files stay, being on the host. Expected arguments end in a space, so that more
    // text can follow them directly.
    Reboot(c.env);
    shell::DosCall(pc::DosFn::ChangeDir, shell::WithName("D:\\CUR"));
    FindCommandProcessor();
    EXPECT_TRUE(Interpreter().lookedUp);
    EXPECT_EQ(Interpreter().path, c.path) << c.path;
    EXPECT_EQ(Interpreter().arguments, c.arguments) << c.path;
  }
}

TEST_F(FindProgramTest, SwapDirectorySkipsUnsetAndReadOnlyCandidates) {
  ::chmod(dir.Host("RO").c_str(), 0555);
  rtl::PString swapDir;
  // TEMP is not set yet, so passing over the read-only TMP leaves the current directory.
  shell::PutEnv("TMP=D:\\RO");
  ASSERT_TRUE(FindSwapDir(swapDir));
  EXPECT_EQ(swapDir, "D:\\CUR\\");
  shell::PutEnv("TEMP=D:\\P2");
  ASSERT_TRUE(FindSwapDir(swapDir));
  EXPECT_EQ(swapDir, "D:\\P2\\");
  // Both variables now name usable directories, and TMP wins over TEMP.
  shell::PutEnv("TMP=D:\\P1");
  ASSERT_TRUE(FindSwapDir(swapDir));
  EXPECT_EQ(swapDir, "D:\\P1\\");
}

}  // namespace
