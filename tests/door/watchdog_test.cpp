// The checks of the key wait on the virtual clock, where minutes pass in
// milliseconds: the inactivity warning and timeout, the two-minute warning
// and the expiry of the call's time, the carrier, and the way out.
#include "door/watchdog.h"

#include <sys/stat.h>

#include <string>

#include "board_fixture.h"
#include "console/textutil.h"
#include "door/keys.h"
#include "door/output.h"
#include "door/scripted_line.h"
#include "modem/modem.h"
#include "pc/video.h"
#include "rtl/crt.h"

namespace {

using door::WatchdogPass;
using rtl::PString;

const std::string kEsc = "\x1b";
const std::string kInactivityWarning =
    kEsc + "[1A\a\aWarning: Inactivity timeout in 60 sec." + kEsc + "[1B" + kEsc + "[38D";
const std::string kTwoMinuteWarning = kEsc + "[1A\a\aWarning: Less then 2 minutes remaining " +
                                      "for this call." + kEsc + "[1B" + kEsc + "[53D";
const std::string kExpiry =
    kEsc + "[0;37m" + kEsc + "[40m\r\nYour time limit has expired, please call back tomorrow.";
constexpr int64_t kSecond = 1000000;
constexpr int64_t kTickUs = 54925;
// An end by the watchdog ends with the modem's DTR drop of 8 ticks.
constexpr double kHangUpSeconds = 8.0 * kTickUs / kSecond;

TEST(DecideWatchdog, ChecksInTheirOrder) {
  const struct {
    int32_t elapsed;
    bool inactivityWarned, timeLimit;
    int16_t minutesLeft;
    bool twoMinuteWarned;
    WatchdogPass pass;  // inactivity warning, two-minute warning, expiry, timeout
  } cases[] = {
      {119, false, true, 30, false, {false, false, false, false}},
      {120, false, true, 30, false, {true, false, false, false}},
      {150, true, true, 30, false, {false, false, false, false}},
      {179, true, true, 30, false, {false, false, false, false}},
      {180, true, true, 30, false, {false, false, false, true}},
      {180, false, true, 30, false, {true, false, false, true}},  // a wait that skipped ahead
      {-5, false, true, 30, false, {false, false, false, false}},
      {10, false, true, 2, false, {false, true, false, false}},
      {10, false, true, 2, true, {false, false, false, false}},
      {120, false, true, 2, false, {true, true, false, false}},
      {10, false, true, 0, false, {false, false, true, false}},
      {10, false, true, 0, true, {false, false, true, false}},
      {180, true, true, 0, false, {false, false, true, false}},  // the expiry ends it first
      {10, false, true, 1, false, {false, false, false, false}},
      {10, false, true, -1, false, {false, false, false, false}},
      {10, false, true, -2, false, {false, false, false, false}},
      {10, false, false, 2, false, {false, false, false, false}},
      {10, false, false, 0, false, {false, false, false, false}},
      {180, true, false, 0, false, {false, false, false, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(door::DecideWatchdog(c.elapsed, c.inactivityWarned, c.timeLimit, c.minutesLeft,
                                   c.twoMinuteWarned),
              c.pass)
        << c.elapsed << " s" << (c.inactivityWarned ? " warned" : "")
        << (c.timeLimit ? "" : " no limit") << ", " << c.minutesLeft << " min left"
        << (c.twoMinuteWarned ? " warned" : "");
  }
}

// A remote ANSI caller on a scripted line, the board's display directory in
// the board configuration; the day starts at 10:00:00.
class WatchdogTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    Start();
  }
  void BootAt(int hour, int minute, int second) {
    config.clock.startSecond = (hour * 60 + minute) * 60 + second;
    BootDoor();
    Start();
  }
  void Start() {
    AttachScriptedLine();
    door::Options().Ansi = true;
    door::Options().CarrierCheck = true;
    door::Host().boardConfig.Set(door::BoardConfig::DisplayDir, PString(Dos("")));
    modem::NewModem(door::Run().modem, door::Run().port);
  }
  // The call has this many minutes left from now on.
  static void Allow(int16_t minutes) {
    door::CallTime().TimeAllowance = minutes;
    door::CallTime().start = door::GetDosTime();
  }
  static int64_t Now() { return pc::TheMachine().Clk().NowUs(); }

  struct Outcome {
    int exitCode;
    int key;  // -1: the program ended in the wait
    double seconds;
  };
  // One GetKey as a program of its own; the caller's key comes after.
  static Outcome WaitForKeyFrom(double keyAfterSeconds, const std::string& key = "k") {
    const int64_t start = Now();
    if (!key.empty()) Backstop(start + static_cast<int64_t>(keyAfterSeconds * kSecond), key);
    int got = -1;
    const int code = rtl::RunProgram([&] { got = door::GetKey(); });
    return {code, got, static_cast<double>(Now() - start) / kSecond};
  }
};

TEST_F(WatchdogTest, InactivityWarningComesAfterTwoMinutesOncePerWait) {
  const struct {
    double keyAfter;
    std::string sent;
  } cases[] = {
      {119, ""},
      {121, kInactivityWarning},
      {179, kInactivityWarning},
  };
  for (const auto& c : cases) {
    Start();
    const Outcome o = WaitForKeyFrom(c.keyAfter);
    EXPECT_EQ(o.key, 'k') << c.keyAfter;
    EXPECT_EQ(Line().sent, c.sent) << c.keyAfter;
  }
  // The next wait starts its own two minutes.
  Start();
  WaitForKeyFrom(130);
  WaitForKeyFrom(90);
  WaitForKeyFrom(130);
  EXPECT_EQ(Line().sent, kInactivityWarning + kInactivityWarning);
}

TEST_F(WatchdogTest, InactivityWarningIsWrittenAboveTheCursorWhichGoesBack) {
  door::Options().Quiet = true;  // no bells for anyone
  rtl::crt::GotoXY(10, 6);
  door::SendText("typed");
  WaitForKeyFrom(150);
  const std::string message = "Warning: Inactivity timeout in 60 sec.";
  EXPECT_EQ(Line().sent, "typed" + kEsc + "[1A" + message + kEsc + "[1B" + kEsc + "[38D");
  std::string above;
  for (int column = 14; column < 14 + static_cast<int>(message.size()); ++column) {
    above += static_cast<char>(pc::TheMachine().Vid().CharAt(4, column));
  }
  EXPECT_EQ(above, message);
  EXPECT_EQ(pc::TheMachine().Vid().CharAt(4, 13), ' ');
  EXPECT_EQ(pc::TheMachine().Vid().CharAt(5, 9), 't');
  EXPECT_EQ(rtl::crt::WhereX(), 15);
  EXPECT_EQ(rtl::crt::WhereY(), 6);
}

TEST_F(WatchdogTest, InactivityTimeoutShowsTheBoardsScreenAndEndsTheCall) {
  const struct {
    std::vector<std::string> files;
    bool ansi;
    std::string screen;
    bool namedPipes = false;  // the files are named pipes nobody writes
  } cases[] = {
      {{}, true, ""},
      {{"TIMEOUT"}, true, "TIMEOUT\r\n"},
      {{"TIMEOUT.ANS", "TIMEOUT.ASC"}, true, "TIMEOUT.ANS\r\n"},
      {{"TIMEOUT.ANS", "TIMEOUT.ASC"}, false, "TIMEOUT.ASC\r\n"},
      {{"TIMEOUT"}, true, "", true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(HostPath(""));
    std::filesystem::create_directories(HostPath(""));
    for (const std::string& f : c.files) {
      if (c.namedPipes) {
        ASSERT_EQ(::mkfifo(HostPath(f).c_str(), 0644), 0);
      } else {
        MakeFile(f, f + "\r\n");
      }
    }
    BootDoor();
    Start();
    door::Options().Ansi = c.ansi;
    door::Options().PipeCodes = false;
    const Outcome o = WaitForKeyFrom(0, "");
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.key, -1);
    EXPECT_GE(o.seconds, 179 + kHangUpSeconds);
    EXPECT_LT(o.seconds, 181 + kHangUpSeconds);
    EXPECT_TRUE(door::Options().PipeCodes) << "it stays on";
    // The light grey of the pipe code goes out in ANSI mode only.
    const std::string grey = c.ansi ? kEsc + "[0;37m" : "";
    const std::string sent = Line().sent;
    const std::string head =
        kInactivityWarning + c.screen + "\r\n" + grey + "LiNTEL: Inactivity occured at ";
    ASSERT_EQ(sent.substr(0, head.size()), head) << c.screen;
    // The third minute is counted in ticks, which end it a little early.
    const std::string tail = " on " + console::DateText('L').Str() + ".";
    const std::string rest = sent.substr(head.size());
    EXPECT_TRUE(rest == "10:02:59" + tail || rest == "10:03:00" + tail) << rest;
  }
}

// The timeout check runs before the pass's key is returned: a key taken just
// before the third minute is up, in the pass whose idle call reaches it.
TEST_F(WatchdogTest, KeyInThePassThatReachesTheThirdMinuteDoesNotSaveTheCall) {
  for (const bool reachesIt : {false, true}) {
    Start();
    Line().Receive("k");
    // Three ticks before the third minute (a pass sleeps for less); taking the
    // key lasts four more, or nothing.
    Line().gate = [] {
      return serial::ElapsedTicks(door::Watchdog().inactivity) >=
             serial::TicksForSeconds(door::kInactivityTimeoutSeconds) - 3;
    };
    Line().onTake = [reachesIt](uint8_t) {
      if (reachesIt) pc::TheMachine().Clk().Advance(4 * kTickUs);
    };
    int got = -1;
    const int code = rtl::RunProgram([&] { got = door::GetKey(); });
    EXPECT_EQ(code, 0) << reachesIt;
    EXPECT_EQ(Line().Pending(), "") << reachesIt << ": the key was taken";
    EXPECT_EQ(got, reachesIt ? -1 : 'k') << reachesIt;
  }
}

TEST_F(WatchdogTest, WaitLastsUntilTheNextMomentACheckCanAct) {
  // The inactivity marks come when the rounded seconds reach them, half a
  // second early; a time limit's minutes with the clock's.
  const struct {
    const char* what;
    bool warned;
    int16_t allowance;  // 0: no time limit
    double lowSeconds, highSeconds;
  } cases[] = {
      {"the warning", false, 0, 119.4, 119.6},
      {"the timeout", true, 0, 179.4, 179.6},
      {"the next minute", false, 30, 29.99, 30.0},
      {"the timeout, beyond the next minute", true, 30, 29.99, 30.0},
  };
  for (const auto& c : cases) {
    BootAt(10, 0, 30);
    door::Options().TimeLimit = c.allowance != 0;
    Allow(c.allowance);
    door::StartKeyWait();
    door::Watchdog().inactivityWarned = c.warned;
    const double seconds = door::WatchdogWaitUs() / 1e6;
    EXPECT_GE(seconds, c.lowSeconds) << c.what;
    EXPECT_LE(seconds, c.highSeconds) << c.what;
  }
}

TEST_F(WatchdogTest, TwoMinuteWarningComesOncePerRun) {
  Allow(2);
  WaitForKeyFrom(5);
  EXPECT_EQ(Line().sent, kTwoMinuteWarning);
  WaitForKeyFrom(5);
  EXPECT_EQ(Line().sent, kTwoMinuteWarning) << "not again in the next wait";
  door::StartDoorCore();  // a new run
  WaitForKeyFrom(5);
  EXPECT_EQ(Line().sent, kTwoMinuteWarning + kTwoMinuteWarning);
}

TEST_F(WatchdogTest, WarningsOfOnePassComeInOrder) {
  BootAt(10, 0, 0);
  Allow(4);  // 2 left from 10:02:00 on, the inactivity warning at 10:02:00 too
  const Outcome o = WaitForKeyFrom(150);
  EXPECT_EQ(o.key, 'k');
  EXPECT_EQ(Line().sent, kInactivityWarning + kTwoMinuteWarning);
}

TEST_F(WatchdogTest, CallExpiresOnlyAtExactlyNoMinutesLeft) {
  const struct {
    const char* what;
    int startSecond;  // of the minute 10:00
    int16_t allowance;
    bool ansi;
    std::string sent;
    double endsAfter;  // seconds; 0: the key comes after 20 s and is returned
  } cases[] = {
      {"none left", 0, 0, true, kExpiry, 0.1},
      {"the colours go out only in ANSI mode", 0, 0, false,
       "\r\nYour time limit has expired, please call back tomorrow.", 0.1},
      {"one left", 0, 1, true, "", 0},
      {"below 0", 0, -1, true, "", 0},
      {"the sysop's step jumped over 0", 0, -2, true, "", 0},
      {"the last minute ends in the wait", 30, 1, true, kExpiry, 30},
  };
  for (const auto& c : cases) {
    BootAt(10, 0, c.startSecond);
    door::Options().Ansi = c.ansi;
    Allow(c.allowance);
    const Outcome o = WaitForKeyFrom(c.endsAfter == 0 ? 20 : 60);
    EXPECT_EQ(Line().sent, c.sent) << c.what;
    if (c.endsAfter == 0) {
      EXPECT_EQ(o.key, 'k') << c.what;
    } else {
      EXPECT_EQ(o.key, -1) << c.what;
      EXPECT_EQ(o.exitCode, 0) << c.what;
      EXPECT_NEAR(o.seconds, c.endsAfter + kHangUpSeconds, 0.1) << c.what;
    }
  }
}

TEST_F(WatchdogTest, MinuteOfNoTimeLeftPassedOutsideAWaitDoesNotEndTheCall) {
  Allow(1);
  AdvanceMinutes(2);
  const Outcome o = WaitForKeyFrom(5);
  EXPECT_EQ(o.key, 'k');
  EXPECT_EQ(Line().sent, "");
}

TEST_F(WatchdogTest, WithoutATimeLimitNeitherWarningNorExpiry) {
  door::Options().TimeLimit = false;
  for (const int16_t left : {2, 0}) {
    Allow(left);
    EXPECT_EQ(WaitForKeyFrom(5).key, 'k') << left;
  }
  EXPECT_EQ(Line().sent, "");
}

// A run that started in hour 23 counts hour 0 as 24: at midnight the last
// minute of a call from 23:59 is used up.
TEST_F(WatchdogTest, CallOverMidnightExpiresAtItsLastMinute) {
  BootAt(23, 59, 30);
  Allow(1);
  const Outcome o = WaitForKeyFrom(100);
  EXPECT_EQ(o.key, -1);
  EXPECT_NEAR(o.seconds, 30 + kHangUpSeconds, 0.1);
  EXPECT_EQ(Line().sent, kExpiry);
  EXPECT_EQ(door::GetDosTime().hour, 0);
}

TEST_F(WatchdogTest, LostCarrierEndsTheWaitWithNinetyNineOnTheLocalScreenOnly) {
  // The carrier goes once the inactivity warning is out.
  Line().carrierUntilSent = kInactivityWarning.size();
  testing::internal::CaptureStdout();
  const Outcome o = WaitForKeyFrom(170);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "No carrier..., Exiting with error level 99.\r\n");
  EXPECT_EQ(o.exitCode, 99);
  EXPECT_EQ(o.key, -1);
  EXPECT_NEAR(o.seconds, 120, 1);
  EXPECT_EQ(Line().sent, kInactivityWarning);
}

TEST_F(WatchdogTest, WithoutCarrierCheckTheWaitGoesOn) {
  door::Options().CarrierCheck = false;
  Line().carrierUntilSent = 0;
  EXPECT_EQ(WaitForKeyFrom(5).key, 'k');
}

// A silent sysop is timed out like a caller: the board's line is not held.
TEST_F(WatchdogTest, LocalModeTimesOutWithoutAPort) {
  door::Run().port = nullptr;
  door::Options().LocalMode = true;
  door::Options().CarrierCheck = false;
  const Outcome o = WaitForKeyFrom(0, "");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_GE(o.seconds, 179);
  auto row = [](int r, int columns) {
    std::string text;
    for (int column = 0; column < columns; ++column) {
      text += static_cast<char>(pc::TheMachine().Vid().CharAt(r, column));
    }
    return text;
  };
  // On the top row the warning has no line above: it takes the cursor's own.
  EXPECT_EQ(row(0, 38), "Warning: Inactivity timeout in 60 sec.");
  EXPECT_EQ(row(2, 30), "LiNTEL: Inactivity occured at ");
}

// The call's ends by the watchdog drop the line by DTR once their text is
// out, for the modem's hang-up time, with nothing sent to the modem; a lost
// carrier leaves the line alone, and so does local mode, which has none.
TEST_F(WatchdogTest, EndsOfTheCallHangUpByDtrAfterTheirText) {
  const struct {
    const char* what;
    void (*arrange)();
    bool hangsUp;
  } cases[] = {
      {"inactivity", [] {}, true},
      {"time expired", [] { Allow(0); }, true},
      {"carrier lost", [] { Line().carrierUntilSent = 0; }, false},
      {"local mode",
       [] {
         door::Options().LocalMode = true;
         door::Options().CarrierCheck = false;
       },
       false},
  };
  for (const auto& c : cases) {
    BootDoor();
    Start();
    c.arrange();
    testing::internal::CaptureStdout();
    const Outcome o = WaitForKeyFrom(0, "");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(o.key, -1) << c.what;
    const auto& changes = Line().dtrChanges;
    if (!c.hangsUp) {
      EXPECT_TRUE(changes.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(o.exitCode, 0) << c.what;
    ASSERT_EQ(changes.size(), 2u) << c.what;
    EXPECT_FALSE(changes[0].on) << c.what;
    EXPECT_TRUE(changes[1].on) << c.what;
    EXPECT_EQ(changes[0].sentBefore, Line().sent.size()) << c.what;
    EXPECT_EQ(changes[1].sentBefore, Line().sent.size()) << c.what;
    const int64_t lowUs = changes[1].atUs - changes[0].atUs;
    EXPECT_GE(lowUs, 7 * kTickUs) << c.what << ": about 8 ticks";
    EXPECT_LE(lowUs, 9 * kTickUs) << c.what << ": about 8 ticks";
  }
}

}  // namespace
