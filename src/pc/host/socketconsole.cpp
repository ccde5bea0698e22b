#include "pc/host/socketconsole.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/host/consoleaccess.h"
#include "pc/host/consolewire.h"
#include "pc/host/headless.h"
#include "pc/host/hostoutput.h"
#include "pc/host/keyfeed.h"
#include "pc/host/screenshadow.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace pc {

namespace {

// A console that lets this much of the screen pile up unread is stalled: it
// is dropped, so that it never holds the node.
constexpr size_t kMaxUnsent = 1 << 16;
constexpr size_t kMaxConsoles = 16;
// A program that is busy and does not idle still has its screen sent this often.
constexpr int64_t kBusyRedrawUs = 50'000;
// How long the console that hands over its terminal is given to hear that a
// program takes it.
constexpr int kShellNoticeMs = 500;

class SocketConsole;

// One attached console: a source of its own in the idle call's poll set.
class Attached : public PollSource {
 public:
  Attached(SocketConsole& owner, int fd) : owner_(owner), fd_(fd) { SetQuiet(true); }
  ~Attached() override {
    ::close(fd_);
    if (terminal_ >= 0) ::close(terminal_);
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

  int PollFd() const override { return gone_ ? -1 : fd_; }
  void Readable() override { SetQuiet(false); }
  void Pump() override;
  void BeforeWait() override { Flush(); }

  // Queues bytes for the console; one that lets too much pile up is dropped.
  void Send(const std::string& bytes) {
    if (gone_) return;
    if (unsent_.size() + bytes.size() > kMaxUnsent) {
      gone_ = true;
      return;
    }
    unsent_ += bytes;
    Flush();
  }
  // Waits a little for what is queued to go out.
  void FlushWithin(int ms) {
    Flush();
    pollfd out{fd_, POLLOUT, 0};
    while (!gone_ && !unsent_.empty() && ::poll(&out, 1, ms) > 0) Flush();
  }
  bool Gone() const { return gone_; }
  void Drop() { gone_ = true; }
  int Fd() const { return fd_; }
  int Terminal() const { return terminal_; }

  wire::Role role = wire::Role::Status;
  bool welcomed = false;

 private:
  void Flush() {
    while (!gone_ && !unsent_.empty()) {
      const ssize_t n = ::send(fd_, unsent_.data(), unsent_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        unsent_.erase(0, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) gone_ = true;
        return;
      }
    }
  }

  SocketConsole& owner_;
  int fd_;
  int terminal_ = -1;  // the terminal a keyboard console handed over, for programs
  wire::Reader reader_;
  std::string unsent_;
  bool gone_ = false;
};

class SocketConsole : public HostConsole {
 public:
  SocketConsole(Machine& machine, const MachineConfig& config)
      : machine_(machine),
        headless_(MakeHeadlessConsole(machine, config)),
        path_(config.consoleSocket),
        group_(config.consoleGroup),
        keys_(machine.Kbd()) {
    if (!path_.starts_with("/")) {
      // The node removes its socket at its end, wherever it is then.
      char here[4096];
      if (::getcwd(here, sizeof here)) path_ = std::string(here) + "/" + path_;
    }
    UpdateQuiet();
  }
  ~SocketConsole() override { Stop(); }

  int PollFd() const override { return listener_.fd; }
  void Readable() override {
    incoming_ = true;
    SetQuiet(false);
  }
  void Pump() override;
  int64_t DeadlineUs() const override {
    return std::min(headless_->DeadlineUs(), keys_.DeadlineUs());
  }
  void Start() override;
  void Stop() override;
  ProgramTerminal StepAside() override;
  void StepBack() override;
  // The screen goes out once the caller's line has had what the program sent
  // (the lines' BeforeWait come first): a caller never waits on a console.
  void Present() override { screenDue_ = !consoles_.empty(); }
  void BeforeWait() override {
    if (!screenDue_) return;
    screenDue_ = false;
    SendScreen();
  }
  void Bell() override {
    ++bells_;
    std::string bell;
    wire::Append(bell, wire::Type::Bell);
    SendToWatchers(bell);
  }
  int BellsRung() const override { return bells_; }
  void StandardOutput(const char* bytes, size_t count) override {
    headless_->StandardOutput(bytes, count);
  }
  void StandardError(const char* bytes, size_t count) override {
    headless_->StandardError(bytes, count);
  }

  // What an attached console said.
  void Heard(Attached& console, wire::Type type, const std::string& payload);

 private:
  void Accept();
  void Welcome(Attached& console);
  void Refuse(Attached& console, const std::string& why);
  std::string StatusText() const;
  void SendToWatchers(const std::string& bytes);
  // Sends what changed on the screen to every attached console.
  void SendScreen();
  void Reap();
  void UpdateQuiet() {
    SetQuiet(!incoming_ && consoles_.empty() && headless_->Quiet() && !typing_);
  }
  Attached* KeyboardHolder() const {
    for (const auto& c : consoles_) {
      if (c->welcomed && c->role == wire::Role::Keyboard && !c->Gone()) return c.get();
    }
    return nullptr;
  }

  Machine& machine_;
  std::unique_ptr<HostConsole> headless_;
  std::string path_;
  std::string group_;
  ConsoleListener listener_;
  std::vector<std::unique_ptr<Attached>> consoles_;
  TerminalKeyFeed keys_;
  VideoChangeCheck videoCheck_;
  ScreenShadow shadow_;
  ScreenFrame frame_;
  std::string message_;
  int64_t lastPresentUs_ = 0;
  time_t since_ = 0;
  int bells_ = 0;
  bool incoming_ = false;
  bool typing_ = false;  // keys are still to be typed
  bool screenDue_ = false;
  bool listening_ = false;
  bool stopped_ = false;
};

void Attached::Pump() {
  char buffer[4096];
  while (!gone_) {
    int passed = -1;
    const ssize_t n = ReceiveWithDescriptor(fd_, buffer, sizeof buffer, &passed);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      gone_ = true;  // detached
    }
    if (passed >= 0) {
      // Only a keyboard's hello hands over a terminal; any other is let go.
      if (terminal_ < 0 && !welcomed && ::isatty(passed)) {
        terminal_ = passed;
      } else {
        ::close(passed);
      }
    }
    if (n <= 0) break;
    reader_.Feed(buffer, static_cast<size_t>(n));
    wire::Type type;
    std::string payload;
    while (!gone_ && reader_.Next(type, payload)) owner_.Heard(*this, type, payload);
    if (reader_.Broken()) gone_ = true;
  }
  SetQuiet(true);
}

void SocketConsole::Start() {
  headless_->Start();
  if (listening_ || stopped_) return;
  std::string error;
  listener_ = ListenForConsoles(path_, group_, &error);
  if (listener_.fd < 0) {
    const std::string line =
        "DOORPC_CONSOLE=socket:" + path_ + ": " + error + "; running without a console\n";
    WriteAll(2, line.data(), line.size());
    return;
  }
  listening_ = true;
  since_ = std::time(nullptr);
}

void SocketConsole::Stop() {
  if (stopped_) return;
  stopped_ = true;
  for (auto& c : consoles_) machine_.RemovePollSource(c.get());
  consoles_.clear();
  if (listening_) {
    // Every end of the node takes its console away with it.
    ::close(listener_.fd);
    ::unlink(path_.c_str());
    listener_.fd = -1;
    listening_ = false;
  }
  headless_->Stop();
}

void SocketConsole::Pump() {
  if (!headless_->Quiet()) headless_->Pump();
  if (incoming_) Accept();
  Reap();
  const int64_t now = machine_.Clk().NowUs();
  keys_.Expire(now);
  keys_.TypePending();
  typing_ = keys_.DeadlineUs() != INT64_MAX;
  if (!consoles_.empty() && now - lastPresentUs_ >= kBusyRedrawUs) SendScreen();
  UpdateQuiet();
}

void SocketConsole::Accept() {
  incoming_ = false;
  while (true) {
    const int fd = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    auto console = std::make_unique<Attached>(*this, fd);
    std::string who;
    if (!PeerMayAttach(fd, listener_, &who)) {
      Refuse(*console, who + " may not attach to this node's console");
      continue;
    }
    if (consoles_.size() >= kMaxConsoles) {
      Refuse(*console, "this node has as many consoles attached as it takes");
      continue;
    }
    machine_.AddPollSource(console.get());
    console->Readable();  // its hello may be there already
    consoles_.push_back(std::move(console));
  }
}

void SocketConsole::Refuse(Attached& console, const std::string& why) {
  std::string refusal;
  wire::Append(refusal, wire::Type::Refused, why);
  console.Send(refusal);
  console.Drop();
}

void SocketConsole::Heard(Attached& console, wire::Type type, const std::string& payload) {
  if (!console.welcomed) {
    if (type != wire::Type::Hello || payload.size() != 1) return console.Drop();
    console.role = static_cast<wire::Role>(payload[0]);
    switch (console.role) {
      case wire::Role::Status: {
        std::string status;
        wire::Append(status, wire::Type::Status, StatusText());
        console.Send(status);
        return console.Drop();
      }
      case wire::Role::Keyboard:
        if (KeyboardHolder()) {
          return Refuse(console,
                        "another console has this node's keyboard; --watch watches beside it");
        }
        break;
      case wire::Role::Watch:
        break;
      default:
        return console.Drop();
    }
    Welcome(console);
    return;
  }
  if (type == wire::Type::Keys && console.role == wire::Role::Keyboard) {
    keys_.Feed(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
               machine_.Clk().NowUs());
    typing_ = true;
    machine_.Changed();
  }
}

void SocketConsole::Welcome(Attached& console) {
  bool others = false;
  for (const auto& c : consoles_) others = others || (c->welcomed && !c->Gone());
  std::string welcome;
  wire::Append(welcome, wire::Type::Welcome, std::string(1, static_cast<char>(console.role)));
  console.Send(welcome);
  if (others) {
    // The others have the screen as it was sent last; bring them up to date
    // first, so that all go on from the same screen.
    SendScreen();
    message_.clear();
    wire::AppendScreen(message_, frame_);
    console.welcomed = true;
    console.Send(message_);
    return;
  }
  console.welcomed = true;
  videoCheck_.Invalidate();
  shadow_.Invalidate();
  SendScreen();
}

std::string SocketConsole::StatusText() const {
  int watching = 0;
  for (const auto& c : consoles_) watching += c->welcomed && !c->Gone() ? 1 : 0;
  return "since " + std::to_string(since_) + "\nattached " + std::to_string(watching) +
         "\nkeyboard " + (KeyboardHolder() ? "held" : "free") + "\n";
}

void SocketConsole::Reap() {
  for (size_t i = 0; i < consoles_.size();) {
    if (consoles_[i]->Gone()) {
      machine_.RemovePollSource(consoles_[i].get());
      consoles_.erase(consoles_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void SocketConsole::SendToWatchers(const std::string& bytes) {
  for (auto& c : consoles_) {
    if (c->welcomed) c->Send(bytes);
  }
}

void SocketConsole::SendScreen() {
  if (consoles_.empty()) return;
  lastPresentUs_ = machine_.Clk().NowUs();
  if (!videoCheck_.Changed(machine_)) return;
  CaptureFrame(machine_.Vid(), frame_);
  const ScreenShadow::Changes& changes = shadow_.Compare(frame_);
  if (!changes.Any()) return;
  message_.clear();
  if (changes.everything) {
    wire::AppendScreen(message_, frame_);
  } else {
    wire::AppendCells(message_, frame_, changes.cells);
  }
  SendToWatchers(message_);
}

ProgramTerminal SocketConsole::StepAside() {
  Attached* holder = KeyboardHolder();
  if (!holder || holder->Terminal() < 0) return {};
  SendScreen();
  std::string notice;
  wire::Append(notice, wire::Type::ShellStart);
  holder->Send(notice);
  holder->FlushWithin(kShellNoticeMs);
  return {holder->Terminal(), holder->Terminal()};
}

void SocketConsole::StepBack() {
  std::string notice;
  wire::Append(notice, wire::Type::ShellEnd);
  if (Attached* holder = KeyboardHolder()) holder->Send(notice);
  // Whoever attached meanwhile waited; the screen goes to all afresh.
  Reap();
  shadow_.Invalidate();
  videoCheck_.Invalidate();
  SendScreen();
}

}  // namespace

std::unique_ptr<HostConsole> MakeSocketConsole(Machine& machine, const MachineConfig& config) {
  return std::make_unique<SocketConsole>(machine, config);
}

}  // namespace pc
