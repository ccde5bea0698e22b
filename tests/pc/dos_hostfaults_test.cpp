// DOS on host file systems that hold what DOS has no word for: symbolic
// links, named pipes, directories without write permission, look-ups that
// fail.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "pc/dos.h"
#include "pc/dos_fixture.h"
#include "pc/dos_hostfs.h"

namespace {

using namespace pc::DosError;
namespace Mode = pc::OpenMode;
namespace fs = std::filesystem;

class DosHostFaultsTest : public DosTest {
 protected:
  void TearDown() override {
    // The hook is not part of the fixture and some hooks refer to locals of a test, so it must be
    // gone before the next test, even when an assertion ended this one early.
    pc::hostfs::SetFaultHook(nullptr);
    // Without write permission on root, the base could not remove the entries in it.
    fs::permissions(root, fs::perms::owner_all);
    DosTest::TearDown();
  }
  std::string Host(const std::string& rel) const { return root + "/" + rel; }
};

TEST_F(DosHostFaultsTest, NothingThatWritesFollowsALink) {
  MakeFile("target.txt", "target");
  fs::create_symlink(Host("target.txt"), Host("link.txt"));
  fs::create_symlink(Host("nowhere.txt"), Host("dangling.txt"));

  // Reading goes where the link points.
  const auto read = Dos().OpenFile("LINK.TXT", Mode::Read);
  ASSERT_TRUE(read.Ok());
  uint8_t buf[6];
  // Six bytes is the length of "target", so the read did reach the file behind the link.
  EXPECT_EQ(Dos().ReadFile(read.value, buf, 6).value, 6);
  Dos().CloseFile(read.value);

  // Opening for writing is refused even though the target exists and could be written.
  for (uint8_t mode : {Mode::Write, Mode::ReadWrite}) {
    EXPECT_EQ(Dos().OpenFile("LINK.TXT", mode).error, AccessDenied) << int(mode);
  }
  EXPECT_EQ(Dos().CreateFile("LINK.TXT", 0).error, AccessDenied);
  // A create that followed this link would make nowhere.txt on the host, which is checked for
  // below.
  EXPECT_EQ(Dos().CreateFile("DANGLING.TXT", 0).error, AccessDenied);
  // For a create-new, the link itself takes the name, although nothing exists where it points.
  EXPECT_EQ(Dos().CreateNewFile("DANGLING.TXT", 0).error, FileExists);
  EXPECT_EQ(HostText("target.txt"), "target");
  EXPECT_FALSE(HostExists("nowhere.txt"));
  // A link goes as a name: its target stays.
  EXPECT_EQ(Dos().DeleteFile("LINK.TXT"), None);
  EXPECT_EQ(HostText("target.txt"), "target");
}

TEST_F(DosHostFaultsTest, CreateNewTakesOnlyAFreeName) {
  MakeFile("there.txt", "kept");
  EXPECT_EQ(Dos().CreateNewFile("THERE.TXT", 0).error, FileExists);
  // The refused create must not have truncated the file on its way to the error.
  EXPECT_EQ(HostText("there.txt"), "kept");
  // Function 5Bh is create-new as a program calls it: the handle or the error comes back in AX,
  // and carry says which.
  const pc::Regs r = Int21Name(0x5B, "FRESH.TXT");
  ASSERT_FALSE(r.Carry()) << r.ax;
  EXPECT_TRUE(HostExists("FRESH.TXT"));
  EXPECT_EQ(Dos().CloseFile(r.ax), None);
  const pc::Regs again = Int21Name(0x5B, "FRESH.TXT");
  EXPECT_TRUE(again.Carry());
  EXPECT_EQ(again.ax, FileExists);
}

TEST_F(DosHostFaultsTest, APipeOrDeviceUnderAFileNameNeverHoldsTheProgram) {
  // The pipe gets a name that fits DOS, so only its type sets it apart from a plain file.
  ASSERT_EQ(::mkfifo(Host("pipe").c_str(), 0644), 0);
  // No writer and no reader: a blocking open would wait for good.
  for (uint8_t mode : {Mode::Read, Mode::Write, Mode::ReadWrite}) {
    const auto h = Dos().OpenFile("PIPE", mode);
    ASSERT_TRUE(h.Ok()) << int(mode) << " error " << h.error;
    uint8_t buf[4];
    // A pipe without a writer reads as zero bytes, which DOS programs take for end of file.
    // Opening for writing must succeed too, although a POSIX non-blocking open for writing fails
    // when a pipe has no reader.
    if (mode != Mode::Write) {
      const auto n = Dos().ReadFile(h.value, buf, sizeof buf);
      EXPECT_TRUE(n.Ok());
      EXPECT_EQ(n.value, 0) << "input at its end";
    }
    EXPECT_EQ(Dos().CloseFile(h.value), None);
  }
  // C: is the host's root, so this is /dev/zero, which would otherwise fill a buffer of any size.
  const auto zero = Dos().OpenFile("C:\\DEV\\ZERO", Mode::Read);
  ASSERT_TRUE(zero.Ok());
  uint8_t buf[4];
  EXPECT_EQ(Dos().ReadFile(zero.value, buf, sizeof buf).value, 0) << "endless input is none";
  Dos().CloseFile(zero.value);
}

TEST_F(DosHostFaultsTest, ADirectoryWithoutWritePermissionTakesAndGivesUpNoNames) {
  MakeFile("old.txt", "old");
  ASSERT_EQ(::mkdir(Host("sub").c_str(), 0777), 0);
  // Read and execute remain, so names can still be looked up. The errors below therefore come from
  // the missing write permission and not from a failed search.
  fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(Dos().CreateFile("NEW.TXT", 0).error, AccessDenied);
  EXPECT_EQ(Dos().CreateNewFile("NEW.TXT", 0).error, AccessDenied);
  std::string unique = "D:\\";
  EXPECT_EQ(Dos().CreateUniqueFile(unique, 0).error, AccessDenied);
  EXPECT_EQ(Dos().DeleteFile("OLD.TXT"), AccessDenied);
  EXPECT_EQ(Dos().RenameFile("OLD.TXT", "MOVED.TXT"), AccessDenied);
  EXPECT_EQ(Dos().MakeDirectory("NEWDIR"), AccessDenied);
  // The directory is empty and not the current one, so the permission of its parent is what stops
  // the removal.
  EXPECT_EQ(Dos().RemoveDirectory("SUB"), AccessDenied);
  EXPECT_FALSE(HostExists("NEW.TXT"));
  EXPECT_EQ(HostText("old.txt"), "old");
  // Its files stay as writable as they are.
  const auto h = Dos().CreateFile("OLD.TXT", 0);
  ASSERT_TRUE(h.Ok());
  Dos().CloseFile(h.value);
  EXPECT_EQ(HostText("old.txt"), "");
}

TEST_F(DosHostFaultsTest, OnlyAMissingNameIsFileNotFound) {
  // The file exists under this exact name, so the errors in the loop come from the injected faults
  // alone.
  MakeFile("WALL.DAT", "wall");
  const struct {
    pc::hostfs::Call call;
    int hostErrno;
    uint16_t attributes;  // the error of AX=4300h
  } cases[] = {
      {pc::hostfs::Call::Lstat, EIO, AccessDenied},
      {pc::hostfs::Call::Stat, EIO, AccessDenied},
      {pc::hostfs::Call::Lstat, ENOTDIR, PathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.call)) + " errno " +
                 std::to_string(c.hostErrno));
    // The hook returns the errno to inject, or 0 to let the call go through. Matching the end of
    // the path limits the fault to WALL.DAT, so look-ups of the directories above it still work.
    // It holds a reference to c, so each round installs a new one.
    pc::hostfs::SetFaultHook([&c](pc::hostfs::Call call, const std::string& path) {
      return call == c.call && path.ends_with("/WALL.DAT") ? c.hostErrno : 0;
    });
    EXPECT_EQ(Dos().GetAttributes("WALL.DAT").error, c.attributes);
  }
  pc::hostfs::SetFaultHook(nullptr);
  // With the hook gone the same name is found again, and a name that is really absent gives
  // FileNotFound, which none of the faults did.
  EXPECT_TRUE(Dos().GetAttributes("WALL.DAT").Ok());
  EXPECT_EQ(Dos().GetAttributes("GONE.DAT").error, FileNotFound);
}

TEST_F(DosHostFaultsTest, ARenameSyncsTheDirectoriesItChanged) {
  MakeFile("a.txt", "a");
  ASSERT_EQ(::mkdir(Host("sub").c_str(), 0777), 0);
  std::vector<std::string> synced;
  pc::hostfs::SetFaultHook([&synced](pc::hostfs::Call call, const std::string& path) {
    // Only the path is recorded; returning 0 lets the real sync go ahead.
    if (call == pc::hostfs::Call::SyncDirectory) synced.push_back(path);
    return 0;
  });
  ASSERT_EQ(Dos().RenameFile("A.TXT", "B.TXT"), None);
  // A rename within one directory syncs it once. The path is compared in canonical form, since the
  // temporary directory may itself be reached through a link.
  EXPECT_EQ(synced, std::vector<std::string>{fs::canonical(root).string()});
  synced.clear();
  ASSERT_EQ(Dos().RenameFile("B.TXT", "SUB\\B.TXT"), None);
  // A move between directories syncs both, the one that gained the name before the one that lost
  // it.
  EXPECT_EQ(synced, (std::vector<std::string>{fs::canonical(root).string() + "/sub",
                                              fs::canonical(root).string()}));
  // A directory that cannot be put on the disk fails the rename's answer.
  pc::hostfs::SetFaultHook([](pc::hostfs::Call call, const std::string&) {
    return call == pc::hostfs::Call::SyncDirectory ? EIO : 0;
  });
  // An EIO from the sync is reported as AccessDenied, as it is for the look-ups above.
  EXPECT_EQ(Dos().RenameFile("SUB\\B.TXT", "SUB\\C.TXT"), AccessDenied);
}

}  // namespace
