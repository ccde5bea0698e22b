#include "pc/host/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/host/cellstyle.h"
#include "pc/host/cp437.h"
#include "pc/host/hostoutput.h"
#include "pc/host/keyscript.h"
#include "pc/host/screendump.h"
#include "pc/host/screenshadow.h"
#include "pc/host/screenview.h"
#include "pc/host/termkeys.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace pc {

namespace {

constexpr int kStdin = 0;
constexpr int kStdout = 1;
constexpr int kStderr = 2;
// A program that is busy and does not idle still has its screen drawn this often.
constexpr int64_t kBusyRedrawUs = 50'000;
// Delivery points come by the thousand in a busy second; the terminal is asked
// for keys at most this often, which a typist cannot tell from at once.
constexpr int64_t kInputCheckUs = 1'000;
// Keys read ahead of the program beyond this are lost, as in a full ring.
constexpr size_t kMaxPendingKeys = 4096;

volatile sig_atomic_t resized = 0;
void OnWindowChange(int) {
  resized = 1;
}

// The glyphs need a UTF-8 locale; a terminal today speaks UTF-8 even where
// the environment names none.
void UseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

class Terminal : public HostConsole {
 public:
  Terminal(Machine& machine, const MachineConfig& config)
      : machine_(machine),
        typist_(MakeTypist(machine, config.keyScript)),
        dumpPath_(config.screenDump),
        relay_(kStdout, config.utf8Messages),
        errorRelay_(kStderr, config.utf8Messages) {}
  ~Terminal() override { Stop(); }

  int PollFd() const override { return started_ && !inputClosed_ ? kStdin : -1; }
  void Pump() override;
  int64_t DeadlineUs() const override {
    const int64_t script = typist_ ? typist_->DeadlineUs() : INT64_MAX;
    const Keyboard& keyboard = machine_.Kbd();
    // A key waiting for a program that waits for a key: no reason to sleep.
    if (!pending_.empty() && !keyboard.HasKey() && keyboard.ProgramWaiting()) return 0;
    return std::min(script, started_ ? decoder_.DeadlineUs() : INT64_MAX);
  }
  void Start() override;
  void Stop() override;
  bool StepAside() override;
  void StepBack() override;
  void Present() override;
  void Bell() override {
    ++bells_;
    if (started_) beep();
  }
  int BellsRung() const override { return bells_; }
  void StandardOutput(const char* bytes, size_t count) override { relay_.Write(bytes, count); }
  void StandardError(const char* bytes, size_t count) override { errorRelay_.Write(bytes, count); }

 private:
  void ReadKeys(int64_t nowUs);
  void TypePendingKey();
  void Resize();
  void SetUpColours();
  // The next Present draws the whole screen.
  void RedrawAll() {
    videoCheck_.Invalidate();
    shadow_.Invalidate();
  }
  void FollowCursor();
  void DrawCell(int index);
  void PlaceCursor();
  void FitPairs(CellStyle& style) const;
  short PairOf(const CellStyle& style) const;

  Machine& machine_;
  std::unique_ptr<Typist> typist_;
  std::string dumpPath_;
  StandardOutputRelay relay_;
  StandardOutputRelay errorRelay_;
  TerminalKeyDecoder decoder_;
  std::vector<KeyStroke> keys_;
  std::deque<KeyStroke> pending_;  // read from the terminal, not yet typed
  ScreenFrame frame_;
  VideoChangeCheck videoCheck_;
  ScreenShadow shadow_;
  SCREEN* screen_ = nullptr;
  struct sigaction savedWinch_ {};
  TerminalColours colours_ = TerminalColours::None;
  int cursorVisibility_ = -1;  // as last given to curs_set
  int viewTop_ = 0;            // the screen row on the terminal's first row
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
  UseUtf8Locale();
  // Installed before ncurses starts, so that it leaves window changes to us.
  struct sigaction winch {};
  winch.sa_handler = OnWindowChange;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, &savedWinch_);
  screen_ = newterm(nullptr, stdout, stdin);
  if (!screen_) {
    sigaction(SIGWINCH, &savedWinch_, nullptr);
    const char* term = std::getenv("TERM");
    const std::string line =
        "DOORPC_CONSOLE=tty: the terminal (TERM=" + std::string(term ? term : "") +
        ") cannot be used; running without a screen\n";
    WriteAll(2, line.data(), line.size());
    return;
  }
  set_term(screen_);
  raw();  // every key reaches the program, Ctrl-C and Ctrl-Z included, as on a PC
  noecho();
  nonl();
  keypad(stdscr, FALSE);  // the keys are decoded here, modifiers and all
  typeahead(-1);          // draw even while keys are waiting
  leaveok(stdscr, FALSE);
  SetUpColours();
  erase();
  RedrawAll();
  cursorVisibility_ = -1;
  resized = 0;
  started_ = true;
  relay_.Hold();
  errorRelay_.Hold();
  Present();
}

void Terminal::SetUpColours() {
  colours_ = TerminalColours::None;
  if (!has_colors() || start_color() == ERR) return;
  // Pair 0 is ncurses' own, so black on black has none: 64 pairs do for 8
  // colours, as screen, tmux and the Linux console have.
  if (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) {
    colours_ = TerminalColours::Sixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    colours_ = TerminalColours::Eight;
  } else {
    return;
  }
  const int foregrounds = colours_ == TerminalColours::Sixteen ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = bg == 0 ? 1 : 0; fg < foregrounds; ++fg) {
      init_pair(static_cast<short>(bg * foregrounds + fg),
                static_cast<short>(TerminalColour(static_cast<uint8_t>(fg))),
                static_cast<short>(TerminalColour(static_cast<uint8_t>(bg))));
    }
  }
}

void Terminal::FitPairs(CellStyle& style) const {
  if (colours_ == TerminalColours::None || style.foreground != 0 || style.background != 0) return;
  // Black on black has no pair: a blank in grey on black. Dark grey on
  // black, bold black on 8 colours, is drawn in grey.
  style.invisible = style.invisible || !style.bold;
  style.foreground = 7;
  style.bold = false;
}

short Terminal::PairOf(const CellStyle& style) const {
  switch (colours_) {
    case TerminalColours::Sixteen:
      return static_cast<short>(style.background * 16 + style.foreground);
    case TerminalColours::Eight:
      return static_cast<short>(style.background * 8 + (style.foreground & 7));
    case TerminalColours::None:
      break;
  }
  return 0;
}

void Terminal::Stop() {
  if (stopped_) return;
  stopped_ = true;
  if (started_) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    sigaction(SIGWINCH, &savedWinch_, nullptr);
    started_ = false;
    relay_.Release();
    errorRelay_.Release();
  }
  DumpScreenIfAsked(machine_.Vid(), dumpPath_);
}

bool Terminal::StepAside() {
  if (!started_) return false;
  endwin();  // the terminal's own modes back, for the program
  return true;
}

void Terminal::StepBack() {
  if (!started_) return;
  // The program left the terminal as it liked: draw every cell afresh.
  clearok(curscr, TRUE);
  RedrawAll();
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
    TypePendingKey();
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
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buffer[i], nowUs, keys_);
  }
  decoder_.Expire(nowUs, keys_);
  for (const KeyStroke& key : keys_) {
    if (pending_.size() < kMaxPendingKeys) pending_.push_back(key);
  }
  keys_.clear();
}

void Terminal::TypePendingKey() {
  // A terminal hands over a paste, or keys typed while the door was busy, in
  // one read; the door empties its type-ahead after every key it takes. So
  // the keys wait here and go into the ring one at a time, each once the
  // program has looked for a key and found none, as a typist's would.
  Keyboard& keyboard = machine_.Kbd();
  if (pending_.empty() || keyboard.HasKey() || !keyboard.ProgramWaiting()) return;
  const KeyStroke key = pending_.front();
  pending_.pop_front();
  keyboard.Push(key.ascii, key.scan, key.shiftBits);
}

void Terminal::Resize() {
  resized = 0;
  winsize size{};
  if (::ioctl(kStdout, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  clearok(curscr, TRUE);
  RedrawAll();
  Present();
}

void Terminal::Present() {
  if (!started_) return;
  lastPresentUs_ = machine_.Clk().NowUs();
  if (!videoCheck_.Changed(machine_)) return;
  CaptureFrame(machine_.Vid(), frame_);
  FollowCursor();
  const ScreenShadow::Changes& changes = shadow_.Compare(frame_);
  if (!changes.Any()) return;
  if (changes.everything) {
    erase();
    for (int i = 0; i < frame_.rows * frame_.columns; ++i) DrawCell(i);
  } else {
    for (int i : changes.cells) DrawCell(i);
  }
  PlaceCursor();
  refresh();
}

void Terminal::FollowCursor() {
  if (frame_.rows > LINES || frame_.columns > COLS) {
    // Told once, on standard error, which the terminal shows once the
    // screen is given back: a line written now would tear the screen.
    if (!toldSmaller_) {
      toldSmaller_ = true;
      const std::string line = "DOORPC_CONSOLE=tty: the terminal (" + std::to_string(COLS) + "x" +
                               std::to_string(LINES) + ") is smaller than the screen (" +
                               std::to_string(frame_.columns) + "x" + std::to_string(frame_.rows) +
                               "); the rows shown followed the cursor\n";
      errorRelay_.Write(line.data(), line.size());
    }
  }
  const int top = ViewTop(viewTop_, frame_.cursor.row, frame_.rows, LINES);
  if (top == viewTop_) return;
  viewTop_ = top;
  shadow_.Invalidate();  // every row moves
}

void Terminal::DrawCell(int index) {
  const int row = index / frame_.columns - viewTop_, column = index % frame_.columns;
  if (row < 0 || row >= LINES || column >= COLS) return;
  const uint16_t cell = frame_.cells[static_cast<size_t>(index)];
  CellStyle style = StyleOf(static_cast<uint8_t>(cell >> 8), frame_.monochrome, colours_);
  FitPairs(style);
  wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(static_cast<uint8_t>(cell))), 0};
  if (style.invisible) glyph[0] = L' ';
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.underline) attrs |= A_UNDERLINE;
  if (style.reverse) attrs |= A_REVERSE;
  cchar_t shown;
  setcchar(&shown, glyph, attrs, PairOf(style), nullptr);
  // The bottom right cell cannot advance the cursor and reports it; it is drawn all the same.
  mvadd_wch(row, column, &shown);
}

void Terminal::PlaceCursor() {
  const CursorState& cursor = frame_.cursor;
  const CursorLook look = LookOf(cursor);
  const int row = cursor.row - viewTop_;
  const bool onScreen = cursor.row < frame_.rows && cursor.column < frame_.columns && row >= 0 &&
                        row < LINES && cursor.column < COLS;
  const int visibility = look == CursorLook::Hidden || !onScreen ? 0
                         : look == CursorLook::Block             ? 2
                                                                 : 1;
  if (visibility != cursorVisibility_) {
    curs_set(visibility);
    cursorVisibility_ = visibility;
  }
  if (onScreen) move(row, cursor.column);
}

}  // namespace

std::unique_ptr<HostConsole> MakeTerminalConsole(Machine& machine, const MachineConfig& config) {
  return std::make_unique<Terminal>(machine, config);
}

}  // namespace pc
