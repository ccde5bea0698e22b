// The sysop's hot keys in whole door runs on a board: a remote ANSI caller on
// node 3, the sysop's keys typed at the local keyboard as a key script, the
// caller's bytes and the drop file as the door leaves them.
#include "door/hotkeys.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "console/screen.h"
#include "door/doorinit.h"
#include "door/keys.h"
#include "door/lineedit.h"
#include "door/statusbar.h"
#include "pc/speaker.h"
#include "rtl/crt.h"
#include "support/board_layout.h"

namespace {

namespace Drop = layout::Drop;
namespace Config = layout::Config;

constexpr size_t kChatColor1At = 3662;
constexpr size_t kChatColor2At = 3673;

const std::string kSysopColor = "\x1b[0;1;33m";
const std::string kCallerColor = "\x1b[0;1;36m";
constexpr int64_t kSecond = 1000000;

struct DropFields {
  uint16_t level = 100;
  int16_t minutes = 40;
  uint8_t vip = 0, kill = 0;
  friend bool operator==(const DropFields&, const DropFields&) = default;
};

void PrintTo(const DropFields& f, std::ostream* os) {
  *os << "level " << f.level << ", " << f.minutes << " min, vip " << int{f.vip} << ", kill "
      << int{f.kill};
}

// Runs an action once the machine time has reached atUs: a caller's bytes,
// or a look at the screen while the door waits in a key loop of its own.
class AtMachineTime : public pc::PollSource {
 public:
  AtMachineTime(int64_t atUs, std::function<void()> action)
      : atUs_(atUs), action_(std::move(action)) {
    pc::TheMachine().AddPollSource(this);
  }
  ~AtMachineTime() override { pc::TheMachine().RemovePollSource(this); }
  int PollFd() const override { return -1; }
  int64_t DeadlineUs() const override { return done_ ? INT64_MAX : atUs_; }
  void Pump() override {
    if (done_ || pc::TheMachine().Clk().NowUs() < atUs_) return;
    done_ = true;
    action_();
  }

 private:
  int64_t atUs_;
  std::function<void()> action_;
  bool done_ = false;
};

class HotKeyTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    MakeBoard({});
  }

  // The caller's drop file with these fields, the rest random; the board's
  // configuration names the board and keeps its screens in the board directory.
  void MakeBoard(const DropFields& fields) {
    drop = RandomBytes(Drop::kSize, 3);
    PutWord(drop, Drop::SecurityLevel, fields.level);
    PutWord(drop, Drop::TimeLeft, static_cast<uint16_t>(fields.minutes));
    drop[Drop::Vip] = static_cast<char>(fields.vip);
    drop[Drop::KillUser] = static_cast<char>(fields.kill);
    drop[Drop::AnsiCaller] = 1;
    drop[Drop::LocalCall] = 0;
    drop[Drop::ComPort] = 1;
    drop[Drop::CommDriver] = 0;
    PutWord(drop, Drop::BaudRate, 38400);
    PutWord(drop, Drop::BaudRate + 2, 0);
    PutWord(drop, Drop::ScreenLines, 25);
    PutString(drop, Drop::UserName, "Ann Caller");
    MakeFile("PCEDOOR.DA3", drop);
    std::string board = RandomBytes(Config::kSize, 4);
    PutString(board, Config::BoardName, "Night Owl");
    PutString(board, Config::DisplayDir, Dos(""));
    PutString(board, kChatColor1At, kSysopColor);
    PutString(board, kChatColor2At, kCallerColor);
    MakeFile("EXPRESS.CF3", board);
  }

  // The door reads keys until the program ends; the caller types nothing
  // unless the test queues bytes.
  int Run(const std::string& keys) {
    config.commandTail = "-N:3";
    config.keyScript = keys;
    BootDoor();
    return rtl::RunProgram([] {
      door::DoorInit();
      for (;;) door::GetKey();
    });
  }

  // On the board as SetUp made it, the door reads keys until the sysop types
  // "x"; then check runs, and the program ends. A look may run one second in.
  int RunUntilX(
      const std::string& keys, const std::function<void()>& check = [] {},
      const std::function<void()>& look = [] {}) {
    MakeBoard({});
    config.commandTail = "-N:3";
    config.keyScript = keys;
    BootDoor();
    AtMachineTime oneSecondIn(kSecond, look);
    return rtl::RunProgram([&] {
      door::DoorInit();
      while (door::GetKey() != 'x') {
      }
      check();
    });
  }

  DropFields DropAfterwards() const {
    const std::string bytes = HostBytes("PCEDOOR.DA3");
    auto word = [&](size_t at) {
      return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                   static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    return {word(Drop::SecurityLevel), static_cast<int16_t>(word(Drop::TimeLeft)),
            static_cast<uint8_t>(bytes[Drop::Vip]), static_cast<uint8_t>(bytes[Drop::KillUser])};
  }
  std::string Sent() const { return line ? std::string(line->sent.begin(), line->sent.end()) : ""; }
  bool DtrDropped() const {
    return std::any_of(line->changes.begin(), line->changes.end(),
                       [](const pc::ScriptLine::Change& c) { return !c.dtr; });
  }
  static const std::vector<pc::SpeakerEvent>& Tones() { return pc::TheMachine().Spk().Events(); }

  std::string drop;
};

TEST_F(HotKeyTest, ChangesReachTheDropFileAtTheExit) {
  const struct {
    const char* keys;
    DropFields before, after;
    int exitCode = 1;
  } cases[] = {
      {"<Shift-Ins>", {}, {100, 40, 1, 0}},
      {"<Shift-Ins><Shift-Ins>", {}, {100, 40, 0, 0}},
      {"<Shift-Ins>", {100, 40, 7, 0}, {100, 40, 0, 0}},
      {"<Shift-Del>", {}, {100, 40, 0, 1}},
      {"<Shift-Del>", {100, 40, 0, 9}, {100, 40, 0, 0}},
      {"<Shift-PgUp><Shift-PgUp>", {}, {110, 40, 0, 0}},
      {"<Shift-PgUp>", {253, 40, 0, 0}, {255, 40, 0, 0}},
      {"<Shift-PgUp>", {300, 40, 0, 0}, {255, 40, 0, 0}},
      {"<Shift-PgUp>", {65535, 40, 0, 0}, {255, 40, 0, 0}},
      {"<Shift-PgDn>", {}, {95, 40, 0, 0}},
      {"<Shift-PgDn>", {3, 40, 0, 0}, {0, 40, 0, 0}},
      {"<Shift-PgDn>", {300, 40, 0, 0}, {0, 40, 0, 0}},
      {"<Shift-PgDn>", {260, 40, 0, 0}, {255, 40, 0, 0}},
      {"<Shift-Up><Shift-Right>", {}, {100, 46, 0, 0}},
      {"<Shift-Down><Shift-Left>", {}, {100, 34, 0, 0}},
      {"<Shift-Up><Shift-Up>", {100, 998, 0, 0}, {100, 999, 0, 0}},
      {"<Shift-Right>", {100, 2000, 0, 0}, {100, 999, 0, 0}},
      // No minutes left: the call expires in the next key wait.
      {"<Shift-Left>", {100, 3, 0, 0}, {100, 0, 0, 0}, 0},
      {"<Shift-Down>", {100, -20, 0, 0}, {100, 0, 0, 0}, 0},
      {"<Shift-Down>", {100, 1500, 0, 0}, {100, 1499, 0, 0}},
      {"<Ins><Del><PgUp><Up>", {}, {100, 40, 0, 0}},  // without Shift no hot key
  };
  for (const auto& c : cases) {
    MakeBoard(c.before);
    EXPECT_EQ(Run(std::string(c.keys) + "<Alt-Q>"), c.exitCode) << c.keys;
    EXPECT_EQ(DropAfterwards(), c.after) << c.keys;
  }
}

TEST_F(HotKeyTest, ThrowOutLeavesTheCallerOnTheLineWithTheCountdown) {
  EXPECT_EQ(Run("<Alt-Q>"), 1);
  const std::string sent = Sent();
  EXPECT_EQ(sent.substr(0, 14), "\x1b[0;1;37m\x1b[40m");
  EXPECT_NE(sent.find("\x1b[2J"), std::string::npos);
  const std::string text =
      "\a\r\nThe Sysop is throwing you out of the door!\r\n"
      "Standby as control returns to Night Owl\r\n5 4 3 2 1 Poff!";
  ASSERT_GE(sent.size(), text.size());
  EXPECT_EQ(sent.substr(sent.size() - text.size()), text);
  EXPECT_FALSE(DtrDropped());
  EXPECT_EQ(DropAfterwards(), (DropFields{100, 40, 0, 0}));
}

TEST_F(HotKeyTest, ThrowOutInLocalModeStillEndsWithOne) {
  drop[Drop::LocalCall] = 1;
  MakeFile("PCEDOOR.DA3", drop);
  EXPECT_EQ(Run("<Alt-Q>"), 1);
  EXPECT_EQ(Sent(), "");
}

TEST_F(HotKeyTest, HangUpAndLockoutDropTheLine) {
  MakeFile("LOCKOUT.ANS", "You are locked out.\r\n");
  const struct {
    const char* keys;
    const char* shown;
    uint16_t level;
  } cases[] = {
      {"<Alt-H>", "", 100},
      {"<Alt-L>", "You are locked out.\r\n", 0},
  };
  for (const auto& c : cases) {
    MakeBoard({});
    EXPECT_EQ(Run(c.keys), 0) << c.keys;
    EXPECT_EQ(Sent(), c.shown) << c.keys;
    EXPECT_TRUE(DtrDropped()) << c.keys;
    EXPECT_EQ(DropAfterwards(), (DropFields{c.level, 40, 0, 0})) << c.keys;
  }
}

TEST_F(HotKeyTest, GarbageIsTheSameInEveryRun) {
  const std::string first = "'\xe0M]\xb6gDs";
  const std::string second =
      "3\x8a"
      "0\xdb.b\xecr\xcci\xbb\xdc\xc0"
      "e";
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(Run("<Alt-G><Alt-G><Alt-H>"), 0);
    EXPECT_EQ(Sent(), first + second);
  }
}

TEST_F(HotKeyTest, BellAndClearScreenGoToTheCaller) {
  EXPECT_EQ(Run("<Shift-Home><Alt-S><Alt-H>"), 0);
  EXPECT_EQ(Sent(), "\a\x1b[2J\x1b[H");
  config.commandTail = "-N:3 -Q";
  config.keyScript = "<Shift-Home><Alt-H>";
  BootDoor();
  EXPECT_EQ(rtl::RunProgram([] {
              door::DoorInit();
              for (;;) door::GetKey();
            }),
            0);
  EXPECT_EQ(Sent(), "");
}

TEST_F(HotKeyTest, ClicksAndSweepsTakeTheirTimeOnTheSpeaker) {
  EXPECT_EQ(Run("<Shift-Ins><Alt-H>"), 0);
  ASSERT_EQ(Tones().size(), 2u);
  EXPECT_EQ(Tones()[0].frequencyHz, 1193182u / (1193182u / 200u));
  EXPECT_EQ(Tones()[1].frequencyHz, 0u);
  EXPECT_NEAR(static_cast<double>(Tones()[1].atUs - Tones()[0].atUs), 5000, 500);

  // Setting the kill mark sweeps down, clearing it sweeps up, 1 ms a step:
  // each press its one sweep, and nothing after the last.
  struct Case {
    const char* keys;
    std::vector<bool> sweepsDown;
  };
  const Case cases[] = {{"<Shift-Del><Alt-H>", {true}},
                        {"<Shift-Del><Shift-Del><Alt-H>", {true, false}}};
  for (const auto& [keys, sweepsDown] : cases) {
    MakeBoard({});
    EXPECT_EQ(Run(keys), 0);
    const std::vector<pc::SpeakerEvent> tones = Tones();
    size_t at = 0;
    for (bool down : sweepsDown) {
      ASSERT_LT(at, tones.size()) << keys << ": a sweep is missing";
      const int64_t start = tones[at].atUs;
      const uint32_t from = tones[at].frequencyHz;
      size_t end = at;
      while (end < tones.size() && tones[end].frequencyHz != 0) ++end;
      ASSERT_LT(end, tones.size()) << keys;
      EXPECT_NEAR(from, down ? 4000 : 2000, 15) << keys;
      EXPECT_NEAR(tones[end - 1].frequencyHz, down ? 2000 : 4000, 15) << keys;
      for (size_t i = at + 1; i < end; ++i) {
        EXPECT_EQ(tones[i].frequencyHz < tones[i - 1].frequencyHz, down) << keys << " step " << i;
      }
      EXPECT_NEAR(static_cast<double>(tones[end].atUs - start) / kSecond, 2.001, 0.05) << keys;
      at = end + 1;
    }
    EXPECT_EQ(at, tones.size()) << keys << ": a tone after the last sweep";
  }
}

TEST_F(HotKeyTest, ChatShowsEachSideInItsColourOnBothScreens) {
  MakeFile("CHATSTART", "Chat begins\r\n");
  MakeFile("CHATEND", "Chat ends\r\n");
  config.commandTail = "-N:3";
  config.keyScript = "<Alt-C>X<Backspace><Enter><Wait:4000><Alt-H>";
  BootDoor();
  // Two seconds in, the caller types, sends an arrow key and ends the chat.
  AtMachineTime caller(2 * kSecond, [this] { line->Queue("Z\x1b[A\x08\r\x1b"); });
  EXPECT_EQ(rtl::RunProgram([] {
              door::DoorInit();
              for (;;) door::GetKey();
            }),
            0);
  EXPECT_EQ(Sent(), "Chat begins\r\n" + kSysopColor + "X" + "\x1b[1D " + kSysopColor + "\b" +
                        "\r\n" + kSysopColor + "\r" + kCallerColor + "Z" + kCallerColor + "\xc8" +
                        "\x1b[1D " + kCallerColor + "\b" + "\r\n" + kCallerColor + "\r" +
                        kCallerColor + "\x1b" + "Chat ends\r\n");
  // The local screen shows each side's letter in its colour: yellow, light cyan.
  std::vector<std::pair<char, uint8_t>> letters;
  for (uint16_t cell = 0; cell < 80 * 25; ++cell) {
    const uint8_t ch = pc::Peek(0xB800, static_cast<uint16_t>(cell * 2));
    if (ch == 'X' || ch == 'Z') letters.emplace_back(ch, pc::Peek(0xB800, cell * 2 + 1));
  }
  EXPECT_EQ(letters, (std::vector<std::pair<char, uint8_t>>{{'Z', 0x0B}}));
}

TEST_F(HotKeyTest, ChatInsideAChatReturnsToTheFirstOnEsc) {
  MakeFile("CHATSTART", "[");
  MakeFile("CHATEND", "]");
  EXPECT_EQ(Run("<Alt-C>a<Alt-C>b<Esc>c<Esc><Alt-H>"), 0);
  const std::string a = kSysopColor + "a", b = kSysopColor + "b", c = kSysopColor + "c",
                    esc = kSysopColor + "\x1b";
  EXPECT_EQ(Sent(), "[\r\n" + a + "[\r\n" + b + esc + "]\r\n" + c + esc + "]\r\n");
}

// Hot keys exist only on the local keyboard: the caller's bytes and ESC
// sequences with the hot keys' codes are ordinary keys.
TEST_F(HotKeyTest, CallersKeysAreNeverHotKeys) {
  config.commandTail = "-N:3";
  BootDoor();
  const std::string codes = "\x90\xa3\xa6\xa2\x94\x9f\xae\xbb\xc4\xd2\xd3";
  AtMachineTime caller(kSecond, [&] { line->Queue(codes + "\x1b[A\x1b[H"); });
  std::string keys;
  EXPECT_EQ(rtl::RunProgram([&] {
              door::DoorInit();
              for (size_t i = 0; i < codes.size() + 2; ++i)
                keys += static_cast<char>(door::GetKey());
            }),
            0);
  EXPECT_EQ(keys, codes + "\xc8\xc7");
  EXPECT_EQ(Sent(), "");
  EXPECT_FALSE(DtrDropped());
}

// How a door run ended, for comparing two runs.
struct Outcome {
  int exitCode;
  std::string sent;
  bool dtrDropped;
  DropFields drop;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "exit code " << o.exitCode << ", sent \"" << o.sent << "\", DTR "
      << (o.dtrDropped ? "dropped" : "kept") << ", ";
  PrintTo(o.drop, os);
}

// Keys only an enhanced keyboard has arrive with some hot keys' codes and act
// as those hot keys: the same run as with the hot key itself.
TEST_F(HotKeyTest, EnhancedKeysWithAHotKeysCodeActAsThatHotKey) {
  std::ofstream(root + "/NEWS.TXT", std::ios::binary) << "Fresh news\r\n";
  const auto outcome = [&](const std::string& keys) {
    MakeBoard({});
    const int exitCode = RunUntilX(keys + "x");
    return Outcome{exitCode, Sent(), DtrDropped(), DropAfterwards()};
  };
  const struct {
    const char* key;
    const char* hotKey;
    const char* after;  // what the hot key takes, or the key that shows it acted
  } cases[] = {
      {"<Ctrl-F12>", "<Alt-Q>", ""},
      {"<Alt-Del>", "<Alt-H>", ""},
      {"<Alt-Ins>", "<Alt-G>", ""},
      {"<Alt-End>", "<Alt-S>", ""},
      {"<Ctrl-Tab>", "<Alt-T>", "NEWS.TXT<Enter>"},
  };
  for (const auto& c : cases) {
    const Outcome hot = outcome(std::string(c.hotKey) + c.after);
    EXPECT_EQ(outcome(std::string(c.key) + c.after), hot) << c.key;
    // The hot key did something the caller or the line shows.
    EXPECT_TRUE(hot.exitCode != 0 || hot.dtrDropped || !hot.sent.empty()) << c.hotKey;
  }
}

// The bar is only the sysop's: the keys that draw on it send the caller nothing.
TEST_F(HotKeyTest, FunctionKeysChooseThePageAndTheCallerSeesNoneOfIt) {
  const struct {
    const char* keys;
    bool shown;
    uint8_t page;
    const char* row1;
  } cases[] = {
      {"<F2>", true, 2, " LvL [100]"},       {"<F9><F5>", true, 5, " Alt: [C]h"},
      {"<F2><F10>", false, 2, "          "}, {"<F2><F10><F1>", true, 1, " User [Ann"},
      {"<F10>", false, 0, "          "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunUntilX(std::string(c.keys) + "x"), 0) << c.keys;
    EXPECT_EQ(door::StatusBar().BarShown, c.shown) << c.keys;
    EXPECT_EQ(door::StatusBar().BarPage, c.page) << c.keys;
    EXPECT_EQ(screen::Text(1, 1, 10), c.row1) << c.keys;
    EXPECT_EQ(Sent(), "") << c.keys;
  }
}

// A mark or field is written when its page is up; on another page, or with
// no bar, the bar stays as it was and only the click is heard.
TEST_F(HotKeyTest, MarksAndFieldsFollowTheKeysOnTheirPage) {
  const struct {
    const char* keys;
    uint8_t column, row;
    std::string text;
    uint8_t attr;
  } cases[] = {
      {"<F1><Shift-Ins>", 78, 1, "\x04", 0xFA}, {"<F1><Shift-Ins><Shift-Ins>", 78, 1, " ", 0x70},
      {"<F2><Shift-Del>", 62, 2, "\x04", 0xFC}, {"<F2><Shift-Del><Shift-Del>", 62, 2, " ", 0x70},
      {"<F2><Shift-PgUp>", 7, 1, "105", 0x74},  {"<F2><Shift-PgDn><Shift-PgDn>", 7, 1, " 90", 0x74},
      {"<F2><Shift-Up>", 7, 2, " 41", 0x74},    {"<F2><Shift-Left>", 7, 2, " 35", 0x74},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunUntilX(std::string(c.keys) + "x"), 0) << c.keys;
    EXPECT_EQ(screen::Text(c.column, c.row, static_cast<int>(c.text.size())), c.text) << c.keys;
    EXPECT_EQ(screen::AttrAt(c.column, c.row), c.attr) << c.keys;
    EXPECT_EQ(Sent(), "") << c.keys;
  }
  for (const char* page : {"<F1>", "<F2><F10>"}) {
    RunUntilX(std::string(page) + "x");
    const std::string bar = screen::Text(1, 1, 160);
    for (const char* keys : {"<Shift-Up>", "<Shift-PgUp>", "<Shift-Del>"}) {
      if (std::string(page) == "<F1>" || std::string(keys) != "<Shift-Del>") {
        RunUntilX(std::string(page) + keys + "x");
        EXPECT_EQ(screen::Text(1, 1, 160), bar) << page << keys;
      }
    }
  }
  RunUntilX("<F1><Shift-Up>x");
  EXPECT_EQ(Tones().size(), 2u);
}

TEST_F(HotKeyTest, ShiftEndTogglesTheLinesUnderTheBar) {
  std::vector<int> rows;
  EXPECT_EQ(RunUntilX("<F6><Shift-End>x",
                      [&] {
                        rows.push_back(rtl::crt::ScreenRows());
                        rows.push_back(screen::Text(1, 1, 7) == " Shift:");
                      }),
            0);
  EXPECT_EQ(rows, (std::vector<int>{50, 1}));
  EXPECT_EQ(Sent(), "");
}

TEST_F(HotKeyTest, AltSClearsTheCallersScreenAndTheWindowBeneathTheBar) {
  EXPECT_EQ(RunUntilX("<F2><Alt-S>x",
                      [] {
                        for (int row = 3; row <= 25; ++row) {
                          EXPECT_EQ(screen::Text(1, row, 80), std::string(80, ' ')) << row;
                        }
                        EXPECT_EQ(screen::Text(1, 1, 4), " LvL");
                      }),
            0);
  EXPECT_EQ(Sent(), "\x1b[2J\x1b[H");
}

TEST_F(HotKeyTest, TypeFileShowsOnlyAnExactNameToTheCaller) {
  std::ofstream(root + "/NEWS.TXT", std::ios::binary) << "Fresh news\r\n";
  const struct {
    const char* typed;
    std::string sent;
  } cases[] = {
      {"NEWS.TXT<Enter>", "\r\nFresh news\r\n"},
      {"news.txt<Enter>", "\r\nFresh news\r\n"},  // DOS names know no case
      {"NEWX<Backspace>S.TXT<Enter>", "\r\nFresh news\r\n"},
      {"NEWS<Enter>", ""},
      {"NEWS.TXT<Esc>", ""},
      {"<Enter>", ""},
      {"OLD.TXT<Enter>", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunUntilX(std::string("<F2><Alt-T>") + c.typed + "x"), 0) << c.typed;
    EXPECT_EQ(Sent(), c.sent) << c.typed;
    EXPECT_TRUE(door::StatusBar().BarShown) << c.typed;
    EXPECT_EQ(screen::Text(1, 1, 4), " LvL") << c.typed;
  }
  // The prompt takes the bar's rows, and puts the page back even after F10.
  std::string row1, row2;
  uint8_t typedAttr = 0;
  EXPECT_EQ(RunUntilX(
                "<F2><F10><Alt-T>AB<Wait:2000><Esc>x", [] {},
                [&] {
                  row1 = screen::Text(1, 1, 80);
                  row2 = screen::Text(1, 2, 80);
                  typedAttr = screen::AttrAt(3, 2);
                }),
            0);
  // Centred with its two "^" counted, which are then not shown.
  EXPECT_EQ(row1, " " + std::string(13, '\xc4') +
                      "[ Enter path + filename to display or Esc to quit ]" +
                      std::string(14, '\xc4') + " ");
  EXPECT_EQ(row2, " [AB" + std::string(74, '\xfa') + "] ");
  EXPECT_EQ(typedAttr, 0x74);
  EXPECT_TRUE(door::StatusBar().BarShown);
  EXPECT_EQ(screen::Text(1, 1, 4), " LvL");
  EXPECT_EQ(Sent(), "");
}

}  // namespace

// What a caller sends is the caller's in every key loop of the door, through
// the UART and through the FOSSIL: every byte (those with the hot keys' codes
// among them) and the ESC sequences a terminal sends for the sysop's keys.
// None reaches a hot key, the bar, the drop file or the line's DTR.
TEST_F(HotKeyTest, NothingACallerSendsReachesTheSysopInAnyKeyLoop) {
  std::string bytes;
  for (int b = 1; b < 256; ++b) {
    if (b != '\x1b' && b != '\r') bytes += static_cast<char>(b);
  }
  const std::string sequences =
      "\x1bOP\x1bOQ\x1b[15~\x1b[21~\x1b[24~\x1b[1;2A\x1b[5;2~\x1b[2;2~\x1b[3;2~\x1b[1;2F"
      "\x1b"
      "c\x1bq\x1bh\x1bg\x1bt\x1bs\x1bj\x1bl\x13\x1b[5~";
  enum class Loop { KeyWait, LineEditor, Chat };
  MakeFile("CHATSTART", "Chat begins\r\n");
  for (const bool fossil : {false, true}) {
    for (const Loop loop : {Loop::KeyWait, Loop::LineEditor, Loop::Chat}) {
      SCOPED_TRACE(std::string(fossil ? "FOSSIL, " : "UART, ") + (loop == Loop::KeyWait ? "key wait"
                                                                  : loop == Loop::LineEditor
                                                                      ? "line editor"
                                                                      : "chat"));
      MakeBoard({});
      drop[Drop::CommDriver] = fossil ? 3 : 0;
      MakeFile("PCEDOOR.DA3", drop);
      config.fossil = fossil;
      config.commandTail = "-N:3";
      // The sysop opens the chat; the caller's keys then go to it.
      config.keyScript = loop == Loop::Chat ? "<Alt-C>" : "";
      BootDoor();
      // The key wait reads the bytes alone, each one key; the other loops
      // read the sequences too, and the caller ends them: the line with
      // Enter, the chat with a lone Esc.
      AtMachineTime caller(kSecond, [&] {
        line->Queue(loop == Loop::KeyWait      ? bytes + "\x1b[A"
                    : loop == Loop::LineEditor ? bytes + sequences + "\r"
                                               : bytes + sequences);
      });
      AtMachineTime esc(2 * kSecond, [&] { line->Queue("\x1b"); });
      AtMachineTime x(3 * kSecond, [&] { line->Queue("x"); });
      std::string keys;
      std::string barBefore, barAfter;
      EXPECT_EQ(rtl::RunProgram([&] {
                  door::DoorInit();
                  door::ShowStatusPage(9);
                  barBefore = screen::Text(1, 1, 80) + screen::Text(1, 2, 80);
                  if (loop == Loop::KeyWait) {
                    while (keys.size() < bytes.size() + 1)
                      keys += static_cast<char>(door::GetKey());
                  } else if (loop == Loop::LineEditor) {
                    rtl::PString entry;
                    door::InputLine(entry, 73, false, false, ' ');
                  } else {
                    EXPECT_EQ(door::GetKey(), 'x');
                  }
                  barAfter = screen::Text(1, 1, 80) + screen::Text(1, 2, 80);
                }),
                0);
      if (loop == Loop::KeyWait) {
        std::string expected = bytes + "\xc8";
        expected[expected.find('\x7f')] = '\b';  // a terminal's Backspace
        EXPECT_EQ(keys, expected);
      }
      EXPECT_EQ(barAfter, barBefore);
      EXPECT_TRUE(door::StatusBar().BarShown);
      EXPECT_EQ(door::StatusBar().BarPage, 9);
      EXPECT_EQ(DropAfterwards(), DropFields{});
      EXPECT_FALSE(DtrDropped());
      const std::string sent = Sent();
      EXPECT_EQ(sent.find("SysOp has left"), std::string::npos);
      size_t chats = 0;
      for (size_t at = sent.find("Chat begins"); at != std::string::npos;
           at = sent.find("Chat begins", at + 1))
        ++chats;
      EXPECT_EQ(chats, loop == Loop::Chat ? 1u : 0u);
    }
  }
}
