#include "door/keys.h"

#include <string>
#include <utility>
#include <vector>

#include "door/options.h"
#include "door/scripted_line.h"
#include "pc/abi/bda.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "support/fixture.h"

namespace {

namespace Scan {
constexpr uint8_t Esc = 0x01, A = 0x1E, B = 0x30, LeftBracket = 0x1A, Q = 0x10;
}

class KeysTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    door::StartDoorRun();
    door::StartKeys();
    AttachScriptedLine();
  }
  void PushLocal(uint8_t ascii, uint8_t scan) {
    ASSERT_TRUE(pc::TheMachine().Kbd().Push(ascii, scan));
  }
  static void EmptyLocal() {
    pc::PokeW(pc::kBiosDataSegment, pc::bda::KeyboardHead,
              pc::PeekW(pc::kBiosDataSegment, pc::bda::KeyboardTail));
  }
  static bool LocalBufferEmpty() {
    return pc::PeekW(pc::kBiosDataSegment, pc::bda::KeyboardHead) ==
           pc::PeekW(pc::kBiosDataSegment, pc::bda::KeyboardTail);
  }
};

// Extended keys by their PC scan codes: the keys the door acts on and the
// first and last key of every group that folds. Every other scan code stays
// as it is, so a group one code too wide or too narrow shows.
TEST(MapScanCode, GivesEachExtendedKeyItsCodeAndLeavesTheRest) {
  struct Case {
    uint8_t scan, key;
    const char* what;
  };
  const Case folded[] = {
      {0x0F, 143, "Shift-Tab"},
      {0x10, door::Key::AltQ, "Alt-Q"},
      {0x14, door::Key::AltT, "Alt-T"},
      {0x19, 153, "Alt-P"},
      {0x1E, 158, "Alt-A"},
      {0x1F, door::Key::AltS, "Alt-S"},
      {0x22, door::Key::AltG, "Alt-G"},
      {0x23, door::Key::AltH, "Alt-H"},
      {0x24, door::Key::AltJ, "Alt-J"},
      {0x26, door::Key::AltL, "Alt-L"},
      {0x2C, 172, "Alt-Z"},
      {0x2E, door::Key::AltC, "Alt-C"},
      {0x32, 178, "Alt-M"},
      {0x3B, door::Key::F1, "F1"},
      {0x44, door::Key::F10, "F10"},
      {0x47, door::Key::Home, "Home"},
      {0x48, door::Key::Up, "Up"},
      {0x49, door::Key::PgUp, "PgUp"},
      {0x4B, door::Key::Left, "Left"},
      {0x4D, door::Key::Right, "Right"},
      {0x4F, door::Key::End, "End"},
      {0x50, door::Key::Down, "Down"},
      {0x51, door::Key::PgDn, "PgDn"},
      {0x52, door::Key::Ins, "Ins"},
      {0x53, door::Key::Del, "Del"},
      {0x54, 212, "Shift-F1"},
      {0x73, 243, "Ctrl-Left"},
      {0x7F, 255, "Alt-8"},
      {0x80, 134, "Alt-9"},
      {0x85, 139, "F11"},
      {0x8C, 146, "Alt-F12"},
  };
  for (const Case& c : folded) {
    EXPECT_EQ(door::MapScanCode(c.scan), c.key) << c.what;
  }
  // The scan codes of no extended key: 0..14, 26..29, 39..43, 51..58, 69,
  // 70, 74, 76, 78 and 141..255.
  const std::pair<int, int> unchanged[] = {{0, 14},  {26, 29}, {39, 43}, {51, 58},  {69, 70},
                                           {74, 74}, {76, 76}, {78, 78}, {141, 255}};
  for (const auto& [first, last] : unchanged) {
    for (int s = first; s <= last; ++s) {
      EXPECT_EQ(door::MapScanCode(static_cast<uint8_t>(s)), s) << "scan code " << s;
    }
  }
}

TEST_F(KeysTest, LocalKeysComeThroughTheBiosWithExtendedKeysMapped) {
  struct Case {
    uint8_t ascii, scan, key;
    const char* what;
  };
  const Case cases[] = {
      {'a', Scan::A, 'a', "a plain character keeps its value"},
      {8, 0x0E, door::Key::Backspace, "Backspace"},
      {0xE1, 0x00, 0xE1, "a code-page-437 character typed with Alt and the keypad"},
      {0, 16, door::Key::AltQ, "Alt-Q"},
      // Keys only an enhanced keyboard has, with the codes of hot keys.
      {0, 138, door::Key::AltQ, "Ctrl-F12"},
      {0, 163, door::Key::AltH, "Alt-Del"},
      {0xE0, 163, door::Key::AltH, "a grey Alt-Del"},
      {0, 162, door::Key::AltG, "Alt-Ins"},
      {0, 159, door::Key::AltS, "Alt-End"},
      {0, 148, door::Key::AltT, "Ctrl-Tab"},
      {0, 144, door::Key::AltQ, "Ctrl with the keypad's plus"},
      {0, 164, door::Key::AltJ, "Alt with the keypad's slash"},
      {0, 166, door::Key::AltL, "Alt with the keypad's Enter"},
      {0, 145, 145, "Ctrl-Down"},
      {0, 139, 145, "Alt-F11"},
      {0, 140, 146, "Alt-F12"},
      {0, 59, door::Key::F1, "F1"},
      {0, 72, door::Key::Up, "Up"},
      {0xE0, 72, door::Key::Up, "the grey Up key of an enhanced keyboard"},
      {0xE0, 0, 0xE0, "the character 224 typed with Alt and the keypad"},
      {0, 133, 139, "F11, which only the enhanced keyboard services give"},
      {0, 83, door::Key::Del, "Del"},
      {0, 127, 255, "Alt-8 at the top of the byte"},
      {0, 74, 74, "grey minus is not folded"},
      {0, 141, 141, "Ctrl-Up is not folded"},
  };
  for (const Case& c : cases) {
    PushLocal(c.ascii, c.scan);
    EXPECT_EQ(door::ReadLocalKey(), c.key) << c.what;
  }
  EXPECT_TRUE(LocalBufferEmpty());
}

TEST_F(KeysTest, CallersEscSequencesAreDecoded) {
  struct Case {
    std::string input;
    uint8_t key;
    std::string left;  // still in the port's buffer afterwards
  };
  const Case cases[] = {
      {"\x1b[A", door::Key::Up, ""},
      {"\x1b[a", door::Key::Up, ""},
      {"\x1b[B", door::Key::Down, ""},
      {"\x1b[C", door::Key::Right, ""},
      {"\x1b[D", door::Key::Left, ""},
      {"\x1b[H", door::Key::Home, ""},
      {"\x1b[K", door::Key::End, ""},
      {"\x1b[k", door::Key::End, ""},
      // The VT editing keys, rxvt's Home and End among them.
      {"\x1b[1~", door::Key::Home, ""},
      {"\x1b[2~", door::Key::Ins, ""},
      {"\x1b[3~", door::Key::Del, ""},
      {"\x1b[4~", door::Key::End, ""},
      {"\x1b[5~", door::Key::PgUp, ""},
      {"\x1b[6~", door::Key::PgDn, ""},
      {"\x1b[7~", door::Key::Home, ""},
      {"\x1b[8~", door::Key::End, ""},
      // xterm's Home and End, its application-mode keys, its modifiers.
      {"\x1b[F", door::Key::End, ""},
      {"\x1bOH", door::Key::Home, ""},
      {"\x1bOF", door::Key::End, ""},
      {"\x1bOA", door::Key::Up, ""},
      {"\x1bOB", door::Key::Down, ""},
      {"\x1bOC", door::Key::Right, ""},
      {"\x1bOD", door::Key::Left, ""},
      {"\x1b[1;2D", door::Key::Left, ""},
      {"\x1b[3;5~", door::Key::Del, ""},
      {"\x1b[1D", door::Key::Left, ""},
      // Unknown sequences go whole; the next key is the result.
      {"\x1b[Zq", 'q', ""},
      {"\x1b[9~q", 'q', ""},
      {"\x1b[15~q", 'q', ""},
      {"\x1b[?1;2Jq", 'q', ""},
      {"\x1bOPq", 'q', ""},
      // A control character breaks a sequence off and is the key; an ESC
      // begins the next sequence.
      {"\x1b[1\rq", door::Key::Enter, "q"},
      {"\x1b[\x7fq", door::Key::Backspace, "q"},
      {"\x1b[1\x1b[Aq", door::Key::Up, "q"},
      {"\x1b[\x1bq", 'q', ""},
      // ESC and one more byte is that byte.
      {"\x1bx", 'x', ""},
      {"\x1bO", 'O', ""},
      {"\x1b\x1b", door::Key::Esc, ""},
      {"\x1b", door::Key::Esc, ""},
      {"\x1b[Ax", door::Key::Up, "x"},
      {"[A", '[', "A"},
      {"\x7f", door::Key::Backspace, ""},
  };
  for (const Case& c : cases) {
    AttachScriptedLine();
    Line().Receive(c.input);
    EXPECT_EQ(door::GetKey(), c.key) << "input " << c.input.substr(1);
    EXPECT_TRUE(door::LastKeyRemote());
    EXPECT_EQ(Line().Pending(), c.left) << "input " << c.input.substr(1);
  }
}

// Once ESC "[" has come, the rest of the sequence is waited for however late
// it comes, and is never typed: its late byte at each place.
TEST_F(KeysTest, TheRestOfASequenceIsWaitedForOnceItsBracketCame) {
  struct Case {
    std::string input;
    size_t late;  // the byte that comes long after the ones before it
    uint8_t key;
  };
  const Case cases[] = {
      {"\x1b[Aq", 2, door::Key::Up},
      {"\x1b[3~q", 2, door::Key::Del},
      {"\x1b[3~q", 3, door::Key::Del},
      {"\x1b[1;5Dq", 4, door::Key::Left},
      {"\x1b[Zq", 2, 'q'},
      {"\x1b[\rq", 2, door::Key::Enter},
  };
  for (const Case& c : cases) {
    AttachScriptedLine();
    Line().Receive(c.input);
    Line().incoming[c.late].delayPolls = 3000;
    EXPECT_EQ(door::GetKey(), c.key) << "input " << c.input.substr(1) << " late at " << c.late;
    EXPECT_TRUE(door::LastKeyRemote());
    EXPECT_EQ(Line().Pending(), c.key == 'q' ? "" : "q") << "input " << c.input.substr(1);
  }
}

// A sysop's key while a caller's sequence is still arriving is the sysop's
// key; the caller's sequence goes.
TEST_F(KeysTest, ALocalKeyBreaksOffACallersSequence) {
  Line().Receive("\x1b[");
  Line().onTake = [&](uint8_t b) {
    if (b == '[') pc::TheMachine().Kbd().Push('k', 0x25);
  };
  EXPECT_EQ(door::GetKey(), 'k');
  EXPECT_FALSE(door::LastKeyRemote());
}

// The local keyboard's DEL (Ctrl-Backspace) stays a character.
TEST_F(KeysTest, OnlyTheCallersDelIsBackspace) {
  PushLocal(0x7f, 0x0E);
  EXPECT_EQ(door::GetKey(), 0x7f);
}

// The rest of a sequence counts when it shows within 2000 tests of
// KeyAvailable after the ESC; later, the ESC stands alone.
TEST_F(KeysTest, SequenceWaitIsACountOfPolls) {
  struct Case {
    uint32_t delayPolls;
    uint8_t key;
    std::string left;
  };
  const Case cases[] = {
      {0, door::Key::Up, ""},
      {1999, door::Key::Up, ""},
      {2000, door::Key::Esc, "[A"},
  };
  for (const Case& c : cases) {
    AttachScriptedLine();
    Line().Receive("\x1b[A");
    Line().incoming[1].delayPolls = c.delayPolls;
    EXPECT_EQ(door::GetKey(), c.key) << "delay " << c.delayPolls;
    EXPECT_EQ(Line().Pending(), c.left) << "delay " << c.delayPolls;
  }
}

TEST_F(KeysTest, LocalEscIsNeverDecoded) {
  Line().Receive("[A");
  PushLocal(27, Scan::Esc);
  PushLocal('[', Scan::LeftBracket);
  PushLocal('A', Scan::A);
  EXPECT_EQ(door::GetKey(), door::Key::Esc);
  EXPECT_FALSE(door::LastKeyRemote());
  EXPECT_TRUE(LocalBufferEmpty());
  EXPECT_EQ(Line().Pending(), "[A");
}

// A sysop's key typed while the door is taking a caller's key is lost when
// GetKey returns, except after a decoded cursor sequence.
TEST_F(KeysTest, TypeAheadIsEmptiedExceptAfterADecodedSequence) {
  struct Case {
    std::string input;
    uint8_t key;
    bool typeAheadKept;
  };
  const Case cases[] = {
      {"x", 'x', false},
      {"\x1bx", 'x', false},
      {"\x1b[Zx", 'x', false},
      {"\x1b[C", door::Key::Right, true},
  };
  for (const Case& c : cases) {
    AttachScriptedLine();
    Line().Receive(c.input);
    const uint8_t last = static_cast<uint8_t>(c.input.back());
    Line().onTake = [&](uint8_t b) {
      if (b == last) pc::TheMachine().Kbd().Push('q', Scan::Q);
    };
    EXPECT_EQ(door::GetKey(), c.key) << "input " << c.input;
    EXPECT_EQ(!LocalBufferEmpty(), c.typeAheadKept) << "input " << c.input;
    EmptyLocal();
  }
}

// A key script types each key once the door looks for one, so the emptying
// of the type-ahead after each key loses none of them.
TEST_F(KeysTest, KeyScriptLosesNoKeyToTheTypeAheadRule) {
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.keyScript = "Hi!<Left><Esc>";
  Boot(config);
  AttachScriptedLine();
  Backstop(10'000'000, "\x01\x01\x01\x01\x01");
  for (uint8_t key : {uint8_t{'H'}, uint8_t{'i'}, uint8_t{'!'}, door::Key::Left, door::Key::Esc}) {
    EXPECT_EQ(door::GetKey(), key);
  }
}

TEST_F(KeysTest, LocalTypeAheadIsLostButCallersBytesStay) {
  PushLocal('a', Scan::A);
  PushLocal('b', Scan::B);
  Line().Receive("xy");
  EXPECT_EQ(door::GetKey(), 'a');  // local keys go first
  EXPECT_FALSE(door::LastKeyRemote());
  EXPECT_TRUE(LocalBufferEmpty());
  EXPECT_EQ(Line().Pending(), "xy");
  EXPECT_EQ(door::GetKey(), 'x');
  EXPECT_TRUE(door::LastKeyRemote());
  EXPECT_EQ(Line().Pending(), "y");
}

// The caller's key after a dropped local NUL is still the caller's: its ESC
// sequence is decoded.
TEST_F(KeysTest, NulIsNoKeyFromEitherSide) {
  PushLocal(0, 0);  // what Ctrl-Break leaves in the BIOS buffer
  Line().Receive(std::string("\0\x1b[A", 4));
  EXPECT_EQ(door::GetKey(), door::Key::Up);
  EXPECT_TRUE(door::LastKeyRemote());
  EXPECT_EQ(Line().Pending(), "");
}

TEST_F(KeysTest, ReceiveErrorEmptiesThePortButTheByteStillCounts) {
  struct Case {
    uint16_t status;
    std::vector<std::pair<bool, bool>> flushes;
    std::string left;
  };
  const Case cases[] = {
      {serial::Status::Success, {}, "b"},
      {serial::Status::ParityError, {{true, false}}, ""},
      {serial::Status::BufferFull, {{true, false}}, ""},
  };
  for (const Case& c : cases) {
    AttachScriptedLine();
    Line().Receive("ab");
    Line().incoming[0].status = c.status;
    EXPECT_EQ(door::GetKey(), 'a') << "status " << c.status;
    EXPECT_EQ(Line().flushes, c.flushes) << "status " << c.status;
    EXPECT_EQ(Line().Pending(), c.left) << "status " << c.status;
  }
}

TEST_F(KeysTest, LocalModeLeavesThePortAlone) {
  door::Options().LocalMode = true;
  Line().Receive("x");
  EXPECT_FALSE(door::KeyAvailable());
  PushLocal('a', Scan::A);
  EXPECT_TRUE(door::KeyAvailable());
  EXPECT_EQ(door::GetKey(), 'a');
  door::DiscardAll();
  EXPECT_EQ(Line().charReadyCalls, 0u);
  EXPECT_TRUE(Line().flushes.empty());
  EXPECT_EQ(Line().Pending(), "x");
}

TEST_F(KeysTest, KeyAvailableSeesEitherSide) {
  EXPECT_FALSE(door::KeyAvailable());
  Line().Receive("x");
  EXPECT_TRUE(door::KeyAvailable());
  AttachScriptedLine();
  PushLocal('a', Scan::A);
  EXPECT_TRUE(door::KeyAvailable());
}

TEST_F(KeysTest, DiscardsFlushTheRightBuffersInOrder) {
  using Flushes = std::vector<std::pair<bool, bool>>;
  struct Case {
    void (*discard)();
    const char* name;
    Flushes flushes;
    bool keyboardEmptied;
  };
  const Case cases[] = {
      {&door::DiscardInput, "DiscardInput", {{true, false}}, true},
      {&door::DiscardOutput, "DiscardOutput", {{false, true}}, false},
      {&door::DiscardAll, "DiscardAll", {{false, true}, {true, false}}, true},
  };
  for (const Case& c : cases) {
    AttachScriptedLine();
    EmptyLocal();
    PushLocal('a', Scan::A);
    c.discard();
    EXPECT_EQ(Line().flushes, c.flushes) << c.name;
    EXPECT_EQ(LocalBufferEmpty(), c.keyboardEmptied) << c.name;
    EXPECT_TRUE(pc::TheMachine().Ints().Enabled()) << c.name;
  }
}

// Hooks the two idle interrupts and records each call's vector and registers.
struct IdleCall {
  uint8_t vector;
  pc::Regs regs;
};
std::vector<IdleCall> idleCalls;

void HookIdleInterrupts() {
  idleCalls.clear();
  for (uint8_t vector : {uint8_t{0x15}, uint8_t{0x2F}}) {
    pc::Interrupts& ints = pc::TheMachine().Ints();
    const pc::FarPtr previous = ints.Vector(vector);
    ints.SetVector(vector, ints.RegisterNative([vector, previous](pc::Regs& r) {
      idleCalls.push_back({vector, r});
      pc::TheMachine().Ints().Call(previous, r);
    }));
  }
}

TEST_F(KeysTest, ReleaseTimeSliceCallsBothMultitaskersWithOnlyAx) {
  HookIdleInterrupts();
  door::ReleaseTimeSlice();
  ASSERT_EQ(idleCalls.size(), 2u);
  EXPECT_EQ(idleCalls[0].vector, 0x15);
  EXPECT_EQ(idleCalls[0].regs.ax, 0x1000);
  EXPECT_EQ(idleCalls[1].vector, 0x2F);
  EXPECT_EQ(idleCalls[1].regs.ax, 0x1680);
  for (const IdleCall& call : idleCalls) {
    const pc::Regs& r = call.regs;
    EXPECT_EQ(r.bx | r.cx | r.dx | r.si | r.di | r.bp | r.ds | r.es, 0);
  }
}

TEST_F(KeysTest, EveryPassOfTheWaitReleasesTheTimeSliceAlsoWhenTheKeyCame) {
  HookIdleInterrupts();
  Line().Receive("k");
  Line().incoming[0].delayPolls = 3;
  EXPECT_EQ(door::WaitForKey(), 'k');
  // Three empty passes, then the one with the key. Each release is timed by
  // an event wait that ends with it, so none is left set after a pass.
  const std::vector<uint16_t> pass = {0x8300, 0x1000, 0x1680, 0x8301};
  ASSERT_EQ(idleCalls.size(), pass.size() * 4);
  for (size_t i = 0; i < idleCalls.size(); ++i) {
    EXPECT_EQ(idleCalls[i].regs.ax, pass[i % pass.size()]) << i;
  }
}

// The key wait offers each local key to the hook the sysop's half installs,
// and only local keys: a consumed key restarts the wait. With no hook every
// local key is the door's, the hot keys' among them.
TEST_F(KeysTest, LocalKeysGoToTheHookFirstAndCallersKeysNever) {
  static std::vector<uint8_t> offered;
  offered.clear();
  door::Keys().localKeyHook = [](uint8_t key) {
    offered.push_back(key);
    return key == 'x';
  };
  PushLocal('x', 0x2D);
  PushLocal('y', 0x15);
  EXPECT_EQ(door::WaitForKey(), 'y');
  EXPECT_EQ(offered, (std::vector<uint8_t>{'x', 'y'}));
  Line().Receive("x");
  EXPECT_EQ(door::WaitForKey(), 'x');
  EXPECT_TRUE(door::LastKeyRemote());
  EXPECT_EQ(offered.size(), 2u);

  door::StartKeys();
  PushLocal(0, 59);  // F1, a hot key of the sysop's half
  EXPECT_EQ(door::WaitForKey(), door::Key::F1);
  EXPECT_EQ(offered.size(), 2u);
}

// With the virtual clock, time moves only in the machine's idle call: a wait
// that spins instead would never see the byte that comes five seconds later.
TEST_F(KeysTest, WaitingForAKeyIdlesTheMachine) {
  constexpr int64_t kArrivalUs = 5'000'000;
  constexpr uint64_t kSpinLimit = 1'000'000;
  const int64_t start = pc::TheMachine().Clk().NowUs();
  Line().Receive("k");
  Line().gate = [&] {
    return pc::TheMachine().Clk().NowUs() - start >= kArrivalUs ||
           Line().charReadyCalls > kSpinLimit;
  };
  EXPECT_EQ(door::GetKey(), 'k');
  EXPECT_GE(pc::TheMachine().Clk().NowUs() - start, kArrivalUs);
  EXPECT_LE(Line().charReadyCalls, kSpinLimit);
}

}  // namespace
