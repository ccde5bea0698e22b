/*
 * Connects to a node's console socket and runs one poll loop between that socket, the sysop's
 * terminal and, while the node runs a program, a pseudo-terminal. Messages from the node update a
 * stored frame and set a redraw flag, and the loop draws once per pass. Typed bytes go to the node
 * as key messages, or straight to the pseudo-terminal while a program has the screen. The greeting
 * must go out first, and the keyboard is read only after the node's welcome. The reason for ending
 * is kept in the session and turned into the closing message once the screen has been given back.
 */
#include "attach.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/host/consoleaccess.h"
#include "pc/host/consolewire.h"
#include "pc/host/cursesscreen.h"
#include "pc/host/hostoutput.h"

namespace console {

namespace {

namespace wire = pc::wire;
constexpr int kStdin = 0, kStdout = 1, kStderr = 2;

// Set by the signal handler and cleared in the loop, which does the actual resizing outside signal
// context.
volatile sig_atomic_t resized = 0;
void OnWindowChange(int) {
  resized = 1;
}

void Say(const std::string& text) {
  const std::string line = "console: " + text + "\n";
  pc::WriteAll(kStderr, line.data(), line.size());
}

// The pseudo-terminal a program the node runs on this console gets: its
// other end is relayed to the sysop's terminal.
struct Pty {
  // Both stay -1 for a watcher, which never opens the pair; the code that uses the master tests
  // for that.
  int master = -1, slave = -1;
  bool Open() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
    const char* name = ::ptsname(master);
    slave = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    return slave >= 0;
  }
  // Copies the window size of the sysop's terminal to the pseudo-terminal, so that the program
  // lays itself out for the real window. If the size can't be read, the old one stays.
  void FollowSize() const {
    winsize size{};
    if (::ioctl(kStdout, TIOCGWINSZ, &size) == 0) ::ioctl(master, TIOCSWINSZ, &size);
  }
};

class Session {
 public:
  Session(const Attachment& attachment, int fd) : attachment_(attachment), fd_(fd) {}
  // Detaching while a program runs leaves the terminal raw, so the saved settings are put back
  // here before the screen is stopped.
  ~Session() {
    if (shell_) tcsetattr(kStdin, TCSANOW, &saved_);
    screen_.Stop();
  }
  Ended Run();

 private:
  bool Hello();
  bool ReadNode();  // false when the node is gone
  void Heard(wire::Type type, const std::string& payload);
  bool ReadSysop();  // false on the detach key
  void RelayShell();
  void StartShell();
  void EndShell();

  const Attachment& attachment_;
  int fd_;
  Pty pty_;
  pc::CursesScreen screen_;
  pc::ScreenFrame frame_;
  wire::Reader reader_;
  termios saved_{};
  bool welcomed_ = false;
  bool shell_ = false;
  bool draw_ = false;
  Ended ended_ = Ended::NodeEnded;
};

// Sends the role and, for a keyboard, the slave end of the pseudo-terminal. It returns false only
// when no pseudo-terminal could be opened; a refusal is found later by reading the socket.
bool Session::Hello() {
  std::string hello;
  const auto role = attachment_.watch ? wire::Role::Watch : wire::Role::Keyboard;
  wire::Append(hello, wire::Type::Hello, std::string(1, static_cast<char>(role)));
  // A keyboard hands over the terminal for the programs the sysop runs there.
  if (!attachment_.watch && !pty_.Open()) {
    Say(std::string("no pseudo-terminal for the node's programs: ") + std::strerror(errno));
    return false;
  }
  // A node that refuses does so at once, and may have hung up before the
  // hello: what it said is read all the same.
  pc::SendWithDescriptor(fd_, hello, pty_.slave);
  if (pty_.slave >= 0) {
    ::close(pty_.slave);  // the node holds it now
    pty_.slave = -1;
  }
  return true;
}

Ended Session::Run() {
  if (!Hello()) return Ended::Failed;
  sigset_t winch, waiting;
  sigemptyset(&winch);
  sigaddset(&winch, SIGWINCH);
  // SIGWINCH is blocked except inside ppoll, which waits with the mask that lets it through. A
  // resize arriving between the flag check and the wait stays pending and wakes ppoll at once
  // instead of being missed.
  sigprocmask(SIG_BLOCK, &winch, &waiting);
  sigdelset(&waiting, SIGWINCH);
  struct sigaction onWinch {};
  onWinch.sa_handler = OnWindowChange;
  sigemptyset(&onWinch.sa_mask);
  sigaction(SIGWINCH, &onWinch, nullptr);
  // Taken before the welcome starts the screen, so these are the terminal's settings as the sysop
  // had them.
  tcgetattr(kStdin, &saved_);

  while (true) {
    // Rebuilt on each pass with revents at zero, so after an interrupted wait the checks below
    // find nothing ready and only the resize is handled.
    pollfd fds[3] = {{fd_, POLLIN, 0}, {kStdin, POLLIN, 0}, {pty_.master, POLLIN, 0}};
    const nfds_t count = shell_ ? 3 : welcomed_ ? 2 : 1;
    if (::ppoll(fds, count, nullptr, &waiting) < 0 && errno != EINTR) {
      Say(std::string("poll: ") + std::strerror(errno));
      return Ended::Failed;
    }
    if (resized) {
      resized = 0;
      screen_.Resize(kStdout);
      if (pty_.master >= 0) pty_.FollowSize();
      draw_ = true;
    }
    if (fds[0].revents && !ReadNode()) return ended_;
    if (count > 1 && fds[1].revents && !ReadSysop()) return Ended::Detached;
    if (count > 2 && fds[2].revents) RelayShell();
    if (draw_ && !shell_) screen_.Draw(frame_);
    // Cleared even when a program has the screen and nothing was drawn: the frame itself stays
    // current, and the program's end asks for a redraw.
    draw_ = false;
  }
}

bool Session::ReadNode() {
  char buffer[1 << 15];
  ssize_t n;
  do {
    n = ::recv(fd_, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (welcomed_) ended_ = Ended::NodeEnded;
    if (!welcomed_ && ended_ != Ended::Refused) {
      Say("the node hung up before it answered");
      ended_ = Ended::Failed;
    }
    return false;
  }
  reader_.Feed(buffer, static_cast<size_t>(n));
  wire::Type type;
  std::string payload;
  while (reader_.Next(type, payload)) Heard(type, payload);
  if (reader_.Broken()) {
    Say("the node sent what no node sends");
    ended_ = Ended::Failed;
    return false;
  }
  // A refusal ends the session right away, without waiting for the node to hang up.
  return ended_ != Ended::Refused;
}

void Session::Heard(wire::Type type, const std::string& payload) {
  switch (type) {
    case wire::Type::Refused:
      Say(attachment_.path + ": " + payload);
      ended_ = Ended::Refused;
      break;
    case wire::Type::Welcome:
      Say("attached to " + attachment_.path +
          (attachment_.watch ? ", watching" : ", with the keyboard") + "; " + kDetachKeyName +
          " detaches");
      if (!screen_.Start(stdout, stdin)) {
        Say("this terminal cannot show the node's screen");
        ended_ = Ended::Failed;
        break;
      }
      welcomed_ = true;
      break;
    case wire::Type::Screen:
      // The call stands left of the || so that it runs even when a redraw is already due; the
      // other way round, the update would be skipped and the frame would fall behind.
      draw_ = wire::ApplyScreen(payload, frame_) || draw_;
      break;
    case wire::Type::Cells:
      draw_ = wire::ApplyCells(payload, frame_) || draw_;
      break;
    case wire::Type::Bell:
      screen_.Beep();
      break;
    case wire::Type::ShellStart:
      StartShell();
      break;
    case wire::Type::ShellEnd:
      EndShell();
      break;
    default:
      break;
  }
}

bool Session::ReadSysop() {
  char buffer[4096];
  const ssize_t n = ::read(kStdin, buffer, sizeof buffer);
  if (n <= 0) return errno == EINTR || errno == EAGAIN;
  // Bytes before the detach key are still delivered and those after it are dropped: for "ab",
  // Ctrl-], "c", n is 4 and keys is 2, so "ab" goes out and the session ends.
  const char* detach = static_cast<const char*>(std::memchr(buffer, kDetachKey, n));
  const size_t keys = detach ? static_cast<size_t>(detach - buffer) : static_cast<size_t>(n);
  if (keys > 0 && shell_) {
    pc::WriteAll(pty_.master, buffer, keys);
  } else if (keys > 0 && !attachment_.watch) {
    std::string message;
    wire::Append(message, wire::Type::Keys, std::string_view(buffer, keys));
    pc::WriteAll(fd_, message.data(), message.size());
  }
  return detach == nullptr;
}

void Session::StartShell() {
  // A watcher has no pseudo-terminal, so it keeps showing the node's screen.
  if (pty_.master < 0) return;
  // The program's terminal is the pseudo-terminal: this one passes every
  // byte through, and its line discipline does the rest.
  screen_.Suspend();
  termios raw = saved_;
  cfmakeraw(&raw);
  tcsetattr(kStdin, TCSANOW, &raw);
  pty_.FollowSize();
  static constexpr char kClear[] = "\x1b[H\x1b[2J";
  pc::WriteAll(kStdout, kClear, sizeof kClear - 1);
  shell_ = true;
}

void Session::RelayShell() {
  char buffer[4096];
  const ssize_t n = ::read(pty_.master, buffer, sizeof buffer);
  if (n > 0) pc::WriteAll(kStdout, buffer, static_cast<size_t>(n));
}

void Session::EndShell() {
  // Covers a watcher, for whom the start was ignored and whose screen was never suspended.
  if (!shell_) return;
  // What the program wrote last is shown before the screen comes back.
  pollfd left{pty_.master, POLLIN, 0};
  while (::poll(&left, 1, 0) > 0 && (left.revents & POLLIN)) RelayShell();
  tcsetattr(kStdin, TCSANOW, &saved_);
  shell_ = false;
  screen_.Resume();
  draw_ = true;
}

}  // namespace

Ended Attach(const Attachment& attachment) {
  std::string error;
  const int fd = pc::ConnectToConsole(attachment.path, &error);
  if (fd < 0) {
    Say(error);
    return Ended::Failed;
  }
  Ended ended;
  {
    // The inner block ends the session before the messages below, so they are written after the
    // screen has stopped.
    Session session(attachment, fd);
    ended = session.Run();
  }
  ::close(fd);
  if (ended == Ended::Detached) Say("detached from " + attachment.path + "; the node goes on");
  if (ended == Ended::NodeEnded) Say("the node at " + attachment.path + " has ended");
  return ended;
}

}  // namespace console
