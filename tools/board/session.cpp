#include "session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "boardfiles.h"
#include "connection.h"
#include "door/hostrecords.h"
#include "text.h"

extern char** environ;

namespace board {

namespace {
using door::DoorInfo;

constexpr size_t kNameMax = 30;
constexpr int kCom1Fd = 3;  // where the door finds the caller (DOORPC_COM1=fd:3)
constexpr int kNoDoor = 127;

// The board is stopping: a door that runs is hung up on and ends on its own
// path; between doors the session just ends.
volatile std::sig_atomic_t stopAsked = 0;
volatile pid_t doorPid = 0;
void OnStop(int) {
  stopAsked = 1;
  if (doorPid > 0) {
    ::kill(doorPid, SIGHUP);
  } else {
    ::_exit(0);
  }
}

std::string DropPath(const ServeSettings& s, int node) {
  return (std::filesystem::path(s.dir) / DropFileName(node)).string();
}

// The drop file of this call: a remote ANSI caller on COM1 through the
// chosen driver, with the minutes left.
DoorInfo CallersDropFile(const ServeSettings& s, int node, const std::string& name, int minutes) {
  DoorInfo info;
  SetDropDefaults(info, node);
  info.Set(DoorInfo::UserName, rtl::PString(name));
  info.Set(DoorInfo::LocalCall, 0);
  info.Set(DoorInfo::AnsiCaller, 1);
  info.Set(DoorInfo::ComPort, 1);
  info.Set(DoorInfo::CommDriver, s.fossil ? door::kFossilCommDriver : 0);
  info.Set(DoorInfo::TimeLeft, static_cast<int16_t>(minutes));
  return info;
}

std::string ConsolePath(const ServeSettings& s, int node) {
  return std::filesystem::absolute(std::filesystem::path(s.dir) / ConsoleSocketName(node)).string();
}

// A console the door could not take away with it (killed) goes with the node.
void RemoveConsole(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
}

// The door's environment: the board's own, with the board directory and the
// node's COM1 on the caller's socket, and its screen and keyboard on the
// node's console socket for the sysop.
std::vector<std::string> DoorEnvironment(const ServeSettings& s, int node, bool utf8) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string v = *e;
    if (v.rfind("PCEXPRESS=", 0) == 0 || v.rfind("DOORPC_COM1=", 0) == 0 ||
        v.rfind("DOORPC_FOSSIL=", 0) == 0 || v.rfind("DOORPC_CONSOLE=", 0) == 0) {
      continue;
    }
    env.push_back(v);
  }
  env.push_back("PCEXPRESS=" + s.dosDir);
  env.push_back("DOORPC_COM1=fd:" + std::to_string(kCom1Fd) + ",telnet" + (utf8 ? ",utf8" : ""));
  env.push_back(std::string("DOORPC_FOSSIL=") + (s.fossil ? "on" : "off"));
  env.push_back("DOORPC_CONSOLE=socket:" + ConsolePath(s, node) +
                (s.consoleGroup.empty() ? "" : ",group=" + s.consoleGroup));
  return env;
}

// Runs the door on the node and waits for it; its exit code, or -1 when it
// did not end by itself. A stop of the board is a hang-up for the door.
int RunDoor(const ServeSettings& s, int node, int fd, bool utf8) {
  const std::vector<std::string> env = DoorEnvironment(s, node, utf8);
  const std::string nodeSwitch = "-N:" + std::to_string(node);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) std::signal(signal, SIG_DFL);
    ::dup2(fd, kCom1Fd);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(2, 1);  // the door's console messages join the board's log
    for (int other = kCom1Fd + 1; other < 1024; ++other) ::close(other);
    if (::chdir(s.dir.c_str()) != 0) ::_exit(kNoDoor);
    std::vector<char*> envp;
    for (const std::string& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(s.door.c_str()), const_cast<char*>(nodeSwitch.c_str()),
                    nullptr};
    ::execve(s.door.c_str(), argv, envp.data());
    ::_exit(kNoDoor);
  }
  doorPid = pid;
  if (stopAsked) ::kill(pid, SIGHUP);
  int status = 0;
  pid_t done;
  while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  doorPid = 0;
  RemoveConsole(ConsolePath(s, node));
  return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each field of the drop file that the door changed, as "Name old -> new".
std::vector<std::string> ChangedFields(const DoorInfo& before, const DoorInfo& after) {
  std::vector<std::string> changes;
  for (const FieldSpec& spec : DoorInfoFields()) {
    const std::string was = FieldText(before, spec), now = FieldText(after, spec);
    if (was != now) changes.push_back(std::string(spec.name) + " " + was + " -> " + now);
  }
  return changes;
}

// Y or N from the caller; false also when the caller hangs up.
bool AskYesNo(Connection& c, const std::string& question) {
  c.Send(question);
  for (;;) {
    const int key = c.ReadKey();
    if (key == 'y' || key == 'Y') {
      c.Send("Y\r\n");
      return true;
    }
    if (key < 0 || key == 'n' || key == 'N') {
      if (key >= 0) c.Send("N\r\n");
      return false;
    }
  }
}
// The caller's own terminal decides: "é" sent as UTF-8 shows as one letter
// only on a terminal that speaks it.
bool CallerSpeaksUtf8(const ServeSettings& s, Connection& c) {
  switch (s.charset) {
    case ServeSettings::Charset::Cp437:
      return false;
    case ServeSettings::Charset::Utf8:
      return true;
    case ServeSettings::Charset::Ask:
      break;
  }
  return AskYesNo(c, "\r\nDo you see an e with an accent here: \xC3\xA9 (Y/N)? ");
}
}  // namespace

void Log(const std::string& text) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string line = std::string(stamp) + " board: " + text + "\n";
  [[maybe_unused]] const ssize_t n = ::write(2, line.data(), line.size());
}

void LogNode(int node, const std::string& text) {
  Log("node " + std::to_string(node) + ": " + text);
}

void RunSession(const ServeSettings& s, int node, int fd) {
  // A session of its own: the terminal's Ctrl-C and hang-up reach the board,
  // which stops its sessions with SIGTERM.
  ::setsid();
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGHUP}) ::sigaction(signal, &stop, nullptr);
  std::signal(SIGINT, SIG_IGN);
  Connection c(fd);
  LogNode(node, "call from " + c.Peer());
  c.Send("\r\n" + s.boardName + ", node " + std::to_string(node) + ".\r\n");
  // The terminal's character set first: the name is read in it.
  const bool utf8 = CallerSpeaksUtf8(s, c);
  c.Send("\r\nWhat is your name? ");
  const std::string name = c.ReadLine(kNameMax, utf8);
  if (name.empty()) {
    LogNode(node, "the caller hung up before giving a name");
    return;
  }
  const std::string shownName = Printable(rtl::PString(name));
  LogNode(node, shownName + " is on");
  if (utf8) LogNode(node, "the caller's terminal speaks UTF-8");
  LogNode(node, "the sysop's console: console " + ConsolePath(s, node));
  int minutes = s.minutes;
  while (!stopAsked) {
    const DoorInfo before = CallersDropFile(s, node, name, minutes);
    std::string error;
    if (!WriteHostFile(DropPath(s, node),
                       std::string(reinterpret_cast<const char*>(before.Bytes()), DoorInfo::kSize),
                       error)) {
      LogNode(node, error);
      c.Send("\r\nSorry, the door cannot be opened now.\r\n");
      return;
    }
    c.Send("\r\n");
    const int code = RunDoor(s, node, c.Fd(), utf8);
    LogNode(node, code < 0 ? "the door did not end by itself"
                           : "the door ended with exit code " + std::to_string(code));
    const std::optional<std::string> back = ReadHostFile(DropPath(s, node));
    if (back && back->size() >= DoorInfo::kSize) {
      DoorInfo after;
      std::memcpy(after.Bytes(), back->data(), DoorInfo::kSize);
      const std::vector<std::string> changes = ChangedFields(before, after);
      if (changes.empty()) LogNode(node, "the drop file came back unchanged");
      for (const std::string& change : changes) LogNode(node, "changed " + change);
      minutes = after.Get(DoorInfo::TimeLeft);
    } else {
      LogNode(node, "the drop file did not come back whole");
    }
    // The board stops: the door was hung up on, and so is the caller.
    if (stopAsked) {
      LogNode(node, "the board stops; hung up");
      return;
    }
    if (!c.StillThere()) {
      LogNode(node, "the line is down");
      return;
    }
    if (minutes <= 0) {
      c.Send("\r\nYour time is up. Goodbye!\r\n");
      LogNode(node, "no time left; hung up");
      return;
    }
    if (!AskYesNo(c, "\r\n\r\nRun the door again (Y/N)? ")) break;
  }
  c.Send("Goodbye!\r\n");
  LogNode(node, shownName + " left");
}

}  // namespace board
