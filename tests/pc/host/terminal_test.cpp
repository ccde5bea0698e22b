// The terminal console on a pseudo-terminal: what it draws there, the keys it
// takes from it, and the standard output it holds while it owns the screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/host/backends.h"
#include "pc/host/console.h"
#include "pc/machine.h"

namespace {

constexpr uint16_t kText = 0xB800;
constexpr uint8_t kVideoInt = 0x10;
constexpr uint8_t kKeyboardInt = 0x16;

// While the standard output is the pseudo-terminal, failures are told on the
// standard error, where they can be read.
std::atomic<bool> outputOnTerminal{false};
class FailuresToStderr : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (outputOnTerminal && result.failed()) {
      std::fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name(), result.line_number(),
                   result.message());
    }
  }
};
const bool listening = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new FailuresToStderr);
  return true;
}();

class TerminalConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) GTEST_SKIP() << "this machine has no pseudo-terminals";
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    SetSize(25, 80);
    reader_ = std::thread([this] { Read(); });
    const char* term = std::getenv("TERM");
    savedTerm_ = term ? std::optional<std::string>(term) : std::nullopt;
    ::setenv("TERM", TermName(), 1);
    saved_[0] = ::dup(0);
    saved_[1] = ::dup(1);
    ::dup2(slave_, 0);
    ::dup2(slave_, 1);
    outputOnTerminal = true;

    auto config = pc::MachineConfig::ForTests();
    config.console = pc::ConsoleKind::Terminal;
    pc::Boot(config, pc::AllHostBackends());
    pc::Regs mode;
    mode.ax = 0x0003;
    pc::Intr(kVideoInt, mode);
    Console().Present();
    Output();
  }
  void TearDown() override {
    if (master_ < 0) return;
    pc::PowerOff();
    ::dup2(saved_[0], 0);
    ::dup2(saved_[1], 1);
    outputOnTerminal = false;
    ::close(saved_[0]);
    ::close(saved_[1]);
    if (savedTerm_) {
      ::setenv("TERM", savedTerm_->c_str(), 1);
    } else {
      ::unsetenv("TERM");
    }
    done_ = true;
    reader_.join();
    ::close(slave_);
    ::close(master_);
  }

  virtual const char* TermName() const { return "xterm-256color"; }
  static pc::HostConsole& Console() { return pc::TheMachine().Console(); }
  void SetSize(unsigned short rows, unsigned short columns) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  static void Put(int row, int column, uint8_t ch, uint8_t attr) {
    const uint16_t offset = static_cast<uint16_t>((row * 80 + column) * 2);
    pc::Poke(kText, offset, ch);
    pc::Poke(kText, offset + 1, attr);
  }
  // What the terminal received, once it has gone quiet for a moment.
  std::string Output() {
    using namespace std::chrono_literals;
    size_t seen = SIZE_MAX;
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(20ms);
      std::lock_guard lock(mutex_);
      if (received_.size() == seen) break;
      seen = received_.size();
    }
    std::lock_guard lock(mutex_);
    return std::exchange(received_, {});
  }
  // Delivery points until a key is waiting in the BIOS ring, as a program polls.
  static std::optional<uint16_t> WaitForKey() {
    pc::Machine& m = pc::TheMachine();
    for (int i = 0; i < 200; ++i) {
      m.Clk().Advance(2000);
      pc::Regs r;
      r.SetAh(0x01);
      pc::Intr(kKeyboardInt, r);
      if (!r.Zero()) {
        pc::Regs take;
        pc::Intr(kKeyboardInt, take);
        return take.ax;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  void Read() {
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    while (!done_) {
      if (::poll(&p, 1, 10) <= 0) continue;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      received_.append(buffer, static_cast<size_t>(n));
    }
  }

  int master_ = -1, slave_ = -1;
  int saved_[2] = {-1, -1};
  std::optional<std::string> savedTerm_;
  std::thread reader_;
  std::mutex mutex_;
  std::string received_;
  std::atomic<bool> done_{false};
};

TEST_F(TerminalConsoleTest, DrawsGlyphsInColourAndThenOnlyWhatChanged) {
  Put(0, 0, 0x01, 0x1E);  // yellow on blue
  Put(0, 1, 0xC4, 0x1E);
  Console().Present();
  const std::string first = Output();
  EXPECT_NE(first.find("\u263A\u2500"), std::string::npos);
  EXPECT_NE(first.find("\x1b[93m"), std::string::npos);  // bright yellow: terminal colour 11
  EXPECT_NE(first.find("\x1b[44m"), std::string::npos);  // blue: terminal colour 4

  Console().Present();
  EXPECT_EQ(Output(), "");  // nothing changed, nothing sent

  Put(3, 10, 'Z', 0x07);
  Console().Present();
  const std::string one = Output();
  EXPECT_NE(one.find('Z'), std::string::npos);
  EXPECT_LT(one.size(), 100u) << testing::PrintToString(one);  // a whole screen is thousands
}

// screen, tmux's usual terminal and the Linux console have 8 colours and 64
// colour pairs, one of which is ncurses' own.
class EightColourTerminalTest : public TerminalConsoleTest {
  const char* TermName() const override { return "screen"; }
};

TEST_F(EightColourTerminalTest, DrawsInColourWithBoldForBright) {
  Put(0, 0, 'Y', 0x1E);  // yellow on blue
  Put(0, 1, 'K', 0x00);  // black on black: nothing to see
  Put(0, 2, 'G', 0x08);  // dark grey on black
  Console().Present();
  const std::string shown = Output();
  EXPECT_NE(shown.find("\x1b[33m"), std::string::npos) << testing::PrintToString(shown);
  EXPECT_NE(shown.find("\x1b[44m"), std::string::npos);
  EXPECT_NE(shown.find("\x1b[0;1m"), std::string::npos);  // bold, for bright
  EXPECT_EQ(shown.find('K'), std::string::npos);
  EXPECT_NE(shown.find('G'), std::string::npos);
}

TEST_F(TerminalConsoleTest, HidesTheCursorWhenTheBiosHidesIt) {
  pc::Regs shape;
  shape.SetAh(0x01);
  shape.cx = 0x2000;
  pc::Intr(kVideoInt, shape);
  Console().Present();
  EXPECT_NE(Output().find("\x1b[?25l"), std::string::npos);
}

TEST_F(TerminalConsoleTest, TerminalKeysReachTheBiosRing) {
  Type("\x1b[1;2Ax\x1bh");
  EXPECT_EQ(WaitForKey(), 0x4800);  // Shift-Up
  EXPECT_EQ(WaitForKey(), 0x2D78);
  EXPECT_EQ(WaitForKey(), 0x2300);  // Alt-H
}

TEST_F(TerminalConsoleTest, APasteSurvivesAProgramThatEmptiesItsTypeAhead) {
  Type("abc");
  std::string got;
  for (int i = 0; i < 3; ++i) {
    const auto key = WaitForKey();
    ASSERT_TRUE(key) << "after " << got;
    got += static_cast<char>(*key & 0xFF);
    // As the door after every key: whatever else is in the ring is dropped.
    pc::PokeW(0x40, 0x1A, pc::PeekW(0x40, 0x1C));
  }
  EXPECT_EQ(got, "abc");
}

TEST_F(TerminalConsoleTest, AResizeRedrawsTheWholeScreen) {
  Put(10, 10, 'Q', 0x07);
  Console().Present();
  Output();
  SetSize(50, 100);
  std::raise(SIGWINCH);
  pc::TheMachine().Clk().Advance(60'000);
  pc::TheMachine().Service();
  EXPECT_NE(Output().find('Q'), std::string::npos);
}

TEST_F(TerminalConsoleTest, StandardOutputComesAfterTheTerminalIsGivenBack) {
  Console().StandardOutput("kept for the sysop\n", 19);
  EXPECT_EQ(Output().find("kept"), std::string::npos);
  pc::PowerOff();
  const std::string after = Output();
  const size_t screenLeft = after.find("\x1b[?1049l");
  ASSERT_NE(screenLeft, std::string::npos);
  EXPECT_NE(after.find("kept for the sysop", screenLeft), std::string::npos);
}

}  // namespace
