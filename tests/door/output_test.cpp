/*
 * Follows text from the door's send functions through the BEL filter and the pipe and "@X" passes
 * to the local echo. The fixture swaps the echo for Capture and turns ANSI on, and the tests
 * compare the captured bytes, either joined by All or call by call. The last test puts the default
 * echo back and reads the result from video memory instead.
 */
#include "door/output.h"

#include <string>
#include <vector>

#include "door/core.h"
#include "door/options.h"
#include "door/startup.h"
#include "pc/video.h"
#include "support/fixture.h"

namespace {

using rtl::PString;

const std::string kEsc = "\x1b";

// Every text the pipeline hands to the local echo, one entry per call.
std::vector<std::string> echoed;
void Capture(const PString& text) {
  echoed.push_back(text.Str());
}

class OutputTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    door::StartSubsystems();
    echoed.clear();
    door::Pipeline().echoTarget = Capture;
    door::Options().Ansi = true;
  }
  // Joins the calls, so a test does not depend on how an operation splits its output; tests that
  // care about the split look at echoed itself.
  static std::string All() {
    std::string all;
    for (const std::string& s : echoed) all += s;
    return all;
  }
};

TEST_F(OutputTest, SmallOperationsSendTheirSequences) {
  // GotoXY takes the column first, but the sequence has the row first: (1, 23) gives "[23;1H".
  // Colours are PC attributes: 15 is 8 + 7, bold and white (1;37), and 130 is 128 + 2, blinking
  // and green (5;32).
  const struct {
    void (*send)();
    std::string bytes;
  } cases[] = {
      {door::NewLine, "\r\n"},
      {door::ClearScreen, kEsc + "[2J" + kEsc + "[H"},
      {door::SaveCursorPosition, kEsc + "[s"},
      {door::RestoreCursorPosition, kEsc + "[u"},
      {[] { door::GotoXY(1, 23); }, kEsc + "[23;1H"},
      {[] { door::GotoXY(79, 6); }, kEsc + "[6;79H"},
      {[] { door::SetColor(15); }, kEsc + "[0;1;37m"},
      {[] { door::SetColor(1); }, kEsc + "[0;34m"},
      {[] { door::SetColor(130); }, kEsc + "[5;32m"},
      {[] { door::SetPipeColors(7, 0); }, kEsc + "[0;37m" + kEsc + "[40m"},
      {[] { door::SetPipeColors(12, 4); }, kEsc + "[0;1;31m" + kEsc + "[41m"},
  };
  for (const auto& c : cases) {
    echoed.clear();
    c.send();
    EXPECT_EQ(All(), c.bytes);
  }
}

TEST_F(OutputTest, WithAnsiOffOnlyTheColoursStayAway) {
  door::Options().Ansi = false;
  door::SetColor(15);
  door::SetPipeColors(7, 0);
  EXPECT_TRUE(echoed.empty());
  door::ClearScreen();
  door::GotoXY(2, 3);
  door::SaveCursorPosition();
  door::RestoreCursorPosition();
  EXPECT_EQ(All(), kEsc + "[2J" + kEsc + "[H" + kEsc + "[3;2H" + kEsc + "[s" + kEsc + "[u");
}

TEST_F(OutputTest, SetPipeColorsForcesPipeCodesOnlyForItsCall) {
  door::Options().PipeCodes = false;
  door::SetPipeColors(7, 0);
  EXPECT_EQ(All(), kEsc + "[0;37m" + kEsc + "[40m");
  EXPECT_FALSE(door::Options().PipeCodes);
  echoed.clear();
  // The option is off again after the call, so the same kind of code now passes as plain text.
  door::SendText("|07");
  EXPECT_EQ(All(), "|07");
}

TEST_F(OutputTest, EmptyTextEchoesNothingButAnEmptyLineIsALineEnd) {
  door::SendText("");
  EXPECT_TRUE(echoed.empty());
  door::SendLine("");
  EXPECT_EQ(All(), "\r\n");
}

TEST_F(OutputTest, QuietModeDropsEveryBel) {
  door::Options().Quiet = true;
  door::SendText("\aHel\a\alo\a");
  EXPECT_EQ(All(), "Hello");
  echoed.clear();
  // A text of nothing but BELs becomes empty, and then the echo is not called at all.
  door::SendText("\a\a");
  EXPECT_TRUE(echoed.empty());
  door::Options().Quiet = false;
  door::SendText("a\a");
  EXPECT_EQ(All(), "a\a");
}

TEST_F(OutputTest, PipePassRunsBeforeTheAtXPass) {
  // A prompt colour reached by a pipe code is scanned by the "@X" pass, one
  // reached by an "@X" code is not scanned for pipe codes any more.
  door::SetPromptColor(1, "@X0F");
  door::SetPromptColor(2, "|07");
  // "|51" turns into "@X0F", which the later pass still translates to bold white; "@X92" turns
  // into "|07" too late for the pipe pass, so it stays as text.
  door::SendText("|51@X92");
  EXPECT_EQ(All(), kEsc + "[0m" + kEsc + "[1;37m|07");
}

TEST_F(OutputTest, TranslationSwitchesAreHonoured) {
  door::Options().PipeCodes = false;
  door::Options().ColorCodes = false;
  door::SendText("|07@X07");
  EXPECT_EQ(All(), "|07@X07");
}

TEST_F(OutputTest, LineEndIsAddedAfterTranslationAndCutAt255) {
  door::SendLine("@X07a");
  EXPECT_EQ(All(), kEsc + "[0m" + kEsc + "[0;37ma\r\n");
  // 253 characters leave room for both line end bytes, 254 only for the carriage return, and 255
  // for neither.
  const struct {
    size_t length;
    std::string ending;
  } cases[] = {{253, "x\r\n"}, {254, "x\r"}, {255, "x"}};
  for (const auto& c : cases) {
    echoed.clear();
    door::SendLine(PString(std::string(c.length, 'x')));
    ASSERT_EQ(echoed.size(), 1u);
    EXPECT_EQ(echoed[0].size(), 255u) << c.length;
    EXPECT_EQ(echoed[0].substr(echoed[0].size() - c.ending.size()), c.ending);
  }
}

TEST_F(OutputTest, CallersTextIsNotChanged) {
  // With quiet on, the text below gives the BEL filter and both colour passes something to change.
  door::Options().Quiet = true;
  const PString text("|07@X07\a");
  door::SendText(text);
  door::SendLine(text);
  EXPECT_EQ(text.Str(), "|07@X07\a");
}

TEST_F(OutputTest, LocalModeTouchesNoPortAndTheEchoStillHappens) {
  ASSERT_TRUE(door::Options().LocalMode);
  door::Options().CarrierCheck = false;
  door::SendText("hi");
  door::SendChar('x');  // no port: nothing to wait for
  // Only the text from SendText is there: SendChar does not reach the echo.
  EXPECT_EQ(All(), "hi");
}

TEST_F(OutputTest, DefaultEchoDrawsOnTheLocalScreen) {
  // Starting output again replaces Capture with the default echo.
  door::StartOutput();
  door::ClearScreen();
  // "1E" is the attribute in hex, background 1 and foreground 14, and takes no place on the
  // screen, so "H" lands in the corner that ClearScreen moved the cursor to.
  door::SendText("@X1EHi");
  pc::Video& video = pc::TheMachine().Vid();
  EXPECT_EQ(video.CharAt(0, 0), 'H');
  EXPECT_EQ(video.CharAt(0, 1), 'i');
  EXPECT_EQ(video.AttrAt(0, 0), 0x1E);
}

}  // namespace
