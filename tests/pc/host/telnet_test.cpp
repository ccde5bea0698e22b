#include "pc/host/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/uart.h"

namespace {

using namespace std::string_literals;
using Received = std::vector<std::pair<uint8_t, uint8_t>>;

// The bytes and line errors the UART gets from what the network delivered,
// in one piece or one byte at a time.
Received ToUart(const std::string& wire, bool bytewise) {
  Received got;
  pc::TelnetFraming framing([](const uint8_t*, size_t) {},
                            [&](uint8_t byte, uint8_t errors) { got.emplace_back(byte, errors); });
  const auto* bytes = reinterpret_cast<const uint8_t*>(wire.data());
  if (bytewise) {
    for (size_t i = 0; i < wire.size(); ++i) framing.Receive(bytes + i, 1);
  } else {
    framing.Receive(bytes, wire.size());
  }
  return got;
}

TEST(TelnetFramingTest, ReceivedBytesDoNotDependOnHowTheNetworkCutThem) {
  const struct {
    std::string wire;
    Received expected;
  } cases[] = {
      {std::string("ab\r\0c\r\nd", 8),
       {{'a', 0}, {'b', 0}, {'\r', 0}, {'c', 0}, {'\r', 0}, {'d', 0}}},
      {std::string("x\xFF\xFFy", 4), {{'x', 0}, {0xFF, 0}, {'y', 0}}},
      {"\xFF\xF3z", {{0, pc::uart::Lsr::Break}, {'z', 0}}},
      {"\xFF\xFA\x18\x01\xFF\xF0q", {{'q', 0}}},
      // Compression never agreed: what follows its subnegotiation is still typed.
      {"a\xFF\xFAV\xFF\xF0"
       "bc",
       {{'a', 0}, {'b', 0}, {'c', 0}}},
      {"\xFF\xFAV\xFF/\xFF\xFF"
       "d",
       {{0xFF, 0}, {'d', 0}}},
      // A subnegotiation is dropped whole however long it is, an escaped IAC
      // past the parser's buffer included.
      {"\xFF\xFA\x18" + std::string(16000, 'x') + "\xFF\xF0ok", {{'o', 0}, {'k', 0}}},
      {"\xFF\xFA\x18" + std::string(20000, 'x') + "\xFF\xFF" + std::string(100, 'y') +
           "\xFF\xF0ok\xFF\xFF",
       {{'o', 0}, {'k', 0}, {0xFF, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUart(c.wire, false), c.expected);
    EXPECT_EQ(ToUart(c.wire, true), c.expected);
  }
}

// A framing started as a line starts it (or as the board does, without
// asking about the terminal), with what it sent the caller at the start,
// what it sent since, and what it handed the UART.
struct Connection {
  std::string offer, sent;
  Received typed;
  pc::TelnetFraming framing{
      [this](const uint8_t* bytes, size_t size) {
        sent.append(reinterpret_cast<const char*>(bytes), size);
      },
      [this](uint8_t byte, uint8_t errors) { typed.emplace_back(byte, errors); }};

  explicit Connection(bool askTerminal = true) {
    framing.Start();
    if (askTerminal) framing.AskTerminal();
    offer.swap(sent);
  }
  // What the caller sends, one byte at a time or all at once.
  void Caller(const std::string& wire, bool bytewise = false) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(wire.data());
    for (size_t i = 0; i < wire.size(); i += bytewise ? 1 : wire.size()) {
      framing.Receive(bytes + i, bytewise ? 1 : wire.size());
    }
  }
};

const std::string kOffer = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00"s;
const std::string kWillTtype = "\xFF\xFB\x18";
const std::string kSendTtype = "\xFF\xFA\x18\x01\xFF\xF0";
std::string TtypeIs(const std::string& name) {
  return "\xFF\xFA\x18" + std::string(1, '\0') + name + "\xFF\xF0";
}

// What the UART sent goes out the same whether the line hands the framing
// one byte at a time or a batch, wherever the batch is cut: a CR that is not
// followed by LF goes as CR NUL until the caller takes binary, IAC is doubled.
TEST(TelnetFramingTest, SentBytesDoNotDependOnHowTheLineBatchedThem) {
  const struct {
    bool binary;
    std::string uart, wire;
  } cases[] = {
      {false, "a\rb\r\nc\r", "a\r\0b\r\nc\r"s},
      {false, "\r\r\xFF", "\r\0\r\0\xFF\xFF"s},
      {true, "a\rb\r\n\xFFz", "a\rb\r\n\xFF\xFFz"},
  };
  for (const auto& c : cases) {
    for (size_t cut = 0; cut <= c.uart.size(); ++cut) {
      Connection bytewise, batched;
      if (c.binary) {
        bytewise.Caller("\xFF\xFD\x00"s);
        batched.Caller("\xFF\xFD\x00"s);
        bytewise.sent.clear();
        batched.sent.clear();
      }
      const auto* bytes = reinterpret_cast<const uint8_t*>(c.uart.data());
      for (size_t i = 0; i < c.uart.size(); ++i) bytewise.framing.Send(bytes[i]);
      batched.framing.Send(bytes, cut);
      batched.framing.Send(bytes + cut, c.uart.size() - cut);
      bytewise.framing.Send('.');
      batched.framing.Send('.');
      SCOPED_TRACE(c.uart + " cut at " + std::to_string(cut));
      EXPECT_EQ(batched.sent, bytewise.sent);
      EXPECT_EQ(batched.sent, c.wire + ((!c.binary && c.uart.back() == '\r') ? "\0."s : "."s));
    }
  }
}

TEST(TelnetFramingTest, TheTerminalIsAskedAboutAfterTheOfferOrElseRefused) {
  Connection line;
  EXPECT_EQ(line.offer, kOffer + "\xFF\xFD\x18\xFF\xFD\x1F");
  EXPECT_FALSE(line.framing.Terminal().Known());
  // The board leaves them refused, so that the door it hands the caller to
  // gets an answer to its own question.
  Connection board(false);
  EXPECT_EQ(board.offer, kOffer);
  board.Caller("\xFF\xFB\x1F\xFF\xFB\x18");
  EXPECT_EQ(board.sent, "\xFF\xFE\x1F\xFF\xFE\x18");
}
TEST(TelnetFramingTest, TakesTheCallersTypeAndWindowSizeWheneverTheyCome) {
  for (const bool bytewise : {false, true}) {
    SCOPED_TRACE(bytewise ? "a byte at a time" : "in one piece");
    Connection c;
    c.Caller("a" + kWillTtype + "\xFF\xFB\x1F" + "b", bytewise);
    EXPECT_EQ(c.sent, kSendTtype);  // WILL NAWS needs no answer: it was asked
    // 80x24, then a resize to 255x511, with an escaped IAC in each half.
    c.Caller("\xFF\xFA\x1F" + std::string("\0P\0\x18", 4) +
                 "\xFF\xF0"
                 "c",
             bytewise);
    EXPECT_EQ(c.framing.Terminal().width, 80);
    EXPECT_EQ(c.framing.Terminal().height, 24);
    c.Caller("\xFF\xFA\x1F" + std::string("\0\xFF\xFF\x01\xFF\xFF", 6) + "\xFF\xF0", bytewise);
    EXPECT_EQ(c.framing.Terminal().width, 255);
    EXPECT_EQ(c.framing.Terminal().height, 511);
    // The first type named is the caller's; later ones are not asked for.
    c.Caller(TtypeIs("XTERM-256COLOR") + "d" + TtypeIs("VT100"), bytewise);
    EXPECT_EQ(c.framing.Terminal().type, "XTERM-256COLOR");
    EXPECT_EQ(c.typed, (Received{{'a', 0}, {'b', 0}, {'c', 0}, {'d', 0}}));
  }
}

TEST(TelnetFramingTest, ATypeNameIsBoundedAndKeepsOnlyPrintableAscii) {
  const struct {
    std::string name, kept;
  } cases[] = {
      {"ansi", "ansi"},
      {"xterm\r\n2026-12-24 00:00:00 node 9", "xterm2026-12-2400:00:00node9"},
      {"\x1B[2Jvt\x7F"
       "100\x01",
       "[2Jvt100"},
      {"caf\xC3\xA9", "caf"},
      {std::string("vt\0"
                   "102",
                   6),
       "vt102"},
      {std::string(100, 'x'), std::string(pc::CallerTerminal::kTypeMax, 'x')},
      {"\x01\x02 ", ""},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.kept);
    Connection c;
    c.Caller(kWillTtype + TtypeIs(t.name));
    EXPECT_EQ(c.framing.Terminal().type, t.kept);
  }
  // An escaped IAC in the name is a byte of it like any other.
  Connection c;
  c.Caller(kWillTtype + TtypeIs("ab\xFF\xFF"
                                "cd"));
  EXPECT_EQ(c.framing.Terminal().type, "abcd");
}

TEST(TelnetFramingTest, ACallerWhoRefusesIsAskedNothingMoreAndTypesAsBefore) {
  Connection c;
  c.Caller(
      "\xFF\xFC\x18\xFF\xFC\x1F"
      "hi");
  EXPECT_EQ(c.sent, "");
  EXPECT_FALSE(c.framing.Terminal().Known());
  EXPECT_EQ(c.typed, (Received{{'h', 0}, {'i', 0}}));
  // A window size of the wrong length is no window size.
  c.Caller(std::string("\xFF\xFA\x1F\0\x50\0\xFF\xF0", 8));
  EXPECT_FALSE(c.framing.Terminal().Known());
}

}  // namespace
