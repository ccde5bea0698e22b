// The save of the wall against a host file system that misbehaves: failed
// look-ups, links planted at the names it makes, a directory that takes no
// new files, a file-size limit, and what a save cut short leaves behind.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pc/dos_hostfs.h"
#include "wallfixture.h"

namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;
using pc::hostfs::Call;

class WallSaveTest : public WallTest {
 protected:
  void TearDown() override {
    pc::hostfs::SetFaultHook(nullptr);
    fs::permissions(Path(""), fs::perms::owner_all);
    WallTest::TearDown();
  }

  // The wall after a save of "new" onto a wall of entries 1 to 15.
  static std::string Saved() {
    Lines lines = Numbered(15);
    lines.erase(lines.begin());
    lines.push_back("new");
    return FileOf(lines);
  }

  // Runs body in a child process, which ends with body's result; a child
  // that hangs is ended by an alarm, so the fault fails the test.
  static int InChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(20);
      ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  // A file outside the wall's directory that a link can point at.
  std::string Outside(const std::string& name) const { return Path("").string() + "/../" + name; }
};

bool EndsWith(const std::string& path, const std::string& name) {
  return path.size() >= name.size() &&
         path.compare(path.size() - name.size(), name.size(), name) == 0;
}

TEST_F(WallSaveTest, AFailedLookUpOfTheWallDuringTheSaveKeepsTheWall) {
  const std::string wall = FileOf(Numbered(15));
  WriteFile("SCRAWLER.DAT", wall);
  // The disk fails the reading of the wall file's attributes once the save
  // has begun (its first step is the lock file), as a flaky share would.
  bool saving = false;
  pc::hostfs::SetFaultHook([&saving](Call call, const std::string& path) {
    if (EndsWith(path, "/SCRAWLER.LCK")) saving = true;
    return saving && call == Call::Stat && EndsWith(path, "/SCRAWLER.DAT") ? EIO : 0;
  });
  ASSERT_EQ(RunWall("ynew<Enter>"), 0);
  pc::hostfs::SetFaultHook(nullptr);
  EXPECT_TRUE(saving);
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), wall);
  EXPECT_FALSE(Exists("SCRAWLER.NEW"));
  EXPECT_EQ(ReportLine().rfind("  DOS ERROR: File access denied at ", 0), 0u) << ReportLine();
}

TEST_F(WallSaveTest, TheReplacedWallIsPutOnTheDisk) {
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  std::vector<std::string> synced;
  pc::hostfs::SetFaultHook([&synced](Call call, const std::string& path) {
    if (call == Call::SyncDirectory) synced.push_back(path);
    return 0;
  });
  ASSERT_EQ(RunWall("ynew<Enter>"), 0);
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), Saved());
  // The old wall's step aside and the new wall's rename into its place.
  const std::string dir = fs::canonical(Path("")).string();
  EXPECT_EQ(synced, (std::vector<std::string>{dir, dir}));
}

// A step that fails once the new wall is the wall takes nothing back: the
// caller's entry is on the wall, and the caller is told so, not of a failure.
TEST_F(WallSaveTest, AFailureAfterTheEntryIsOnTheWallIsNoFailedSave) {
  constexpr uint8_t kClose = 0x3E, kWrite = 0x40, kCommit = 0x68;
  constexpr uint16_t kWriteFault = 29;
  const struct {
    const char* what;
    bool inPlace;     // the directory takes no new wall
    bool syncFails;   // the rename's directory sync
    uint8_t failing;  // a DOS call that fails once the wall file is committed or cut
  } cases[] = {
      {"the rename's directory sync", false, true, 0},
      {"the in-place rewrite's commit", true, false, kCommit},
      {"the in-place rewrite's cut to length", true, false, kWrite},
      {"the in-place rewrite's close", true, false, kClose},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::permissions(Path(""), fs::perms::owner_all);
    fs::remove(Path("SCRAWLER.LCK"));
    WriteFile("SCRAWLER.LOG", "");  // there before the directory is closed
    WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
    if (c.inPlace) fs::permissions(Path(""), fs::perms::owner_read | fs::perms::owner_exec);
    pc::hostfs::SetFaultHook([&c](Call call, const std::string&) {
      return c.syncFails && call == Call::SyncDirectory ? EIO : 0;
    });
    bool rewritten = false;  // the commit or the cut seen
    dosFault = [&c, &rewritten](pc::Regs& r) {
      const bool cut = r.Ah() == kWrite && r.cx == 0;
      const bool step = r.Ah() == kCommit || cut;
      const bool fail = r.Ah() == c.failing && (c.failing == kClose ? rewritten : step);
      rewritten = rewritten || step;
      if (fail) r.ax = kWriteFault;
      return fail;
    };
    ASSERT_EQ(RunWall("ynew<Enter>"), 0);
    dosFault = nullptr;
    pc::hostfs::SetFaultHook(nullptr);
    fs::permissions(Path(""), fs::perms::owner_all);
    EXPECT_EQ(ReadFile("SCRAWLER.DAT").substr(0, Saved().size()), Saved());
    EXPECT_EQ(Trimmed(4), "> new") << "no error report: " << ReportLine();
    EXPECT_NE(ReadFile("SCRAWLER.LOG").find(" posted, exit code 0: \"new\""), std::string::npos);
  }
  // So too where a load takes up the new wall of a save cut short.
  fs::remove(Path("SCRAWLER.DAT"));
  WriteFile("SCRAWLER.NEW", Saved());
  pc::hostfs::SetFaultHook(
      [](Call call, const std::string&) { return call == Call::SyncDirectory ? EIO : 0; });
  EXPECT_EQ(RunWall("n"), 0);
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), Saved());
}

// On a network file system that refuses rename flags, every save still
// replaces the wall, and a new wall left by a save cut short is taken up.
TEST_F(WallSaveTest, TheWallIsReplacedWhereRenameFlagsAreRefused) {
  for (const int linkErrno : {0, EPERM}) {
    SCOPED_TRACE(linkErrno ? "no hard links either" : "hard links");
    pc::hostfs::SetFaultHook([linkErrno](Call call, const std::string&) {
      if (call == Call::RenameNoReplace) return EINVAL;
      return call == Call::Link ? linkErrno : 0;
    });
    WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
    ASSERT_EQ(RunWall("ynew<Enter>"), 0);
    EXPECT_EQ(ReadFile("SCRAWLER.DAT"), Saved());
    EXPECT_EQ(Trimmed(4), "> new") << "no error report: " << ReportLine();
    EXPECT_FALSE(Exists("SCRAWLER.NEW"));
    EXPECT_FALSE(Exists("SCRAWLER.OLD"));
    fs::remove(Path("SCRAWLER.DAT"));
    WriteFile("SCRAWLER.NEW", Saved());
    ASSERT_EQ(RunWall("n"), 0);
    EXPECT_EQ(ReadFile("SCRAWLER.DAT"), Saved());
    EXPECT_FALSE(Exists("SCRAWLER.NEW"));
  }
}

// The DOS name at seg:off.
std::string NameAt(uint16_t seg, uint16_t off) {
  std::string name;
  for (uint8_t c; (c = pc::Peek(seg, off)) != 0; ++off) name += static_cast<char>(c);
  return name;
}

// The old wall goes only once the new one has its name: a rename of the new
// wall that fails leaves the old wall as it was, and so does a save stopped
// between the steps (the next node settles it).
TEST_F(WallSaveTest, TheOldWallStandsUntilTheNewOneHasItsName) {
  constexpr uint8_t kRename = 0x56;
  const std::string wall = FileOf(Numbered(15));
  WriteFile("SCRAWLER.DAT", wall);
  dosFault = [](pc::Regs& r) {
    const bool fail = r.Ah() == kRename && NameAt(r.ds, r.dx) == "SCRAWLER.NEW";
    if (fail) r.ax = 5;
    return fail;
  };
  ASSERT_EQ(RunWall("ynew<Enter>"), 0);
  dosFault = nullptr;
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), wall);
  EXPECT_FALSE(Exists("SCRAWLER.NEW"));
  EXPECT_FALSE(Exists("SCRAWLER.OLD"));
  EXPECT_EQ(ReportLine().rfind("  DOS ERROR: File access denied at ", 0), 0u) << ReportLine();
  // Stopped with the old wall aside and the new one beside it: the new one
  // becomes the wall; with no complete new one the old wall comes back.
  const struct {
    const char* newWall;  // nullptr: none
    std::string wall;
  } cases[] = {{"complete", Saved()}, {nullptr, wall}, {"cut short", wall}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newWall ? c.newWall : "no new wall");
    fs::remove(Path("SCRAWLER.DAT"));
    WriteFile("SCRAWLER.OLD", wall);
    if (c.newWall) WriteFile("SCRAWLER.NEW", std::string(c.newWall) == "complete" ? Saved() : "x");
    ASSERT_EQ(RunWall("n"), 0);
    EXPECT_EQ(ReadFile("SCRAWLER.DAT"), c.wall);
    EXPECT_FALSE(Exists("SCRAWLER.NEW"));
    EXPECT_FALSE(Exists("SCRAWLER.OLD"));
  }
}

// A replace by another host leaves this one's knowledge of the name stale
// for a while: the look-ups under the lock try the name again.
TEST_F(WallSaveTest, AStaleWallNameUnderTheLockIsLookedUpAgain) {
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  bool saving = false;
  int stale = 0;
  pc::hostfs::SetFaultHook([&saving, &stale](Call call, const std::string& path) {
    if (EndsWith(path, "/SCRAWLER.LCK")) saving = true;
    if (!saving || call != Call::Stat || !EndsWith(path, "/SCRAWLER.DAT") || stale == 2) return 0;
    ++stale;
    return ESTALE;
  });
  ASSERT_EQ(RunWall("ynew<Enter>"), 0);
  pc::hostfs::SetFaultHook(nullptr);
  EXPECT_EQ(stale, 2);
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), Saved());
  EXPECT_EQ(Trimmed(4), "> new") << "no error report: " << ReportLine();
}

// A share that stops answering holds a call in the kernel as long as it is
// silent: the save gives that call up, reports the error and logs the run,
// and the wall stays as it was.
TEST_F(WallSaveTest, ASaveOnAShareThatDoesNotAnswerEndsWithAnError) {
  const std::string wall = FileOf(Numbered(15));
  pc::hostfs::SetCallLimits({std::chrono::milliseconds(300), std::chrono::milliseconds(50)});
  pc::hostfs::BoundEveryCall(true);
  for (const char* silent : {"/SCRAWLER.LCK", "/SCRAWLER.NEW"}) {
    SCOPED_TRACE(silent);
    fs::remove(Path("SCRAWLER.LCK"));
    WriteFile("SCRAWLER.DAT", wall);
    // From the open of that name on, every call in the wall's directory waits
    // until the test lets it go (5 s at most), and then goes on. The log is
    // kept elsewhere.
    std::mutex m;
    std::condition_variable cv;
    bool released = false, silence = false;
    int waiting = 0;
    pc::hostfs::SetFaultHook([&, silent](Call call, const std::string& path) {
      std::unique_lock<std::mutex> lock(m);
      if (call == Call::Open && EndsWith(path, silent)) silence = true;
      if (!silence || path.find("/wall-") == std::string::npos) return 0;
      ++waiting;
      cv.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
      --waiting;
      cv.notify_all();
      return 0;
    });
    const std::string log =
        (fs::temp_directory_path() / ("silent-" + std::to_string(::getpid()) + ".log")).string();
    const int code = RunWall("ynew<Enter>", {{"SCRAWLER_LOG", "C:" + log}});
    const std::string report = ReportLine();
    {
      std::unique_lock<std::mutex> lock(m);
      released = true;
      cv.notify_all();
      cv.wait(lock, [&] { return waiting == 0; });
    }
    pc::hostfs::SetFaultHook(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(report.rfind("  DOS ERROR: File access denied at ", 0), 0u) << report;
    EXPECT_EQ(ReadFile("SCRAWLER.DAT"), wall);
    std::ifstream in(log, std::ios::binary);
    const std::string logged(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(logged.find(" error 5, exit code 0"), std::string::npos) << logged;
    fs::remove(log);
  }
  pc::hostfs::BoundEveryCall(false);
  pc::hostfs::SetCallLimits({});
}

TEST_F(WallSaveTest, LinksAndStrangersAtTheNamesTheSaveMakesAreNeverWritten) {
  const std::string victim = "a file of someone else\r\n";
  const struct {
    const char* what;
    bool wall;  // a wall file is there (a save), or not (a wall is made)
    void (*plant)(const std::string& at, const std::string& target);
    const char* name;
  } cases[] = {
      {"the new wall a link to a file", false,
       [](const std::string& at, const std::string& t) { fs::create_symlink(t, at); },
       "SCRAWLER.NEW"},
      {"the new wall a hard link to a file", false,
       [](const std::string& at, const std::string& t) { fs::create_hard_link(t, at); },
       "SCRAWLER.NEW"},
      {"the lock a link to nowhere", true,
       [](const std::string& at, const std::string& t) {
         fs::remove(t);
         fs::create_symlink(t, at);
       },
       "SCRAWLER.LCK"},
      {"the lock a link to a file", true,
       [](const std::string& at, const std::string& t) { fs::create_symlink(t, at); },
       "SCRAWLER.LCK"},
      // No lock can be had: the wall is made as in the rewrite in place.
      {"the lock a link to nowhere, no wall yet", false,
       [](const std::string& at, const std::string& t) {
         fs::remove(t);
         fs::create_symlink(t, at);
       },
       "SCRAWLER.LCK"},
      {"the lock a link to a file, no wall yet", false,
       [](const std::string& at, const std::string& t) { fs::create_symlink(t, at); },
       "SCRAWLER.LCK"},
  };
  const std::string target = Outside("victim");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Path("SCRAWLER.DAT"));
    fs::remove(Path(c.name));
    std::ofstream(target, std::ios::binary) << victim;
    if (c.wall) WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
    c.plant(Path(c.name).string(), target);
    const bool linkToNowhere = !fs::exists(target);
    ASSERT_EQ(RunWall(c.wall ? "ynew<Enter>" : "n"), 0);
    EXPECT_EQ(ReadFile("SCRAWLER.DAT"),
              c.wall ? Saved() : FileOf(Lines(15, wall::DefaultWallLine().Str())));
    if (linkToNowhere) {
      EXPECT_FALSE(fs::exists(target));
    } else {
      std::ifstream in(target, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), victim);
    }
  }
  fs::remove(target);
}

TEST_F(WallSaveTest, WhereNoNewWallCanBeMadeTheWallIsRewrittenInPlace) {
  const struct {
    const char* what;
    bool lockFileThere;  // made before the directory was closed
    bool directoryReadOnly;
    bool newWallIsADirectory;
  } cases[] = {
      {"a directory without write permission", false, true, false},
      {"the same with the lock file there", true, true, false},
      {"the new wall's name taken by a directory", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::permissions(Path(""), fs::perms::owner_all);
    fs::remove_all(Path("SCRAWLER.NEW"));
    fs::remove(Path("SCRAWLER.LCK"));
    WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
    if (c.lockFileThere) WriteFile("SCRAWLER.LCK", "");
    if (c.newWallIsADirectory) fs::create_directory(Path("SCRAWLER.NEW"));
    if (c.directoryReadOnly)
      fs::permissions(Path(""), fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_EQ(RunWall("ynew<Enter>"), 0);
    EXPECT_EQ(ReadFile("SCRAWLER.DAT"), Saved());
    EXPECT_EQ(Trimmed(4), "> new") << "no error report";
    EXPECT_EQ(Exists("SCRAWLER.LCK"), c.lockFileThere || !c.directoryReadOnly);
  }
}

TEST_F(WallSaveTest, WhereNoWriteIsPossibleTheSaveFailsAndTheWallStands) {
  const std::string wall = FileOf(Numbered(15));
  WriteFile("SCRAWLER.DAT", wall);
  fs::permissions(Path("SCRAWLER.DAT"), fs::perms::owner_read);
  fs::permissions(Path(""), fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_EQ(RunWall("ynew<Enter>"), 0);
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), wall);
  EXPECT_EQ(ReportLine().rfind("  DOS ERROR: File access denied at ", 0), 0u) << ReportLine();
}

TEST_F(WallSaveTest, AFileSizeLimitIsAFullDiskThatKeepsTheWall) {
  const std::string wall = FileOf(Numbered(15));
  // Files may grow to 200 bytes only: the new wall (or the wall rewritten in
  // place) does not fit. The child keeps the host's action for SIGXFSZ.
  for (const bool directoryReadOnly : {false, true}) {
    SCOPED_TRACE(directoryReadOnly ? "rewritten in place" : "new wall beside the old");
    fs::permissions(Path(""), fs::perms::owner_all);
    WriteFile("SCRAWLER.DAT", wall);
    if (directoryReadOnly) fs::permissions(Path(""), fs::perms::owner_read | fs::perms::owner_exec);
    const int status = InChild([this] {
      std::signal(SIGXFSZ, SIG_DFL);
      rlimit small{200, 200};
      if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 2;
      const int code = RunWall("y" + std::string(70, 'x') + "<Enter>");
      const bool reported = ReportLine().rfind("  I/O ERROR: Disk write error at ", 0) == 0;
      return code == 0 && reported ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile("SCRAWLER.DAT"), wall);
    EXPECT_FALSE(Exists("SCRAWLER.NEW"));
  }
}

TEST_F(WallSaveTest, ANamedPipeForTheWallFileNeitherHangsNorIsWritten) {
  ASSERT_EQ(::mkfifo(Path("SCRAWLER.DAT").c_str(), 0644), 0);
  const int status = InChild([this] { return RunWall("n"); });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fs::symlink_status(Path("SCRAWLER.DAT")).type(), fs::file_type::fifo);
}

TEST_F(WallSaveTest, ANewWallLeftBesideTheWallIsClearedWhenTheWallIsLoaded) {
  Lines stale = Numbered(15);
  stale[0] = "from a save cut short";
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  WriteFile("SCRAWLER.NEW", FileOf(stale));
  ASSERT_EQ(RunWall("n"), 0);
  EXPECT_FALSE(Exists("SCRAWLER.NEW"));
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileOf(Numbered(15)));
  // The sysop starts afresh: the default lines, not the old new wall.
  fs::remove(Path("SCRAWLER.DAT"));
  ASSERT_EQ(RunWall("n"), 0);
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileOf(Lines(15, wall::DefaultWallLine().Str())));
}

}  // namespace
