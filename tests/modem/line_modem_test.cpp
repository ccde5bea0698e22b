/*
 * Drives a scripted modem through its states on a clock that the fixture moves by hand. Typed
 * bytes build up commands or pass to the far end, depending on whether the modem is online, and
 * timed events such as a connect or a hang-up take effect as the clock is pumped. Tests set
 * registers and the next call's outcome directly, then compare the answers and the carrier line.
 */
#include "support/line_modem.h"

#include <string>

#include "support/fixture.h"

namespace {

using namespace pc;

// The scripted modem driven as a UART would drive it: bytes in by Transmit,
// time by Pump, answers out by Take.
class ModemLineTest : public ::testing::Test {
 protected:
  // The clock moves before each byte, so the gap also precedes the first one, and on return it
  // stands at the last byte with no silence after it. Twelve characters take 120 ms at the default
  // gap.
  void Type(const std::string& text, int64_t gapUs = 10000) {
    for (char c : text) {
      At(now + gapUs);
      modem.Transmit(static_cast<uint8_t>(c));
    }
  }
  // Takes an absolute time; callers add their delay to now, so the clock never runs backwards.
  void At(int64_t us) {
    now = us;
    modem.Pump(now);
  }
  // Empties the queue, so each answer is seen by one check only.
  std::string Answer() {
    std::string got;
    uint8_t b, errors;
    while (modem.Take(b, errors)) got += static_cast<char>(b);
    return got;
  }

  ModemLine modem;
  int64_t now = 0;
};

// The rows share one modem and depend on their order. "ATV0" turns the later answers into numbers,
// "ATE0" is still echoed itself but the next "ATJ" gives only "4\r", and "ATQ1" silences even its
// own answer.
TEST_F(ModemLineTest, CommandsAreEchoedAndAnsweredInWordsOrNumbers) {
  modem.SetModemControl(true, true);
  struct Case {
    const char* typed;
    const char* answer;
  };
  for (const Case c :
       {Case{"AT\r", "AT\r\r\nOK\r\n"}, Case{"atz\r", "atz\r\r\nOK\r\n"},
        Case{"ATQ0V1E1 S0=0\r", "ATQ0V1E1 S0=0\r\r\nOK\r\n"},
        Case{"ATS12?\r", "ATS12?\r\r\n050\r\n\r\nOK\r\n"}, Case{"ATJ\r", "ATJ\r\r\nERROR\r\n"},
        Case{"noise\r", "noise\r"}, Case{"ATV0\r", "ATV0\r0\r"}, Case{"ATE0\r", "ATE0\r0\r"},
        Case{"ATJ\r", "4\r"}, Case{"ATV1\r", "\r\nOK\r\n"}, Case{"ATQ1\r", ""}}) {
    SCOPED_TRACE(c.typed);
    Type(c.typed);
    EXPECT_EQ(Answer(), c.answer);
  }
  EXPECT_FALSE(modem.echo);
  EXPECT_TRUE(modem.quiet);
}

TEST_F(ModemLineTest, DialConnectsAtTheChosenSpeedAfterTheDelay) {
  struct Case {
    bool verbal;
    int extended;
    uint32_t speed;
    const char* suffix;
    const char* answer;
  };
  // With extended at 0, any speed answers plain CONNECT or 1. At 4 the words carry speed and
  // suffix, and the numbers depend on the speed: 1200 gives 5, 2400 gives 10, but 300 still gives
  // 1.
  for (const Case c : {Case{true, 4, 14400, "/ARQ", "\r\nCONNECT 14400/ARQ\r\n"},
                       Case{true, 0, 2400, "", "\r\nCONNECT\r\n"}, Case{false, 4, 1200, "", "5\r"},
                       Case{false, 4, 2400, "", "10\r"}, Case{false, 0, 2400, "", "1\r"},
                       Case{false, 4, 300, "", "1\r"}}) {
    SCOPED_TRACE(c.answer);
    modem = ModemLine();
    modem.echo = false;
    modem.verbal = c.verbal;
    modem.extended = c.extended;
    modem.next = {ModemResult::Connect, c.speed, c.suffix};
    Type("ATDT5551234\r");
    EXPECT_EQ(Answer(), "");
    EXPECT_FALSE(modem.ModemLines() & uart::Msr::Dcd);
    // The clock stands at the final carriage return, so this lands exactly on the end of the
    // delay.
    At(now + modem.connectDelayUs);
    EXPECT_EQ(Answer(), c.answer);
    EXPECT_TRUE(modem.online);
    EXPECT_TRUE(modem.ModemLines() & uart::Msr::Dcd);
  }
}

TEST_F(ModemLineTest, FailedCallsAnswerWithTheirResult) {
  struct Case {
    int result;
    const char* words;
    const char* number;
  };
  for (const Case c : {Case{ModemResult::Busy, "\r\nBUSY\r\n", "7\r"},
                       Case{ModemResult::NoDialTone, "\r\nNO DIALTONE\r\n", "6\r"},
                       Case{ModemResult::NoAnswer, "\r\nNO ANSWER\r\n", "8\r"},
                       Case{ModemResult::NoCarrier, "\r\nNO CARRIER\r\n", "3\r"}}) {
    for (const bool verbal : {true, false}) {
      modem = ModemLine();
      modem.echo = false;
      modem.verbal = verbal;
      modem.next.result = c.result;
      Type("ATD1\r");
      // A failed call also reports only through the delay, not at the dial command.
      At(now + modem.connectDelayUs);
      EXPECT_EQ(Answer(), verbal ? c.words : c.number);
      EXPECT_FALSE(modem.connected);
    }
  }
}

// The guard time is one second, here in microseconds. Plusses that do not form an escape are not
// swallowed: both failed tries reach the far end, giving "hi++++++x".
TEST_F(ModemLineTest, EscapeNeedsSilenceOnBothSidesOfThePlusses) {
  modem.echo = false;
  modem.s[0] = 1;  // answer on the first ring
  modem.IncomingRing();
  At(now + modem.connectDelayUs);
  EXPECT_EQ(Answer(), "\r\nRING\r\n\r\nCONNECT 2400\r\n");
  ASSERT_TRUE(modem.online);
  const int64_t guard = 1000000;
  // Too soon after data: passed on as data.
  Type("hi+++", 10000);
  At(now + guard);
  EXPECT_TRUE(modem.online);
  // Silence, "+++", then data within the guard time: still online.
  At(now + guard);
  Type("+++x", 10000);
  At(now + guard);
  EXPECT_TRUE(modem.online);
  EXPECT_EQ(modem.farEndReceived, "hi++++++x");
  // Silence, "+++", silence: command state, the call still up.
  At(now + guard);
  Type("+++", 10000);
  // Half a second of silence is not enough; the second half completes the guard time.
  At(now + guard / 2);
  EXPECT_TRUE(modem.online);
  At(now + guard / 2);
  EXPECT_FALSE(modem.online);
  EXPECT_TRUE(modem.connected);
  EXPECT_EQ(Answer(), "\r\nOK\r\n");
  Type("ATO\r");
  EXPECT_TRUE(modem.online);
  // The return to online by "ATO" needs a fresh silence before the next escape. Its CONNECT answer
  // stays queued and is read together with the OK.
  At(now + guard);
  Type("+++", 10000);
  At(now + guard);
  EXPECT_EQ(Answer(), "\r\nCONNECT 2400\r\n\r\nOK\r\n");
  Type("ATH0\r");
  EXPECT_EQ(Answer(), "\r\nOK\r\n");
  EXPECT_FALSE(modem.connected);
  EXPECT_EQ(modem.hangUps, 1);
}

TEST_F(ModemLineTest, DtrDroppedLongEnoughHangsUp) {
  modem.SetModemControl(true, true);
  modem.next.speed = 9600;
  Type("ATA\r");
  At(now + modem.connectDelayUs);
  ASSERT_TRUE(modem.connected);
  // A blip shorter than the modem's hold does nothing.
  modem.SetModemControl(false, true);
  At(now + ModemLine::kDtrHoldUs / 2);
  modem.SetModemControl(true, true);
  // A full hold after DTR is back shows that the short drop was forgotten and not merely delayed.
  At(now + ModemLine::kDtrHoldUs);
  EXPECT_TRUE(modem.connected);
  modem.SetModemControl(false, true);
  At(now + ModemLine::kDtrHoldUs);
  EXPECT_FALSE(modem.connected);
  EXPECT_FALSE(modem.ModemLines() & uart::Msr::Dcd);
  // With &D0 the modem ignores DTR.
  modem.SetModemControl(true, true);
  Type("AT&D0A\r");
  At(now + modem.connectDelayUs);
  modem.SetModemControl(false, true);
  At(now + 10 * ModemLine::kDtrHoldUs);
  EXPECT_TRUE(modem.connected);
  // The first raise counts as a change too, followed by the blip's two, the real drop, the raise
  // and the last drop.
  EXPECT_EQ(modem.dtrChanges.size(), 6u);
  EXPECT_FALSE(modem.dtrChanges.back().dtr);
}

TEST_F(ModemLineTest, RepeatAndBackspaceAndCarrierOption) {
  modem.echo = false;
  // The backspace removes the X, so the command left is "S7=30".
  Type("ATX\bS7=30\r");
  EXPECT_EQ(Answer(), "\r\nOK\r\n");
  EXPECT_EQ(modem.s[7], 30);
  // "A/" repeats the last command at once, without a carriage return, and is logged as that
  // command.
  Type("A/");
  EXPECT_EQ(Answer(), "\r\nOK\r\n");
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"S7=30", "S7=30"}));
  EXPECT_FALSE(modem.ModemLines() & uart::Msr::Dcd);
  Type("AT&C0\r");
  EXPECT_TRUE(modem.ModemLines() & uart::Msr::Dcd);  // carrier forced on
}

}  // namespace
