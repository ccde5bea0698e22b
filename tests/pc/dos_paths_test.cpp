/*
 * Tests how names given by a DOS program lead to host files and directories. The tests build a
 * small tree under root, which is drive D:, and then open, create or remove through DOS names,
 * mostly by calling the DOS services directly. They cover upper and lower case, drive mapping, the
 * current directory of each drive and the error for each kind of bad name. The last test selects
 * drives and changes directories through int 21h.
 */
#include <algorithm>

#include "pc/dos.h"
#include "pc/dos_fixture.h"

namespace {

using pc::DosError::AccessDenied;
using pc::DosError::FileNotFound;
using pc::DosError::InvalidDrive;
using pc::DosError::PathNotFound;

class DosPathsTest : public DosTest {
 protected:
  // Failure comes back as text such as "error 15", so one comparison can check either the content
  // or the error. At most 64 bytes are read, which is enough for the short files made here.
  std::string ReadAll(std::string_view name) {
    const auto h = Dos().OpenFile(name, pc::OpenMode::Read);
    if (!h.Ok()) return "error " + std::to_string(h.error);
    uint8_t buf[64];
    const auto n = Dos().ReadFile(h.value, buf, sizeof buf);
    Dos().CloseFile(h.value);
    return std::string(reinterpret_cast<char*>(buf), n.value);
  }
};

TEST_F(DosPathsTest, NamesMatchHostFilesWithoutRegardToCaseAndWithEitherSeparator) {
  MakeFile("Board/scrawler.dat", "wall");
  // "D:BOARD" has no separator after the drive and is relative to that drive's current directory,
  // here the root. The fifth name goes through "." and back out with "..".
  for (const char* name :
       {"D:\\BOARD\\SCRAWLER.DAT", "d:/board/Scrawler.Dat", "D:BOARD\\SCRAWLER.DAT",
        "BOARD/scrawler.DAT", "\\Board\\.\\..\\BOARD\\SCRAWLER.DAT", "D:\\BOARD/SCRAWLER.DAT"}) {
    EXPECT_EQ(ReadAll(name), "wall") << name;
  }
}

TEST_F(DosPathsTest, ExactHostNamePreferredOverOtherCase) {
  MakeFile("a.dat", "lower");
  MakeFile("A.DAT", "upper");
  EXPECT_EQ(ReadAll("a.dat"), "lower");
  EXPECT_EQ(ReadAll("A.DAT"), "upper");
  // Upper case sorts before lower case in bytes (41h against 61h), so A.DAT wins over a.dat.
  EXPECT_EQ(ReadAll("A.dat"), "upper");  // no exact match: the first in byte order
}

TEST_F(DosPathsTest, NewFileTakesTheNameAsGivenInTheExistingDirectory) {
  MakeFile("Board/keep", "");
  const auto h = Dos().CreateFile("D:\\BOARD\\NewWall.Dat", 0);
  ASSERT_TRUE(h.Ok());
  Dos().CloseFile(h.value);
  // The directory part takes the spelling found on the host, "Board", while the new last part
  // keeps the program's own mixed case.
  EXPECT_TRUE(HostExists("Board/NewWall.Dat"));
}

TEST_F(DosPathsTest, DrivesMapToHostDirectories) {
  MakeFile("here.txt", "drive d");
  EXPECT_EQ(ReadAll("D:\\HERE.TXT"), "drive d");
  // root begins with a slash, so the name is the plain host path with "C:" in front.
  EXPECT_EQ(ReadAll("C:" + root + "/here.txt"), "drive d");  // C: is the host's root
  // Error 15 is InvalidDrive, as Q: is mapped to nothing.
  EXPECT_EQ(ReadAll("Q:\\HERE.TXT"), "error 15");
}

TEST_F(DosPathsTest, CurrentDriveAndDirectoryStartAtTheHostsCurrentDirectory) {
  MakeFile("Sub/Deeper/x", "");
  MakeFile("Other/y", "");
  config.drives['E'] = root + "/Other";
  // Drives and the starting directory are settled at boot, so the machine is switched off and
  // booted again after both have changed.
  pc::PowerOff();
  std::filesystem::current_path(root + "/Sub/Deeper");
  Boot(config);
  // Drives count from 0 here, so D: is 3. In CurrentDirectory below, 0 means the current drive and
  // D: is 4.
  EXPECT_EQ(Dos().CurrentDrive(), 3);  // D:, the closest drive root
  EXPECT_EQ(Dos().CurrentDirectory(0).value, "SUB\\DEEPER");
  EXPECT_EQ(Dos().CurrentDirectory(4).value, "SUB\\DEEPER");
  EXPECT_EQ(Dos().CurrentDirectory(5).value, "");                  // E: does not hold it: its root
  // The leading slash is dropped because DOS reports a current directory without its first
  // backslash.
  std::string onC = pc::DosUpper(root.substr(1)) + "/SUB/DEEPER";  // C: holds it too
  std::replace(onC.begin(), onC.end(), '/', '\\');
  EXPECT_EQ(Dos().CurrentDirectory(3).value, onC);
  // The file is empty, so "" means it was found; a failure would read "error" and a number.
  EXPECT_EQ(ReadAll("..\\..\\SUB\\DEEPER\\X"), "");
  EXPECT_EQ(Dos().CurrentDirectory(9).error, InvalidDrive);
}

TEST_F(DosPathsTest, MalformedOrMissingNamesGetDosErrors) {
  MakeFile("dir/file.txt", "x");
  struct Case {
    // A std::string and not a char pointer, so that one case can hold a NUL in the middle: 15
    // characters, the NUL and an X make its length of 17.
    std::string name;
    uint16_t error;
  } cases[] = {
      {"D:\\NOFILE.TXT", FileNotFound},
      {"D:\\NODIR\\FILE.TXT", PathNotFound},
      {"D:\\DIR\\FILE.TXT\\MORE", PathNotFound},  // a file on the way
      {"D:\\..\\DIR\\FILE.TXT", PathNotFound},    // above the root
      {"..\\FILE.TXT", PathNotFound},
      {"D:\\DIR\\*.TXT", PathNotFound},
      {"D:\\D?R\\FILE.TXT", PathNotFound},
      {"D:\\DIR\\FI|E.TXT", PathNotFound},
      {"D:\\DIR\\\\FILE.TXT", PathNotFound},
      {std::string("D:\\DIR\\FILE.TXT\0X", 17), PathNotFound},
      {"", PathNotFound},
      {"1:\\FILE.TXT", InvalidDrive},
      {"D:\\DIR", AccessDenied},  // a directory is no file
      {"D:\\", AccessDenied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dos().OpenFile(c.name, pc::OpenMode::Read).error, c.error) << c.name;
  }
}

TEST_F(DosPathsTest, DirectoriesMadeChangedAndRemoved) {
  EXPECT_EQ(Dos().MakeDirectory("D:\\Logs"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(root + "/Logs"));
  // The look-up ignores case, so LOGS is the Logs made above.
  EXPECT_EQ(Dos().MakeDirectory("D:\\LOGS"), AccessDenied);  // exists
  EXPECT_EQ(Dos().MakeDirectory("D:\\NONE\\SUB"), PathNotFound);

  EXPECT_EQ(Dos().ChangeDirectory("logs\\"), 0);
  EXPECT_EQ(Dos().CurrentDirectory(0).value, "LOGS");
  // Neither failed change may move the current directory, which the check after them confirms.
  EXPECT_EQ(Dos().ChangeDirectory("D:\\NONE"), PathNotFound);
  EXPECT_EQ(Dos().ChangeDirectory("..\\.."), PathNotFound);
  EXPECT_EQ(Dos().CurrentDirectory(0).value, "LOGS");

  const auto h = Dos().CreateFile("today.log", 0);  // relative to the new directory
  ASSERT_TRUE(h.Ok());
  Dos().CloseFile(h.value);
  EXPECT_TRUE(HostExists("Logs/today.log"));

  // The current directory cannot be removed even by its full name, so the test goes back to the
  // root before trying again. The next refusal is then due to the file inside.
  EXPECT_EQ(Dos().RemoveDirectory("D:\\LOGS"), pc::DosError::RemoveCurrentDirectory);
  EXPECT_EQ(Dos().ChangeDirectory("\\"), 0);
  EXPECT_EQ(Dos().RemoveDirectory("D:\\LOGS"), AccessDenied);  // not empty
  EXPECT_EQ(Dos().DeleteFile("D:\\LOGS\\TODAY.LOG"), 0);
  EXPECT_EQ(Dos().RemoveDirectory("D:\\LOGS"), 0);
  // A directory that is gone gives PathNotFound, not FileNotFound.
  EXPECT_EQ(Dos().RemoveDirectory("D:\\LOGS"), PathNotFound);
}

TEST_F(DosPathsTest, DrivesSelectedAndCountedThroughTheInterrupt) {
  pc::Regs r = Int21(0x19);
  EXPECT_EQ(r.Al(), 3);
  r.SetDl(2);
  r = Int21(0x0E, r);
  // Function 0Eh returns a count of drives, not a drive number: 5 covers A: to E:.
  EXPECT_EQ(r.Al(), 5);  // LASTDRIVE: at least E:
  EXPECT_EQ(Int21(0x19).Al(), 2);
  r.SetDl(20);  // not mapped: stays on C:
  Int21(0x0E, r);
  EXPECT_EQ(Int21(0x19).Al(), 2);

  r = Int21Name(0x39, "D:\\Work");
  EXPECT_FALSE(r.Carry());
  r = Int21Name(0x3B, "D:\\WORK");
  EXPECT_FALSE(r.Carry());
  r = {};
  // Function 47h counts drives from 1, with 0 for the current one, whereas 0Eh above counts from
  // 0. C: is selected at this point, so D: has to be named.
  r.SetDl(4);  // D:
  r.ds = kScratch;
  r.si = kBuffer;
  r = Int21(0x47, r);
  EXPECT_FALSE(r.Carry());
  EXPECT_EQ(r.ax, 0x0100);
  // The path is written to DS:SI without drive or leading backslash and ends with a NUL, which the
  // explicit length of 5 includes.
  EXPECT_EQ(GetBytes(5), std::string("WORK\0", 5));
  // Drive 12 is L:, which is not mapped.
  r.SetDl(12);
  r = Int21(0x47, r);
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.ax, InvalidDrive);
  r = Int21Name(0x3A, "D:\\NOTHERE");
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.ax, PathNotFound);
}

}  // namespace
