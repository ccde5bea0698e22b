/*
 * Drives the modem commands, hang-ups and answer parsing against a scripted modem on the simulated
 * COM1. A test sets what the modem will do next through hayes, makes a call on rec, then compares
 * the bytes the modem got, the communication status and the fields of the record. The status is
 * shared state outside the record, so it is read right after the call it belongs to. Pauses are
 * measured on the machine's own clock, in microseconds.
 */
#include "modem/modem.h"

#include <string>

#include "pc/clock.h"
#include "serial/fossil.h"
#include "serial/serial_fixture.h"
#include "support/line_modem.h"

namespace {

using namespace modem;
namespace Status = serial::Status;

// One BIOS timer tick in microseconds: 86400 s / 1573040 ticks a day = 54925 us, rounded down.
constexpr int64_t kTickUs = 54925;

// COM1 on the scripted modem, opened by the UART driver (or, with the
// parameter, by the FOSSIL driver over the resident FOSSIL), with a modem
// record on it.
class ModemTest : public SerialTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter cannot be asked for here, because the TEST_F tests have none. The parameterized
  // test calls StartOn a second time with its own value, which sets hayes, port and rec anew.
  void SetUp() override { StartOn(false); }
  void StartOn(bool fossil) {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.fossil = fossil;
    Start(config, "idle", false);
    // Has to come before Open(), or the port would be opened by the UART driver.
    if (fossil) serial::InstallFossilDriver();
    auto line = std::make_unique<pc::ModemLine>();
    // The plain pointer is taken before the line is moved into the UART. From then on the UART
    // owns the modem, and hayes may be used only while that line stays connected.
    hayes = line.get();
    uart->Connect(std::move(line));
    port = Open();
    ASSERT_NE(port, nullptr);
    NewModem(rec, port);
    ASSERT_NE(rec, nullptr);
  }
  void TearDown() override {
    // The record points to the port, so it goes first. A test may already have disposed of it: rec
    // is null then, which DisposeModem accepts.
    DisposeModem(rec);
    if (port) serial::Driver().ClosePort(port);
    SerialTest::TearDown();
  }
  // Brings the modem online at the given speed, the state from which the hang-up tests start.
  void Connected(uint32_t speed = 2400) {
    hayes->next.speed = speed;
    SendCommand(*rec, 1, -1);  // ATA
    ASSERT_EQ(serial::GetCommStatus(), ModemStatus::Connect);
    // Forgets the bytes of ATA and their times, so that index 0 is the first byte the test itself
    // causes. The DTR changes are kept, which is why the hang-up test still counts the rise at
    // open.
    hayes->sent.clear();
    hayes->sentAtUs.clear();
  }
  std::string SentText() const { return std::string(hayes->sent.begin(), hayes->sent.end()); }
  int64_t Now() { return pc::TheMachine().Clk().NowUs(); }

  pc::ModemLine* hayes = nullptr;
  serial::SerialPort* port = nullptr;
  ModemRecord* rec = nullptr;
};

TEST_F(ModemTest, NewRecordHasItsInitialValuesAndTheBuiltInTables) {
  EXPECT_EQ(rec->Port, port);
  EXPECT_TRUE(rec->WaitResponse);
  EXPECT_EQ(rec->Prefix, "AT");
  EXPECT_EQ(rec->ShortTimeout, 182);
  EXPECT_EQ(rec->LongTimeout, 1092);
  EXPECT_EQ(rec->GuardTicks, 2);
  // 65535 means that no numeric answer has been read; an answer in words leaves the same value.
  EXPECT_EQ(rec->ResultNumber, 65535);
  EXPECT_EQ(rec->Commands, kCommandTable);
  DisposeModem(rec);
  EXPECT_EQ(rec, nullptr);
  DisposeModem(rec);  // nothing to release
  // With the heap used up the record is not made, and the port reports it.
  const auto size = static_cast<uint16_t>(rtl::MaxAvail());
  void* hog = rtl::GetMem(size);
  NewModem(rec, port);
  EXPECT_EQ(rec, nullptr);
  EXPECT_EQ(serial::GetCommStatus(), Status::NoMemory);
  rtl::FreeMem(hog, size);
}

TEST_F(ModemTest, HangUpByDtrHoldsItLowForEightTicksAndSendsNothing) {
  Connected(9600);
  EXPECT_EQ(rec->ConnectSpeed, 9600);
  // The last argument chooses the way: true drops DTR, false sends the escape and ATH0.
  HangUp(*rec, 0, true);
  EXPECT_EQ(serial::GetCommStatus(), Status::Success);
  ASSERT_EQ(hayes->dtrChanges.size(), 3u);  // up at open, down, up
  EXPECT_FALSE(hayes->dtrChanges[1].dtr);
  EXPECT_TRUE(hayes->dtrChanges[2].dtr);
  const int64_t low = hayes->dtrChanges[2].atUs - hayes->dtrChanges[1].atUs;
  // The window runs from 437.4 ms (8 ticks less 2 ms) to 496.3 ms (9 ticks and 2 ms), so a wait
  // that starts partway through a tick still fits.
  EXPECT_GE(low, 8 * kTickUs - 2000);
  EXPECT_LE(low, 9 * kTickUs + 2000);
  EXPECT_TRUE(hayes->sent.empty());
  EXPECT_FALSE(hayes->connected);
  EXPECT_FALSE(serial::CarrierDetect(*port));
  EXPECT_EQ(rec->ConnectSpeed, 0);
}

TEST_F(ModemTest, HangUpByCommandEscapesThenSendsAth0WithItsPauses) {
  Connected();
  const int64_t start = Now();
  HangUp(*rec, 0, false);
  EXPECT_EQ(SentText(), "+++ATH0\r");
  EXPECT_FALSE(hayes->connected);
  EXPECT_EQ(hayes->hangUps, 1);
  EXPECT_EQ(hayes->commands.back(), "H0");
  EXPECT_EQ(serial::GetCommStatus(), Status::Success);  // the OK of ATH0
  EXPECT_EQ(rec->ResponseText, "OK");
  EXPECT_EQ(rec->ConnectSpeed, 0);
  // One time for each byte of "+++ATH0\r": 0 to 2 are the plus signs and 3 is the A, so at[3] -
  // at[2] is the pause after the escape. 27 ticks are 1,482,975 us, about a second and a half.
  const std::vector<int64_t>& at = hayes->sentAtUs;
  EXPECT_GE(at[0] - start, 27 * kTickUs);  // the guard before the escape
  EXPECT_GE(at[3] - at[2], 27 * kTickUs);  // and after it
  for (size_t i = 1; i < at.size(); ++i) {
    // The gap before byte 3 is the guard pause checked above; the others only show the spacing of
    // characters, with 1 ms of slack.
    if (i != 3) {
      EXPECT_GE(at[i] - at[i - 1], 9000) << i;  // 10 ms a character
    }
  }
}

TEST_F(ModemTest, CommandsAreBuiltFromTheTable) {
  struct Case {
    uint8_t code;
    int16_t parameter;
    const char* sent;
  };
  // A parameter of -1 adds no digits while 0 is written out: code 7 gives ATH for -1 and ATH0 for
  // 0.
  for (const Case c : {Case{7, 0, "ATH0\r"}, Case{7, -1, "ATH\r"}, Case{16, -1, "ATZ\r"},
                       Case{14, 1, "ATV1\r"}, Case{20, 2, "AT&D2\r"}, Case{11, 7, "ATS7\r"}}) {
    SCOPED_TRACE(c.sent);
    hayes->sent.clear();
    SendCommand(*rec, c.code, c.parameter);
    EXPECT_EQ(SentText(), c.sent);
    EXPECT_EQ(rec->CommandFlags, 0);
  }
  hayes->sent.clear();
  // The table has no entry for code 18, so the call fails before a byte goes out.
  SendCommand(*rec, 18, -1);
  EXPECT_EQ(serial::GetCommStatus(), Status::NoModemCommand);
  EXPECT_TRUE(hayes->sent.empty());
  // A table without the escape: the hang-up by command cannot escape.
  static const uint8_t kOnlyHangUp[] = {3, 0x03, 'H', 7, 0};
  // Commands holds a pointer to the table, not a copy. The table is static so that it still exists
  // when TearDown disposes of the record.
  rec->Commands = kOnlyHangUp;
  ModemEscape(*rec);
  EXPECT_EQ(serial::GetCommStatus(), Status::NoModemCommand);
  EXPECT_TRUE(rec->WaitResponse);
  EXPECT_TRUE(hayes->sent.empty());
}

TEST_F(ModemTest, ACommandTheModemRefusesIsAnError) {
  // The text is passed without its carriage return, which the modem nevertheless receives. The
  // flags are back at 0 after the call, so they have to be set again for another command.
  rec->CommandFlags = CommandFlag::End;
  ModemExecute(*rec, rtl::PString("ATJ"));
  EXPECT_EQ(SentText(), "ATJ\r");
  // Reported is added to the code of the error, so comparing with Error alone would not match.
  EXPECT_EQ(serial::GetCommStatus(), ModemStatus::Error + Status::Reported);
  EXPECT_EQ(rec->ResponseText, "ERROR");
  EXPECT_EQ(rec->CommandFlags, 0);
}

TEST_P(ModemTest, AnswersInWordsAndNumbersGiveTheirResultsAndSpeeds) {
  StartOn(GetParam());
  struct Case {
    bool verbal;
    int result;
    uint32_t speed;
    const char* suffix;
    uint16_t status;
    int32_t connectSpeed;
    const char* text;
  };
  // In words the speed is read from the text, so "CONNECT 14400/ARQ" gives 14400. In numbers the
  // text stays empty and the speed has to follow from the number; a connection at 300 leaves it 0.
  for (const Case c :
       {Case{true, pc::ModemResult::Connect, 2400, "", ModemStatus::Connect, 2400, "CONNECT 2400"},
        Case{true, pc::ModemResult::Connect, 14400, "/ARQ", ModemStatus::Connect, 14400,
             "CONNECT 14400/ARQ"},
        Case{true, pc::ModemResult::Busy, 0, "", 19945, 0, "BUSY"},
        Case{true, pc::ModemResult::NoDialTone, 0, "", 19944, 0, "NO DIALTONE"},
        Case{true, pc::ModemResult::NoCarrier, 0, "", 19943, 0, "NO CARRIER"},
        Case{true, pc::ModemResult::NoAnswer, 0, "", 19947, 0, "NO ANSWER"},
        Case{false, pc::ModemResult::Connect, 1200, "", ModemStatus::Connect, 1200, ""},
        Case{false, pc::ModemResult::Connect, 2400, "", ModemStatus::Connect, 2400, ""},
        Case{false, pc::ModemResult::Connect, 300, "", ModemStatus::Connect, 0, ""},
        Case{false, pc::ModemResult::Busy, 0, "", 19945, 0, ""}}) {
    SCOPED_TRACE(testing::Message() << c.verbal << " " << c.result << " " << c.speed);
    hayes->verbal = c.verbal;
    hayes->next = {c.result, c.speed, c.suffix};
    // The cases share one record, so a speed left by the case before must not pass for this one's.
    rec->ConnectSpeed = 0;
    SendCommand(*rec, 4, 1234);  // ATD1234, waited for LongTimeout
    EXPECT_EQ(serial::GetCommStatus(), c.status);
    EXPECT_EQ(rec->ConnectSpeed, c.connectSpeed);
    EXPECT_EQ(rec->Verbal, c.verbal);
    EXPECT_EQ(rec->ResponseText, c.text);
    EXPECT_EQ(rec->ResultNumber == 65535, c.verbal);
    // Puts the modem back on the hook without a hang-up, so that the next case dials from an idle
    // modem.
    hayes->connected = hayes->online = false;
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ModemTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Fossil" : "Uart"; });

TEST_F(ModemTest, AnswersWithoutAStatusOfTheirOwn) {
  struct Case {
    const char* arrives;
    uint16_t status;
    uint16_t number;
  };
  // A number or word without a meaning of its own gives OtherResult, and the number is still kept:
  // 42 arrives as 42. RINGING counts as Ring, and the empty line before the last OK is skipped.
  for (const Case c :
       {Case{"9\r", ModemStatus::OtherResult, 9},
        Case{"\r\nVOICE\r\n", ModemStatus::OtherResult, 65535},
        Case{"\r\nRINGING\r\n", ModemStatus::Ring, 65535},
        Case{"\r\nWHAT\r\n", ModemStatus::OtherResult, 65535}, Case{"2\r", ModemStatus::Ring, 2},
        Case{"255\r", Status::Success, 255}, Case{"42\r", ModemStatus::OtherResult, 42},
        Case{"\r\n\r\nOK\r\n", Status::Success, 65535}}) {
    SCOPED_TRACE(c.arrives);
    hayes->Noise(c.arrives);
    Settle();
    GetModemResult(*rec, 18);
    EXPECT_EQ(serial::GetCommStatus(), c.status);
    EXPECT_EQ(rec->ResultNumber, c.number);
  }
}

TEST_F(ModemTest, AnAnswerThatIsNeitherIsReportedAndFlushed) {
  // The first starts with neither a letter nor a digit; the second starts as a number but does not
  // go on as one.
  for (const char* junk : {"#junk\r\n", "5x\r"}) {
    SCOPED_TRACE(junk);
    hayes->Noise(junk);
    Settle();
    rtl::PString text;
    int32_t number;
    ReadModemAnswer(*rec, text, number, 18);
    EXPECT_EQ(serial::GetCommStatus(), ModemStatus::Unreadable);
    // Clears what may be left of this junk before the next arrives. GetModemResult, tried below,
    // has to do that itself.
    serial::FlushInput(*port);
  }
  hayes->Noise("#junk\r\n");
  Settle();
  GetModemResult(*rec, 18);
  EXPECT_EQ(serial::GetCommStatus(), ModemStatus::Unreadable);
  EXPECT_EQ(serial::InputCount(*port), 0);  // flushed
}

TEST_F(ModemTest, NoAnswerTimesOutAndAnAbortEndsThePause) {
  rtl::PString text;
  // Starts at 0 so that the -1 after the timeout must come from the call.
  int32_t number = 0;
  ReadModemAnswer(*rec, text, number, 9);
  EXPECT_EQ(serial::GetCommStatus(), Status::TimedOut);
  EXPECT_EQ(number, -1);
  hayes->quiet = true;
  SendCommand(*rec, 14, 1);  // a modem that answers nothing
  EXPECT_EQ(serial::GetCommStatus(), Status::TimedOut);
  // The abort is noticed in the pause ahead of the first character, so nothing of ATZ is sent.
  port->AbortCheck = [] { return true; };
  hayes->sent.clear();
  SendCommand(*rec, 16, -1);
  EXPECT_EQ(serial::GetCommStatus(), Status::Aborted);
  EXPECT_TRUE(hayes->sent.empty());
}

TEST_F(ModemTest, ConnectSpeedIsTheFigureAfterConnect) {
  struct Case {
    const char* text;
    int32_t speed;
  };
  // Case and extra spaces do not matter and a suffix ends the figure; without CONNECT or without
  // digits the speed is 0.
  for (const Case c :
       {Case{"CONNECT 14400/ARQ", 14400}, Case{"connect 2400", 2400}, Case{"CONNECT", 0},
        Case{"NO CARRIER", 0}, Case{"CONNECT FAST", 0}, Case{"CONNECT  9600 \r", 9600}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConnectSpeed(*rec, rtl::PString(c.text)), c.speed);
  }
  for (const auto& [bits, speed] : {std::pair{0x0002, 0}, std::pair{0x0008, 1200},
                                    std::pair{0x0210, 0}, std::pair{0x8200, 14400}}) {
    EXPECT_EQ(SpeedOfBits(static_cast<uint16_t>(bits)), speed);
  }
}

}  // namespace
