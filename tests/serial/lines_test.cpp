// The driver on real host lines: a socket pair with telnet framing, TCP both
// ways round, and a pty.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/host/backends.h"
#include "pc/host/hangup.h"
#include "pc/host/line_pty.h"
#include "pc/host/line_tcp.h"
#include "rtl/hostquery.h"
#include "serial_fixture.h"

namespace {

using namespace serial;
using namespace std::string_literals;

// The offer (the server echoes, no go-aheads either way, binary both ways),
// then the questions for the caller's terminal type and window size.
const std::string kOffer =
    "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x18\xFF\xFD\x1F"s;

class LinesTest : public SerialTest {
 protected:
  void SetUp() override { hostBackends = pc::AllHostBackends(); }
  void TearDown() override {
    if (port) Driver().ClosePort(port);
    SerialTest::TearDown();
    for (int fd : fds) ::close(fd);
  }
  void StartWith(const std::string& com1) {
    Start(pc::MachineConfig::ForTests(), com1, false);
    port = Open();
    ASSERT_NE(port, nullptr);
  }
  // Idles the machine until done() or about two seconds of host time.
  bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
      if (done()) return true;
      pc::TheMachine().Idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  std::string ReadDoor(size_t n) {
    std::string got;
    WaitFor([&] {
      uint8_t ch;
      while (got.size() < n && Driver().CharReady(*port)) {
        Driver().GetChar(*port, ch);
        got += static_cast<char>(ch);
      }
      return got.size() >= n;
    });
    return got;
  }
  void SendDoor(const std::string& text) {
    for (char c : text) Driver().PutChar(*port, static_cast<uint8_t>(c));
  }
  // Reads what the peer has been sent, until n bytes or a quiet moment.
  static std::string ReadPeer(int fd, size_t n, std::function<void()> pump) {
    std::string got;
    for (int i = 0; i < 2000 && got.size() < n; ++i) {
      pump();
      char buffer[512];
      const ssize_t k = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (k > 0) got.append(buffer, static_cast<size_t>(k));
      if (k <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
  }
  std::string Peer(int fd, size_t n) {
    return ReadPeer(fd, n, [] { pc::TheMachine().Idle(); });
  }
  // A port on the loopback that nobody listens on now.
  static uint16_t FreePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t size = sizeof addr;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &size);
    ::close(probe);
    return ntohs(addr.sin_port);
  }
  // A caller ringing the loopback port, tries times 5 ms apart; -1 if none got through.
  static int Call(uint16_t number, int tries) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(number);
    for (int i = 0; i < tries; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }
  // COM1 on a telnet-framed socket pair whose other end, past the line's
  // offer, is returned: the caller.
  int TelnetCaller() {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    fds.push_back(pair[1]);
    StartWith("fd:" + std::to_string(pair[0]) + ",telnet");
    EXPECT_EQ(Peer(pair[1], kOffer.size()), kOffer);
    return pair[1];
  }
  // The caller of TelnetCaller hangs up: the carrier falls.
  void HangUp(int caller) {
    ::close(caller);
    fds.clear();
    EXPECT_TRUE(WaitFor([&] { return !CarrierDetect(*port); }));
  }
  static void Write(int fd, const std::string& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  SerialPort* port = nullptr;
  std::vector<int> fds;
};

TEST_F(LinesTest, TelnetFramedSocketCarriesEveryByteBothWays) {
  const int caller = TelnetCaller();
  EXPECT_TRUE(CarrierDetect(*port));

  // A client that takes only SGA frames CR as CR NUL and doubles IAC; its
  // line ends, CR NUL and CR LF, are one Enter each. A LF alone is a LF.
  Write(caller,
        "\xFF\xFD\x03\xFF\xFB\x03"
        "A\xFF\xFF\r\0B\r\nC\nD"s);
  EXPECT_EQ(ReadDoor(8), "A\xFF\rB\rC\nD"s);
  SendDoor("\xFF\rx\r\n"s);
  EXPECT_EQ(Peer(caller, 7), "\xFF\xFF\r\0x\r\n"s);

  // Once the client agrees to binary both ways, CR and NUL are plain bytes.
  Write(caller,
        "\xFF\xFD\x00\xFF\xFB\x00"
        "\r\0"s);
  EXPECT_EQ(ReadDoor(2), "\r\0"s);
  SendDoor("\r\0\xFF"s);
  EXPECT_EQ(Peer(caller, 4), "\r\0\xFF\xFF"s);

  // A BREAK from the client is a break condition on the line.
  Write(caller, "\xFF\xF3z"s);
  EXPECT_EQ(ReadDoor(2), "\0z"s);

  HangUp(caller);
}

// What the caller's telnet client tells of its terminal reaches the program
// through the machine, also after the caller has gone, as the run's log is
// written at the end; a line without a caller tells nothing.
TEST_F(LinesTest, TheCallersTerminalReachesTheProgramAndOutlivesTheCall) {
  const int caller = TelnetCaller();
  EXPECT_FALSE(rtl::CallerTerminalOn(0).Known());
  Write(caller,
        "\xFF\xFB\x18\xFF\xFB\x1F\xFF\xFA\x1F\0\x84\0\x2B\xFF\xF0"
        "\xFF\xFA\x18\0xterm-256color\xFF\xF0"s);
  EXPECT_TRUE(WaitFor([] { return !rtl::CallerTerminalOn(0).type.empty(); }));
  HangUp(caller);
  const pc::CallerTerminal terminal = rtl::CallerTerminalOn(0);
  EXPECT_EQ(terminal.type, "xterm-256color");
  EXPECT_EQ(terminal.width, 132);
  EXPECT_EQ(terminal.height, 43);
  EXPECT_FALSE(rtl::CallerTerminalOn(1).Known());
  EXPECT_FALSE(rtl::CallerTerminalOn(200).Known());
}

TEST_F(LinesTest, TcpConnectionEndsOnADtrHangUpHeldLongEnough) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  fds.push_back(server);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  socklen_t size = sizeof addr;
  ::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &size);
  StartWith("tcp:127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + ",raw");
  const int peer = ::accept(server, nullptr, nullptr);
  fds.push_back(peer);
  Write(peer, "ping");
  EXPECT_EQ(ReadDoor(4), "ping");
  SendDoor("pong");
  EXPECT_EQ(Peer(peer, 4), "pong");

  SetDTR(*port, false);
  pc::TheMachine().Clk().Advance(100000);  // a short dip is not a hang-up
  SetDTR(*port, true);
  pc::TheMachine().Clk().Advance(300000);
  pc::TheMachine().Idle();
  EXPECT_TRUE(CarrierDetect(*port));
  SetDTR(*port, false);
  pc::TheMachine().Clk().Advance(250000);
  EXPECT_TRUE(WaitFor([&] { return !CarrierDetect(*port); }));
  char c;
  EXPECT_EQ(::recv(peer, &c, 1, 0), 0);  // the caller sees the line close
}

TEST_F(LinesTest, ListeningLineAnswersTheCallerThatRang) {
  const uint16_t number = FreePort();
  int caller = -1;
  std::thread ring([&] { caller = Call(number, 500); });
  StartWith("tcp-listen:127.0.0.1:" + std::to_string(number));
  ring.join();
  ASSERT_GE(caller, 0);
  fds.push_back(caller);
  EXPECT_EQ(Peer(caller, kOffer.size()), kOffer);
  SendDoor("hi");
  EXPECT_EQ(Peer(caller, 2), "hi");
  ::shutdown(caller, SHUT_RDWR);
  EXPECT_TRUE(WaitFor([&] { return !CarrierDetect(*port); }));
}

// After the first caller hangs up, a second one who rings is not put through
// to the running session, and the machine never blocks for one; only DTR
// raised again after a hang-up (a program waiting for a caller) answers.
TEST_F(LinesTest, ListeningLineAnswersAgainOnlyWhenDtrIsRaisedAfterTheCall) {
  const uint16_t number = FreePort();
  int first = -1;
  std::thread ring([&] { first = Call(number, 500); });
  StartWith("tcp-listen::" + std::to_string(number));
  ring.join();
  ASSERT_GE(first, 0);
  EXPECT_TRUE(CarrierDetect(*port));
  ::close(first);
  EXPECT_TRUE(WaitFor([&] { return !CarrierDetect(*port); }));

  const int second = Call(number, 1);
  ASSERT_GE(second, 0);
  fds.push_back(second);
  // The idle calls return: no accept blocks the machine, and nobody is on.
  for (int i = 0; i < 200; ++i) pc::TheMachine().Idle();
  EXPECT_FALSE(CarrierDetect(*port));
  char c;
  EXPECT_EQ(::recv(second, &c, 1, MSG_DONTWAIT), -1);  // not answered: no telnet offer

  // The program hangs up and raises DTR again: now it waits for a caller.
  SetDTR(*port, false);
  pc::TheMachine().Clk().Advance(250000);
  pc::TheMachine().Idle();
  SetDTR(*port, true);
  EXPECT_TRUE(WaitFor([&] { return CarrierDetect(*port); }));
  EXPECT_EQ(Peer(second, kOffer.size()), kOffer);
}

TEST_F(LinesTest, ListeningLineWithoutAnAddressIsOnTheLoopbackOnly) {
  std::string error;
  const int fd = pc::TcpListenLine::Listen("", 0, &error);
  ASSERT_GE(fd, 0) << error;
  fds.push_back(fd);
  sockaddr_storage addr{};
  socklen_t size = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size), 0);
  ASSERT_EQ(addr.ss_family, AF_INET);
  EXPECT_EQ(ntohl(reinterpret_cast<sockaddr_in*>(&addr)->sin_addr.s_addr), INADDR_LOOPBACK);
}

// A board stopping a node that still waits for its first caller: the signal
// ends the wait, whenever it comes, on a listening socket and on a pty.
TEST_F(LinesTest, HangUpSignalEndsTheWaitForTheFirstCaller) {
  pc::InstallHangUpSignals();
  std::string error;
  const int fd = pc::TcpListenLine::Listen("", 0, &error);
  ASSERT_GE(fd, 0) << error;
  pc::TcpListenLine tcp(fd, true);
  const std::string link = ::testing::TempDir() + "door-pty-wait-" + std::to_string(::getpid());
  std::unique_ptr<pc::PtyLine> pty = pc::PtyLine::Create(link, &error);
  ASSERT_NE(pty, nullptr) << error;
  const std::pair<pc::FdLine*, std::function<void()>> waits[] = {
      {&tcp, [&] { tcp.AnswerFirstCall(); }}, {pty.get(), [&] { pty->AwaitCaller(); }}};
  for (const auto& [line, wait] : waits) {
    const pthread_t waiter = ::pthread_self();
    std::thread stop([waiter] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::pthread_kill(waiter, SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    wait();
    stop.join();
    EXPECT_FALSE(line->Connected());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    pc::ClearHangUpSignal();
  }
  std::signal(SIGHUP, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGPIPE, SIG_DFL);
}

// The program starts only once the caller's program has opened the link, as
// a listening line waits for its first caller.
TEST_F(LinesTest, PtyWaitsForItsCallerAndCarriesBytesWhileItsSlaveIsOpen) {
  const std::string link = ::testing::TempDir() + "door-pty-" + std::to_string(::getpid());
  int slave = -1;
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < 500 && slave < 0; ++i) {
      slave = ::open(link.c_str(), O_RDWR | O_NOCTTY);
      if (slave < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  StartWith("pty:" + link);
  caller.join();
  ASSERT_GE(slave, 0);
  EXPECT_TRUE(CarrierDetect(*port));
  Write(slave, "\x01\xFF\r\n");
  EXPECT_EQ(ReadDoor(4), "\x01\xFF\r\n");
  SendDoor("\x1B[2J\xFF\r");
  std::string got;
  for (int i = 0; i < 2000 && got.size() < 6; ++i) {
    pc::TheMachine().Idle();
    pollfd p{slave, POLLIN, 0};
    if (::poll(&p, 1, 1) > 0) {
      char buffer[64];
      const ssize_t k = ::read(slave, buffer, sizeof buffer);
      if (k > 0) got.append(buffer, static_cast<size_t>(k));
    }
  }
  EXPECT_EQ(got, "\x1B[2J\xFF\r");
  ::close(slave);
  EXPECT_TRUE(WaitFor([&] { return !CarrierDetect(*port); }));
}

// A caller whose client quits mid-screen: the sends fail while output is
// queued, and that is a lost carrier, for a socket and for a pipe alike.
TEST_F(LinesTest, AFailedSendWhileOutputIsQueuedDropsTheCarrier) {
  std::signal(SIGPIPE, SIG_IGN);  // as the door has it with a line
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "socket");
    int in[2], out[2];
    if (pipe) {
      ASSERT_EQ(::pipe(in), 0);
      ASSERT_EQ(::pipe(out), 0);
    } else {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
      out[0] = ::dup(in[1]);
      out[1] = ::dup(in[0]);
    }
    // The door reads in[0] and writes out[1]; its peer holds in[1], out[0].
    const int fd = ::dup(in[0]);
    const int wfd = ::dup(out[1]);
    for (int f : {in[0], out[1]}) ::close(f);
    Start(pc::MachineConfig::ForTests(), "idle", false);
    pc::TheMachine().Com(0)->Connect(std::make_unique<pc::HandedLine>(fd, wfd, true, false));
    port = Open();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(CarrierDetect(*port));
    ::close(in[1]);
    ::close(out[0]);
    // More than a flush holds, so the failure comes while bytes are queued.
    for (int i = 0; i < 10 && CarrierDetect(*port); ++i) {
      SendDoor(std::string(4000, 'x'));
      for (int k = 0; k < 50; ++k) pc::TheMachine().Idle();
    }
    EXPECT_TRUE(WaitFor([&] { return !CarrierDetect(*port); }));
    Driver().ClosePort(port);
    port = nullptr;
    pc::PowerOff();
  }
  std::signal(SIGPIPE, SIG_DFL);
}

// The end of the last screen is not cut off at power-off: what the UART's
// FIFO and shift register and the resident FOSSIL's buffer hold at a slow
// paced rate still reaches the caller.
TEST_F(LinesTest, PowerOffSendsWhatTheDevicesStillHold) {
  for (const bool fossil : {false, true}) {
    SCOPED_TRACE(fossil ? "FOSSIL" : "UART");
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.fossil = fossil;
    Start(config, "fd:" + std::to_string(pair[0]) + ",raw,pace", false);
    const uint16_t base = pc::TheMachine().Com(0)->Base();
    std::string sent;
    for (int i = 0; i < (fossil ? 300 : 16); ++i) sent += static_cast<char>('a' + i % 26);
    if (fossil) {
      pc::Regs r;
      r.SetAh(0x04);  // initialise, then 2400 bps, 8N1
      r.dx = 0;
      pc::Intr(0x14, r);
      r.SetAh(0x00);
      r.SetAl(0xA3);
      pc::Intr(0x14, r);
      for (char c : sent) {
        r.SetAh(0x0B);  // transmit without waiting
        r.SetAl(static_cast<uint8_t>(c));
        pc::Intr(0x14, r);
        ASSERT_EQ(r.ax, 1);
      }
    } else {
      pc::PortOut(base + 3, 0x83);
      pc::PortOut(base + 0, 48);  // 2400 bps
      pc::PortOut(base + 1, 0);
      pc::PortOut(base + 3, 0x03);
      pc::PortOut(base + 2, 0x07);
      pc::PortOut(base + 4, 0x03);
      for (char c : sent) pc::PortOut(base, static_cast<uint8_t>(c));
    }
    // The caller reads while the machine powers off.
    std::string got;
    std::thread caller([&] { got = ReadPeer(pair[1], sent.size(), [] {}); });
    pc::PowerOff();
    caller.join();
    EXPECT_EQ(got, sent);
    ::close(pair[1]);
  }
}

// A board that runs native doors signals a hang-up with SIGHUP, then SIGTERM:
// either is the caller gone, on every line, without waiting for output.
TEST_F(LinesTest, HangUpSignalsDropTheCaller) {
  for (const int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    fds.push_back(pair[1]);
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.hangUpSignals = true;
    Start(config, "fd:" + std::to_string(pair[0]) + ",raw", false);
    port = Open();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(CarrierDetect(*port));
    ::raise(signal);
    EXPECT_TRUE(WaitFor([&] { return !CarrierDetect(*port); }));
    // The door's side of the connection is closed.
    char buffer[65536];
    ssize_t n;
    while ((n = ::recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
    }
    EXPECT_EQ(n, 0);
    Driver().ClosePort(port);
    pc::PowerOff();
    pc::ClearHangUpSignal();
  }
  std::signal(SIGHUP, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGPIPE, SIG_DFL);
}

// A board hands the caller's socket to the door and keeps a copy: the door's
// hang-up (DTR held low) must still end the connection.
TEST_F(LinesTest, DtrDropEndsAHandedConnectionThatTheBoardStillHolds) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  fds.push_back(pair[1]);
  const int boardsCopy = ::dup(pair[0]);
  fds.push_back(boardsCopy);
  StartWith("fd:" + std::to_string(pair[0]) + ",raw");
  SendDoor("bye");
  EXPECT_EQ(Peer(pair[1], 3), "bye");
  SetDTR(*port, false);
  EXPECT_TRUE(WaitFor([&] { return !CarrierDetect(*port); }));
  char byte;
  EXPECT_EQ(::recv(pair[1], &byte, 1, MSG_DONTWAIT), 0);
  EXPECT_EQ(::recv(boardsCopy, &byte, 1, MSG_DONTWAIT), 0);
}

}  // namespace
