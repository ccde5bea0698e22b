#include "pc/host/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "pc/clock.h"
#include "pc/host/cursesscreen.h"
#include "pc/host/hostoutput.h"
#include "pc/host/keyfeed.h"
#include "pc/host/keyscript.h"
#include "pc/host/screendump.h"
#include "pc/host/screenshadow.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace pc {

namespace {

constexpr int kStdin = 0;
constexpr int kStdout = 1;
constexpr int kStderr = 2;
// A program that is busy and does not idle still has its screen drawn this
// often: drawn at every delivery point, the drawing would cost more than the
// program's work; drawn only when it idles, a long job shows nothing.
constexpr int64_t kBusyRedrawUs = 50'000;
// Delivery points come by the thousand in a busy second; the terminal is asked
// for keys at most this often, which a typist cannot tell from at once. Asked
// at every one, a busy door makes a system call per delivery point.
constexpr int64_t kInputCheckUs = 1'000;

volatile sig_atomic_t resized = 0;
void OnWindowChange(int) {
  resized = 1;
}

class Terminal : public HostConsole {
 public:
  Terminal(Machine& machine, const MachineConfig& config)
      : machine_(machine),
        typist_(MakeTypist(machine, config.keyScript)),
        dumpPath_(config.screenDump),
        relay_(kStdout, config.utf8Messages),
        errorRelay_(kStderr, config.utf8Messages),
        keys_(machine.Kbd()) {}
  ~Terminal() override { Stop(); }

  int PollFd() const override { return started_ && !inputClosed_ ? kStdin : -1; }
  void Pump() override;
  int64_t DeadlineUs() const override {
    const int64_t script = typist_ ? typist_->DeadlineUs() : INT64_MAX;
    return std::min(script, started_ ? keys_.DeadlineUs() : INT64_MAX);
  }
  void Start() override;
  void Stop() override;
  ProgramTerminal StepAside() override;
  void StepBack() override;
  void Present() override;
  void Bell() override {
    ++bells_;
    if (started_) screen_.Beep();
  }
  int BellsRung() const override { return bells_; }
  void StandardOutput(const char* bytes, size_t count) override { relay_.Write(bytes, count); }
  void StandardError(const char* bytes, size_t count) override { errorRelay_.Write(bytes, count); }

 private:
  void ReadKeys(int64_t nowUs);
  void Resize();
  void TellSmaller();

  Machine& machine_;
  std::unique_ptr<Typist> typist_;
  std::string dumpPath_;
  StandardOutputRelay relay_;
  StandardOutputRelay errorRelay_;
  TerminalKeyFeed keys_;
  ScreenFrame frame_;
  VideoChangeCheck videoCheck_;
  CursesScreen screen_;
  struct sigaction savedWinch_ {};
  bool toldSmaller_ = false;
  int bells_ = 0;
  int64_t lastPresentUs_ = 0;
  int64_t lastReadUs_ = INT64_MIN / 2;
  bool started_ = false;
  bool stopped_ = false;
  bool inputClosed_ = false;
};

void Terminal::Start() {
  if (started_) return;
  stopped_ = false;
  // Installed before ncurses starts, so that it leaves window changes to us.
  struct sigaction winch {};
  winch.sa_handler = OnWindowChange;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, &savedWinch_);
  if (!screen_.Start(stdout, stdin)) {
    sigaction(SIGWINCH, &savedWinch_, nullptr);
    const char* term = std::getenv("TERM");
    const std::string line =
        "DOORPC_CONSOLE=tty: the terminal (TERM=" + std::string(term ? term : "") +
        ") cannot be used; running without a screen\n";
    WriteAll(2, line.data(), line.size());
    return;
  }
  videoCheck_.Invalidate();
  resized = 0;
  started_ = true;
  relay_.Hold();
  errorRelay_.Hold();
  Present();
}

void Terminal::Stop() {
  if (stopped_) return;
  stopped_ = true;
  if (started_) {
    screen_.Stop();
    sigaction(SIGWINCH, &savedWinch_, nullptr);
    started_ = false;
    relay_.Release();
    errorRelay_.Release();
  }
  DumpScreenIfAsked(machine_.Vid(), dumpPath_);
}

ProgramTerminal Terminal::StepAside() {
  if (!started_) return {};
  screen_.Suspend();  // the terminal's own modes back, for the program
  return {kStdin, kStdout};
}

void Terminal::StepBack() {
  if (!started_) return;
  screen_.Resume();
  videoCheck_.Invalidate();
  Present();
}

void Terminal::Pump() {
  if (started_) {
    const int64_t now = machine_.Clk().NowUs();
    if (now - lastReadUs_ >= kInputCheckUs) {
      lastReadUs_ = now;
      if (resized) Resize();
      ReadKeys(now);
    }
    keys_.TypePending();
    if (now - lastPresentUs_ >= kBusyRedrawUs) Present();
  }
  if (typist_) typist_->Pump();
}

void Terminal::ReadKeys(int64_t nowUs) {
  pollfd input{kStdin, POLLIN, 0};
  uint8_t buffer[256];
  while (!inputClosed_ && ::poll(&input, 1, 0) > 0) {
    const ssize_t n = ::read(kStdin, buffer, sizeof buffer);
    if (n <= 0) {
      // The terminal hung up: nothing more will come, and poll must not spin on it.
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) inputClosed_ = true;
      break;
    }
    keys_.Feed(buffer, static_cast<size_t>(n), nowUs);
  }
  keys_.Expire(nowUs);
}

void Terminal::Resize() {
  resized = 0;
  screen_.Resize(kStdout);
  videoCheck_.Invalidate();
  Present();
}

void Terminal::Present() {
  if (!started_) return;
  lastPresentUs_ = machine_.Clk().NowUs();
  if (!videoCheck_.Changed(machine_)) return;
  CaptureFrame(machine_.Vid(), frame_);
  screen_.Draw(frame_);
  if (screen_.ShowedPart()) TellSmaller();
}

void Terminal::TellSmaller() {
  // Told once, on standard error, which the terminal shows once the screen
  // is given back: a line written now would tear the screen.
  if (toldSmaller_) return;
  toldSmaller_ = true;
  const std::string line = "DOORPC_CONSOLE=tty: the terminal (" +
                           std::to_string(screen_.TerminalColumns()) + "x" +
                           std::to_string(screen_.TerminalRows()) +
                           ") is smaller than the screen (" + std::to_string(frame_.columns) + "x" +
                           std::to_string(frame_.rows) + "); the rows shown followed the cursor\n";
  errorRelay_.Write(line.data(), line.size());
}

}  // namespace

std::unique_ptr<HostConsole> MakeTerminalConsole(Machine& machine, const MachineConfig& config) {
  return std::make_unique<Terminal>(machine, config);
}

}  // namespace pc
