#include "console/ansi_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using console::AnsiParser;
using console::ClearArea;
using console::CursorPosition;

// Writes down what the parser asks for, one event after the other. Bytes
// printed one after another are one quoted text, however they came, with
// control and high bytes as \xNN.
class Recorder {
 public:
  CursorPosition cursor{};
  uint8_t attribute = 0x07;

  void Print(uint8_t b) { Text(&b, 1); }
  void Print(const uint8_t* bytes, size_t count) { Text(bytes, count); }
  void LineFeed() { Event("lf"); }
  void Beep() { Event("beep"); }
  void Clear(ClearArea area) {
    static const char* const kNames[] = {"window",      "to-screen-end",   "from-screen-start",
                                         "to-line-end", "from-line-start", "line"};
    Event(std::string("clear(") + kNames[static_cast<int>(area)] + ")");
  }
  void MoveBy(int columns, int rows) { Event(Pair("by", columns, rows)); }
  void MoveTo(int column, int row) { Event(Pair("to", column, row)); }
  CursorPosition Cursor() { return cursor; }
  uint8_t Attribute() { return attribute; }
  void SetAttribute(uint8_t a) {
    attribute = a;
    char buf[16];
    std::snprintf(buf, sizeof buf, "attr(%02x)", a);
    Event(buf);
  }

  std::string Log() {
    EndText();
    return log_;
  }

 private:
  static std::string Pair(const char* name, int a, int b) {
    return std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
  }
  void Text(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      char buf[8];
      const bool plain = bytes[i] >= 32 && bytes[i] < 127;
      std::snprintf(buf, sizeof buf, plain ? "%c" : "\\x%02x", bytes[i]);
      text_ += buf;
    }
    inText_ = true;
  }
  void EndText() {
    if (!inText_) return;
    inText_ = false;
    Add("\"" + text_ + "\"");
    text_.clear();
  }
  void Event(const std::string& e) {
    EndText();
    Add(e);
  }
  void Add(const std::string& e) { log_ += (log_.empty() ? "" : " ") + e; }

  std::string log_, text_;
  bool inText_ = false;
};

using Parser = AnsiParser<Recorder>;

void Feed(Parser& parser, std::string_view bytes) {
  parser.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Events(std::string_view bytes) {
  Parser parser;
  Feed(parser, bytes);
  return parser.Screen().Log();
}

struct Case {
  std::string input;
  std::string events;  // from attribute 07h
};

const Case kCases[] = {
    // Plain text: only ESC, LF, FF and BEL are not printed as they are.
    {std::string("ab\r\b\t\x00\x80\xff", 8), "\"ab\\x0d\\x08\\x09\\x00\\x80\\xff\""},
    {"a\nb\fc\a", "\"a\" lf \"b\" clear(window) \"c\" beep"},
    // Cursor moves: a missing or zero count is one; the low 16 bits count.
    {"\x1b[A\x1b[0A\x1b[5B\x1b[C\x1b[99D", "by(0,-1) by(0,-1) by(0,5) by(1,0) by(-99,0)"},
    {"\x1b[65535A\x1b[32768C", "by(0,1) by(-32768,0)"},
    {"\x1b[H\x1b[;H\x1b[5H\x1b[;7H\x1b[12;40f\x1b[0;0H",
     "to(1,1) to(1,1) to(1,5) to(7,1) to(40,12) to(0,0)"},
    {"\x1b[000012H\x1b[123456;1234567H", "to(1,1) to(12345,12345)"},  // five digits kept
    {"\x1b[=12;?4H\x1b[?7h\x1b[4l", "to(4,12)"},
    // Clearing: a missing parameter is 2; unknown modes do nothing.
    {"\x1b[J\x1b[2J\x1b[0J\x1b[1J\x1b[3J",
     "clear(window) clear(window) clear(to-screen-end) clear(from-screen-start)"},
    {"\x1b[K\x1b[2K\x1b[0K\x1b[1K\x1b[5K",
     "clear(line) clear(line) clear(to-line-end) clear(from-line-start)"},
    // Renditions: flags persist between sequences until SGR 0 (or 27).
    {"\x1b[1;33;44m", "attr(1e)"},
    {"\x1b[m\x1b[;m", "attr(0f) attr(0f)"},  // a missing parameter reads as 1
    {"\x1b[7m\x1b[31m\x1b[27m", "attr(70) attr(40) attr(04)"},
    {"\x1b[1;7m\x1b[0m", "attr(f8) attr(07)"},
    {"\x1b[5m\x1b[8m\x1b[65567m\x1b[99999m", "attr(87) attr(80) attr(84) attr(84)"},
    // Rejected sequences are shown, without their ESC.
    {"\x1b[1;;2H", "\"[1;;2H\""},
    {"\x1b[1;2;3;4;5;6m", "\"[1;2;3;4;56m\""},  // the fifth ";" is past the ten kept
    {"\x1b[123;456;7z!", "\"[123;456;7!\""},
    {"\x1b"
     "A\x1b\x1b[1m",
     "\"A\\x1b[1m\""},
    {"\x1b[1\x1b[2m", "\"[1\\x1b[2m\""},
    // Raw replay prints FF and BEL; after a final byte they act.
    {"\x1b\f\x1b\a", "\"\\x0c\\x07\""},
    {"\x1b[2\f\x1b[3\a!", "\"[2\" clear(window) \"[3\" beep \"!\""},
};

TEST(AnsiParserTest, ReportsWhatTheBytesAskFor) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Events(c.input), c.events);
  }
}

// However the stream is cut into writes, the screen hears the same.
TEST(AnsiParserTest, SplitWritesActAsOne) {
  std::string stream;
  for (const Case& c : kCases) stream += c.input;
  const std::string whole = Events(stream);
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    Parser parser;
    Feed(parser, std::string_view(stream).substr(0, cut));
    Feed(parser, std::string_view(stream).substr(cut));
    ASSERT_EQ(parser.Screen().Log(), whole) << "cut at " << cut;
  }
  Parser parser;
  for (char b : stream) parser.WriteChar(static_cast<uint8_t>(b));
  EXPECT_EQ(parser.Screen().Log(), whole);
}

TEST(AnsiParserTest, ResetEndsTheSequenceButKeepsFlagsAndSavedPlace) {
  Parser parser;
  parser.Screen().cursor = {4, 6};
  Feed(parser, "\x1b[s\x1b[7m\x1b[1");
  parser.Reset();
  Feed(parser, "m\x1b[u\x1b[31m");
  EXPECT_EQ(parser.Screen().Log(), "attr(70) \"m\" to(4,6) attr(40)");

  Parser fresh;  // nothing saved, no flags
  Feed(fresh, "\x1b[u\x1b[31m");
  EXPECT_EQ(fresh.Screen().Log(), "to(1,1) attr(04)");
}

// Each parser has its own state: a sequence open in one is plain text to another.
TEST(AnsiParserTest, ParsersShareNothing) {
  Parser a, b;
  Feed(a, "\x1b[");
  Feed(b, "2J");
  Feed(a, "2J");
  EXPECT_EQ(a.Screen().Log(), "clear(window)");
  EXPECT_EQ(b.Screen().Log(), "\"2J\"");
}

}  // namespace
