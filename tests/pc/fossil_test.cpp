/*
 * Exercises the FOSSIL serial driver from both of its sides: the program's, through int 14h calls,
 * and the wire's, through a scripted line attached to the emulated UART. Bytes queued on the line
 * arrive as the machine's clock moves on, go into the driver's input buffer and are fetched by
 * calls; output takes the opposite way and ends up in line->sent. Time moves when a test calls
 * Settle() or when a driver call itself waits, so most tests settle between acting and checking.
 * Each test starts on a freshly booted machine, with the driver resident but no port initialised.
 */
#include "pc/fossil.h"

#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/keyboard.h"
#include "pc/uart.h"
#include "support/fixture.h"
#include "support/line_script.h"

namespace {

using namespace pc;

// A machine with the resident FOSSIL (unless asked otherwise), COM1 on a
// scripted line and COM2 a UART with nothing connected; calls go through
// int 14h as a program makes them.
class FossilTest : public MachineTest {
 protected:
  void SetUp() override { Start(true); }

  // May be called again within a test to get a different machine. Boot has to come before Attach,
  // and line then points to the new machine's script, so pointers saved earlier must not be used
  // any more.
  void Start(bool fossil, const std::string& com1 = "idle") {
    MachineConfig config = MachineConfig::ForTests();
    config.fossil = fossil;
    config.com[0] = com1;
    config.com[1] = "idle";
    config.com[2] = "idle";
    Boot(config);
    line = Attach(0);
  }
  ScriptLine* Attach(int com) {
    auto script = std::make_unique<ScriptLine>();
    // The raw pointer has to be taken before the move, which leaves script empty. The port is
    // handed the object, and the tests use the pointer just to feed and inspect it.
    ScriptLine* l = script.get();
    TheMachine().Com(com)->Connect(std::move(script));
    return l;
  }
  // Returns the registers as the interrupt left them; a function nobody handles is recognised by
  // AH coming back unchanged.
  Regs Call(uint8_t ah, uint8_t al = 0, uint16_t dx = 0) {
    Regs r;
    r.SetAh(ah);
    r.SetAl(al);
    r.dx = dx;
    Intr(0x14, r);
    return r;
  }
  // AX is the driver's signature when the port was accepted.
  uint16_t Init(uint16_t dx = 0) { return Call(fossil::Fn::Init, 0, dx).ax; }
  // A round moves the machine's time on: the line's characters arrive one
  // per character time.
  static constexpr int64_t kSettleUs = 2000;
  // The default of 8 rounds covers 16 ms of machine time. Tests that fill a whole buffer ask for
  // more, up to 400 rounds or 800 ms.
  void Settle(int rounds = 8) {
    for (int i = 0; i < rounds; ++i) {
      TheMachine().Clk().Advance(kSettleUs);
      TheMachine().Service();
    }
  }
  std::string Sent() const { return std::string(line->sent.begin(), line->sent.end()); }
  // The driver information record, asked with a 21-byte buffer of 255s.
  std::vector<uint8_t> Info(uint16_t* transferred = nullptr) {
    constexpr uint16_t kSeg = 0x2000;
    // The record is 19 bytes long, so the last two bytes must keep their 255 and would betray a
    // driver that writes too far.
    for (uint16_t i = 0; i < 21; ++i) Poke(kSeg, i, 0xFF);
    Regs r;
    r.SetAh(fossil::Fn::DriverInfo);
    r.cx = 21;
    r.es = kSeg;
    r.di = 0;
    Intr(0x14, r);
    if (transferred) *transferred = r.ax;
    std::vector<uint8_t> bytes;
    for (uint16_t i = 0; i < 21; ++i) bytes.push_back(Peek(kSeg, i));
    return bytes;
  }
  // Low byte first, as words lie in memory: 13h, 00h gives 19.
  static uint16_t Word(const std::vector<uint8_t>& b, int at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
  }

  ScriptLine* line = nullptr;
};

TEST_F(FossilTest, AnswersForPortsWithALineOnlyWhenResident) {
  struct Case {
    bool fossil;
    uint16_t dx;
    bool answers;
  };
  // COM2 exists but has nothing connected, and port 5 does not exist; neither may answer. kNoPort
  // is accepted although it stands for no line at all.
  for (const Case c : {Case{true, 0, true}, Case{true, 1, false}, Case{true, 5, false},
                       Case{true, fossil::kNoPort, true}, Case{false, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.fossil << " port " << c.dx);
    Start(c.fossil);
    const FarPtr entry = GetIntVec(0x14);
    // A resident driver can be recognised without a call: the signature lies 6 bytes after the
    // interrupt's entry point and the highest function number 8 bytes after it.
    EXPECT_EQ(PeekW(entry.segment, entry.offset + 6) == fossil::kSignature, c.fossil);
    Regs r = Call(fossil::Fn::Init, 0, c.dx);
    EXPECT_EQ(r.ax == fossil::kSignature, c.answers);
    if (c.answers) {
      EXPECT_EQ(r.Bl(), fossil::Fn::Highest);
      EXPECT_EQ(r.Bh(), fossil::kRevision);
      EXPECT_EQ(Peek(entry.segment, entry.offset + 8), fossil::Fn::Highest);
    } else {
      EXPECT_EQ(r.Ah(), fossil::Fn::Init);  // the BIOS has no such function
    }
  }
}

TEST_F(FossilTest, InitRaisesDtrAndTakesTheInterrupt) {
  // DTR is dropped first, so that finding it raised afterwards proves that the initialisation did
  // it.
  TheMachine().Com(0)->Write(uart::Reg::Mcr, 0);
  ASSERT_FALSE(line->dtr);
  // Vector 0Ch belongs to IRQ 4, the line of COM1. Its mask is bit 4 (10h) of port 21h, where 0
  // means enabled.
  const FarPtr before = GetIntVec(0x0C);
  ASSERT_EQ(Init(), fossil::kSignature);
  EXPECT_TRUE(line->dtr);
  EXPECT_NE(GetIntVec(0x0C), before);
  EXPECT_EQ(PortIn(0x21) & 0x10, 0);
  Call(fossil::Fn::Deinit);
  EXPECT_TRUE(line->dtr);  // deinitialising leaves DTR alone
  EXPECT_EQ(GetIntVec(0x0C), before);
  EXPECT_NE(PortIn(0x21) & 0x10, 0);  // masked again, as it was found
}

TEST_F(FossilTest, ReceivedBytesWaitInItsBufferAndCanBeReadAhead) {
  Init();
  line->Queue("Hello");
  Settle();
  EXPECT_TRUE(Call(fossil::Fn::Status).ax & fossil::Status::InputReady);
  // A waiting character comes back with AH 0, while FFFFh means that there is none, so the two
  // can't be confused.
  EXPECT_EQ(Call(fossil::Fn::PeekInput).ax, 'H');
  EXPECT_EQ(Call(fossil::Fn::PeekInput).ax, 'H');  // not taken
  std::string got;
  for (int i = 0; i < 5; ++i) {
    const Regs r = Call(fossil::Fn::Receive);
    EXPECT_EQ(r.Ah(), 0);
    got += static_cast<char>(r.Al());
  }
  EXPECT_EQ(got, "Hello");
  EXPECT_FALSE(Call(fossil::Fn::Status).ax & fossil::Status::InputReady);
  EXPECT_EQ(Call(fossil::Fn::PeekInput).ax, 0xFFFF);
}

TEST_F(FossilTest, WhatArrivedBeforeInitIsKept) {
  line->Queue("early");
  Settle();  // the first byte waits in the UART, the rest on the wire
  Init();
  Settle();
  std::string got;
  // The status is asked before each read because Receive waits when the buffer is empty.
  while (Call(fossil::Fn::Status).ax & fossil::Status::InputReady) {
    got += static_cast<char>(Call(fossil::Fn::Receive).Al());
  }
  EXPECT_EQ(got, "early");
}

TEST_F(FossilTest, ReceiveWaitsForAByteThatIsStillOnTheWire) {
  Start(true, "idle,pace");
  Init();
  Call(fossil::Fn::SetLine, 0x43);  // 300 baud, 8N1: a byte takes 33 ms
  const int64_t start = TheMachine().Clk().NowUs();
  line->Queue("Z");
  // There is no Settle() here: Receive itself has to let machine time pass until the byte is in.
  // Ten bits at 300 baud take 33.3 ms.
  EXPECT_EQ(Call(fossil::Fn::Receive).Al(), 'Z');
  EXPECT_GE(TheMachine().Clk().NowUs() - start, 33000);
}

TEST_F(FossilTest, StatusCarriesTheModemLinesAndTheAlwaysSetBit) {
  Init();
  struct Case {
    uint8_t lines;
    uint16_t al;
  };
  // CTS is 10h, DSR 20h and DCD 80h; with the 08h that is always set, all three make B8h.
  for (const Case c : {Case{uart::Msr::Cts | uart::Msr::Dsr | uart::Msr::Dcd, 0xB8},
                       Case{uart::Msr::Cts | uart::Msr::Dsr, 0x38}, Case{0, 0x08}}) {
    line->lines = c.lines;
    Settle();
    EXPECT_EQ(Call(fossil::Fn::Status).ax & 0xFF, c.al);
  }
  EXPECT_EQ(Call(fossil::Fn::Status).ax & 0xFF00,
            fossil::Status::OutputRoom | fossil::Status::OutputEmpty);
}

TEST_F(FossilTest, TransmitWithAndWithoutWaitReachTheLine) {
  Init();
  // The waiting form returns the port's status, the other one 1 for accepted or 0 for refused.
  const Regs waited = Call(fossil::Fn::Transmit, 'o');
  EXPECT_TRUE(waited.ax & fossil::Status::OutputRoom);
  EXPECT_EQ(Call(fossil::Fn::TransmitNoWait, 'k').ax, 1);
  Settle();
  EXPECT_EQ(Sent(), "ok");
  EXPECT_TRUE(Call(fossil::Fn::Status).ax & fossil::Status::OutputEmpty);
}

TEST_F(FossilTest, HeldOutputFillsTheBufferUntilTransmitWithoutWaitIsRefused) {
  Init();
  Call(fossil::Fn::FlowControl, fossil::Flow::CtsRts);
  line->lines = uart::Msr::Dsr | uart::Msr::Dcd;  // CTS low
  Settle();
  int accepted = 0;
  // The letters run through the alphabet, so the check at the end finds lost or swapped bytes as
  // well as a wrong count.
  while (Call(fossil::Fn::TransmitNoWait, static_cast<uint8_t>('a' + accepted % 26)).ax == 1) {
    ++accepted;
  }
  // An exact match means that no byte slipped out into the UART while CTS was low.
  EXPECT_EQ(accepted, Fossil::kOutSize);
  EXPECT_TRUE(line->sent.empty());
  EXPECT_FALSE(Call(fossil::Fn::Status).ax & fossil::Status::OutputRoom);
  EXPECT_EQ(Word(Info(), 14), 0);  // no output free
  line->lines |= uart::Msr::Cts;
  Settle(64);
  ASSERT_EQ(line->sent.size(), static_cast<size_t>(accepted));
  for (int i = 0; i < accepted; ++i) EXPECT_EQ(line->sent[i], 'a' + i % 26);
}

TEST_F(FossilTest, ReceivedXoffHoldsOutputOnlyWhenObeyed) {
  for (const bool obey : {true, false}) {
    SCOPED_TRACE(obey);
    Start(true);
    Init();
    Call(fossil::Fn::FlowControl, obey ? fossil::Flow::ObeyXoff : 0);
    line->QueueByte(Fossil::kXoff);
    Settle();
    // The call returns even while output is held, because the byte only needs room in the buffer.
    Call(fossil::Fn::Transmit, 'x');
    Settle();
    EXPECT_EQ(Sent(), obey ? "" : "x");
    // An obeyed XOFF and XON are the driver's, never the program's.
    EXPECT_EQ(Call(fossil::Fn::PeekInput).ax, obey ? 0xFFFF : Fossil::kXoff);
    line->QueueByte(Fossil::kXon);
    Settle();
    EXPECT_EQ(Sent(), "x");
  }
}

TEST_F(FossilTest, NearlyFullInputDropsRtsAndSendsXoffThenResumes) {
  Init();
  line->honourRts = true;
  Call(fossil::Fn::FlowControl, fossil::Flow::CtsRts | fossil::Flow::SendXoff);
  // Goes 100 bytes past the three-quarter mark at which the driver asks the other side to stop.
  line->Queue(std::string(Fossil::kInSize * 3 / 4 + 100, 'q'));
  Settle(400);
  EXPECT_FALSE(line->rts);
  EXPECT_EQ(Sent(), std::string(1, Fossil::kXoff));
  // Word 10 of the record is the free input space, so the difference is what the buffer holds.
  const uint16_t held = static_cast<uint16_t>(Fossil::kInSize - Word(Info(), 10));
  EXPECT_GE(held, Fossil::kInSize * 3 / 4);
  // Reading down to a quarter releases the other side.
  for (int i = 0; i < held - Fossil::kInSize / 4; ++i) Call(fossil::Fn::Receive);
  // RTS is up as soon as the last read returns, but the XON has to travel through the transmitter,
  // so it is checked after settling.
  EXPECT_TRUE(line->rts);
  Settle();
  EXPECT_EQ(Sent(), std::string({Fossil::kXoff, Fossil::kXon}));
}

TEST_F(FossilTest, OverflowKeepsWhatFitsAndIsReportedOnce) {
  Init();
  line->Queue(std::string(Fossil::kInSize + 50, 'v'));
  Settle(400);
  EXPECT_EQ(Word(Info(), 10), 0);
  // Reading the status clears the overrun flag, so the order of these two checks matters.
  EXPECT_TRUE(Call(fossil::Fn::Status).ax & fossil::Status::InputOverrun);
  EXPECT_FALSE(Call(fossil::Fn::Status).ax & fossil::Status::InputOverrun);
}

TEST_F(FossilTest, PurgesEmptyEachBufferAlone) {
  Init();
  Call(fossil::Fn::FlowControl, fossil::Flow::CtsRts);
  // CTS low keeps the two output bytes in the buffer, where the purges can be told apart: after
  // the input purge they still take up 2 bytes, after the output purge none. Raising CTS later
  // proves that they are really gone.
  line->lines = uart::Msr::Dsr | uart::Msr::Dcd;
  line->Queue("in");
  Settle();
  Call(fossil::Fn::TransmitNoWait, 'o');
  Call(fossil::Fn::TransmitNoWait, 'u');
  Call(fossil::Fn::PurgeInput);
  EXPECT_EQ(Call(fossil::Fn::PeekInput).ax, 0xFFFF);
  EXPECT_EQ(Word(Info(), 14), Fossil::kOutSize - 2);
  Call(fossil::Fn::PurgeOutput);
  EXPECT_EQ(Word(Info(), 14), Fossil::kOutSize);
  line->lines |= uart::Msr::Cts;
  Settle();
  EXPECT_EQ(Sent(), "");
}

TEST_F(FossilTest, FlushOutputWaitsUntilTheLastByteIsOnTheWire) {
  Start(true, "idle,pace");
  Init();
  Call(fossil::Fn::SetLine, 0x83);  // 1200 baud: 8.3 ms a byte
  const int64_t start = TheMachine().Clk().NowUs();
  for (char c : std::string("twelve bytes")) Call(fossil::Fn::TransmitNoWait, c);
  // Must not return before time has moved on far enough for all twelve bytes, about 100 ms, so
  // Sent() is complete without a Settle().
  Call(fossil::Fn::FlushOutput);
  EXPECT_EQ(Sent(), "twelve bytes");
  EXPECT_GE(TheMachine().Clk().NowUs() - start, 12 * 8333);
  EXPECT_TRUE(Call(fossil::Fn::Status).ax & fossil::Status::OutputEmpty);
}

TEST_F(FossilTest, LineSettingsFollowTheRateParityStopAndLengthBits) {
  struct Case {
    uint8_t al;
    uint16_t divisor;
    uint8_t lcr;
    uint8_t readBack;  // parity "10" is none and reads back as "00"
  };
  // Bits 7-5 select the rate, 4-3 parity, 2 stop bits and 1-0 the length; the divisor is 115200 /
  // baud. BAh is 101 11 0 10: 2400 baud gives 48, and even parity, one stop bit and 7 data bits
  // give a line control of 1Ah. F2h asks for parity "10", which is dropped: line control 02h, read
  // back as E2h.
  for (const Case c :
       {Case{0x03, 6, 0x03, 0x03}, Case{0xBA, 48, 0x1A, 0xBA}, Case{0x23, 3, 0x03, 0x23},
        Case{0x4F, 384, 0x0F, 0x4F}, Case{0xF2, 12, 0x02, 0xE2}, Case{0x17, 6, 0x07, 0x07}}) {
    SCOPED_TRACE(c.al);
    Init();
    Call(fossil::Fn::SetLine, c.al);
    EXPECT_EQ(TheMachine().Com(0)->Divisor(), c.divisor);
    EXPECT_EQ(TheMachine().Com(0)->LineControl(), c.lcr);
    EXPECT_EQ(Info()[18], c.readBack);
  }
}

TEST_F(FossilTest, DriverInformationFillsNineteenBytesOfTheBuffer) {
  Init();
  line->Queue("abc");
  Settle();
  Call(fossil::Fn::TransmitNoWait, 'z');
  uint16_t transferred = 0;
  const std::vector<uint8_t> info = Info(&transferred);
  EXPECT_EQ(transferred, fossil::Info::Length);
  EXPECT_EQ(Word(info, 0), fossil::Info::Length);
  EXPECT_EQ(info[2], fossil::kRevision);
  EXPECT_EQ(Word(info, 8), Fossil::kInSize);
  // The three received bytes that nobody has read yet are missing from the free space.
  EXPECT_EQ(Word(info, 10), Fossil::kInSize - 3);
  EXPECT_EQ(Word(info, 12), Fossil::kOutSize);
  EXPECT_EQ(Word(info, 14), Fossil::kOutSize);  // 'z' went straight to the UART
  EXPECT_EQ(info[16], 80);
  EXPECT_EQ(info[17], 25);
  EXPECT_EQ(info[18], 0x23);  // as the board left it: 38400, 8N1
  EXPECT_EQ(info[19], 0xFF);
  EXPECT_EQ(info[20], 0xFF);
  std::string ident;
  // Words 4 and 6 are the offset and segment of a zero-terminated identification text.
  for (uint16_t o = Word(info, 4); Peek(Word(info, 6), o); ++o)
    ident += char(Peek(Word(info, 6), o));
  EXPECT_FALSE(ident.empty());
}

TEST_F(FossilTest, BlocksMoveAsMuchAsThereIs) {
  Init();
  line->Queue("block");
  Settle();
  for (uint16_t i = 0; i < 3; ++i) Poke(0x2000, 0x100 + i, static_cast<uint8_t>("out"[i]));
  Regs w;
  w.SetAh(fossil::Fn::WriteBlock);
  w.cx = 3;
  w.es = 0x2000;
  w.di = 0x100;
  Intr(0x14, w);
  EXPECT_EQ(w.ax, 3);
  Regs r;
  r.SetAh(fossil::Fn::ReadBlock);
  // Asks for more than has arrived: the call returns the 5 bytes there are, with the count in AX,
  // and does not wait for the other 5.
  r.cx = 10;
  r.es = 0x2000;
  r.di = 0;
  Intr(0x14, r);
  ASSERT_EQ(r.ax, 5);
  std::string got;
  for (uint16_t i = 0; i < 5; ++i) got += static_cast<char>(Peek(0x2000, i));
  EXPECT_EQ(got, "block");
  Settle();
  EXPECT_EQ(Sent(), "out");
}

TEST_F(FossilTest, DtrBreakAndTransmitStop) {
  Init();
  Call(fossil::Fn::Dtr, 0);
  EXPECT_FALSE(line->dtr);
  Call(fossil::Fn::Dtr, 1);
  EXPECT_TRUE(line->dtr);
  Call(fossil::Fn::Break, 1);
  Call(fossil::Fn::Break, 0);
  // The script records each change of the break signal, so starting and ending one gives two
  // entries.
  EXPECT_EQ(line->breaks, (std::vector<bool>{true, false}));
  Call(fossil::Fn::BreakCheck, 0x02);  // stop the transmitter
  Call(fossil::Fn::TransmitNoWait, 's');
  Settle();
  EXPECT_EQ(Sent(), "");
  Call(fossil::Fn::BreakCheck, 0x00);
  Settle();
  EXPECT_EQ(Sent(), "s");
}

TEST_F(FossilTest, ControlCAndKAreNoticedWhenChecked) {
  Init();
  // Bit 0 turns the check on, and it has to be on before the characters arrive. 0Bh is ^K.
  Call(fossil::Fn::BreakCheck, 0x01);
  line->Queue("a\x0b");
  Settle();
  EXPECT_EQ(Call(fossil::Fn::BreakCheck, 0x01).ax, 1);
  EXPECT_EQ(Call(fossil::Fn::BreakCheck, 0x01).ax, 0);  // reported once
  EXPECT_EQ(Call(fossil::Fn::PeekInput).ax, 'a');       // and still in the input
  // An init with 4F50h counts each ^C in the program's flag byte.
  Poke(0x2000, 0x10, 0);
  Regs r;
  r.SetAh(fossil::Fn::Init);
  // With this value in BX, ES:CX points to the flag byte. It is cleared beforehand because the
  // driver adds to it: two ^C around an x make 2.
  r.bx = fossil::kCtrlCFlag;
  r.es = 0x2000;
  r.cx = 0x10;
  Intr(0x14, r);
  line->Queue("\x03x\x03");
  Settle();
  EXPECT_EQ(Peek(0x2000, 0x10), 2);
}

TEST_F(FossilTest, AfterDeinitTheCallsGoToTheBios) {
  Init();
  line->Queue("late");
  Settle();
  Call(fossil::Fn::Deinit);
  EXPECT_EQ(Call(fossil::Fn::PeekInput).Ah(), fossil::Fn::PeekInput);  // untouched
  // Function 3 exists in the BIOS too, where AH is the line status, read here directly from COM1's
  // port 3FDh.
  EXPECT_EQ(Call(fossil::Fn::Status).Ah(), PortIn(0x3FD));             // the line status register
}

TEST_F(FossilTest, TwoPortsOnOneInterruptLineAreBothServed) {
  // COM1 and COM3 share IRQ 4, so the handler has to serve both ports and must stay installed
  // until the last one is deinitialised. The "!" that arrives after COM1 is closed tests this.
  ScriptLine* com3 = Attach(2);
  Init(0);
  ASSERT_EQ(Init(2), fossil::kSignature);
  line->Queue("one");
  com3->Queue("three");
  Settle();
  Call(fossil::Fn::Deinit, 0, 0);  // COM3 keeps the interrupt
  com3->Queue("!");
  Settle();
  auto readAll = [this](uint16_t dx) {
    std::string got;
    while (Call(fossil::Fn::Status, 0, dx).ax & fossil::Status::InputReady) {
      got += static_cast<char>(Call(fossil::Fn::Receive, 0, dx).Al());
    }
    return got;
  };
  EXPECT_EQ(readAll(2), "three!");
  EXPECT_EQ(Init(0), fossil::kSignature);
  // The unread "one" from the first session must not turn up again.
  EXPECT_EQ(readAll(0), "");  // a new initialisation starts empty
}

TEST_F(FossilTest, TimerAndKeyboardServices) {
  const Regs t = Call(fossil::Fn::TimerInfo);
  // Interrupt 1Ch is the timer tick, which comes about 18 times a second, or every 55 ms.
  EXPECT_EQ(t.Al(), 0x1C);
  EXPECT_EQ(t.Ah(), 18);
  EXPECT_EQ(t.dx, 55);
  EXPECT_EQ(Call(fossil::Fn::PeekKey).ax, 0xFFFF);
  TheMachine().Kbd().Push('k', 0x25);
  // The scan code is in the high byte and the character in the low one: 25h and 'k' (6Bh) make
  // 256Bh. Peeking leaves the key for ReadKey, which removes it.
  EXPECT_EQ(Call(fossil::Fn::PeekKey).ax, 0x256B);
  EXPECT_EQ(Call(fossil::Fn::ReadKey).ax, 0x256B);
  EXPECT_EQ(Call(fossil::Fn::PeekKey).ax, 0xFFFF);
}

}  // namespace
