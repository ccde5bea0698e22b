// A sysop's settings file: good lines taken in order, comments and blank
// lines skipped, each bad line reported with its number as the door reports
// a bad variable, and left out.
#include "settingsfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Each test gets a directory of its own; path_ names a door.conf in it that does not exist until
// Write makes it.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be an array that can be written,
    // not a pointer to a literal.
    char tmpl[] = "/tmp/settingsfile_test.XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    path_ = dir_ + "/door.conf";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& text) {
    // Binary mode keeps "\r\n" and "\n" just as the test gives them. The unnamed stream closes at
    // the end of the statement, so the text is in the file before a reader opens it.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
  }

  std::string dir_, path_;
};

using Settings = std::vector<std::pair<std::string, std::string>>;

TEST_F(SettingsFileTest, GoodLinesAreTakenAndBadOnesReportedWithTheirNumber) {
  // Comments and the blank line count too: the first bad line, speed=-1, is the sixth. The last
  // line has no line end and must still be taken.
  Write(
      "# the wall's node\r\n"
      "DOORPC_CLOCK=start=23:58:00,speed=60\r\n"
      "\n"
      "   # indented comment\n"
      "DOORPC_KEYS=y Hi = there<Enter>\n"
      "DOORPC_CLOCK=speed=-1\n"
      "DOORPC_CONSLE=none\n"
      "CLOCK=host\n"
      "just words\n"
      "DOORPC_EMS=0");
  std::string error;
  const auto file = board::ReadSettingsFile(path_, error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->settings, (Settings{{"DOORPC_CLOCK", "start=23:58:00,speed=60"},
                                      {"DOORPC_KEYS", "y Hi = there<Enter>"},
                                      {"DOORPC_EMS", "0"}}));
  ASSERT_EQ(file->reports.size(), 4u);
  // rfind from position 0 gives 0 only when the report starts with this text; what follows
  // "expected host" is left open.
  EXPECT_EQ(file->reports[0].rfind(path_ + ":6: DOORPC_CLOCK=speed=-1: expected host", 0), 0u)
      << file->reports[0];
  EXPECT_EQ(file->reports[1], path_ + ":7: DOORPC_CONSLE: no such setting; ignored");
  EXPECT_EQ(file->reports[2], path_ + ":8: CLOCK=host: expected DOORPC_NAME=value; ignored");
  EXPECT_EQ(file->reports[3], path_ + ":9: just words: expected DOORPC_NAME=value; ignored");
}

TEST_F(SettingsFileTest, AHostileLineIsReportedInert) {
  Write("\x1b[2J\x07=1\n");
  std::string error;
  const auto file = board::ReadSettingsFile(path_, error);
  ASSERT_TRUE(file) << error;
  ASSERT_EQ(file->reports.size(), 1u);
  EXPECT_EQ(file->reports[0].find('\x1b'), std::string::npos) << file->reports[0];
  // The control bytes must show up spelled out as text, ESC as the four characters \x1B.
  EXPECT_NE(file->reports[0].find("\\x1B[2J\\x07=1"), std::string::npos) << file->reports[0];
}

TEST_F(SettingsFileTest, TheFileWinsOverTheEnvironment) {
  // DOORPC_VIDEO is set in both places and DOORPC_MODEL only here, which covers replacing a
  // variable as well as adding one.
  Write("DOORPC_VIDEO=mono\nDOORPC_MODEL=ps2\n");
  ::setenv("DOORPC_VIDEO", "cga", 1);
  std::string error;
  ASSERT_TRUE(board::ApplySettingsFile(path_, error)) << error;
  // The settings land in this process's own environment, so both names are unset at the end, or
  // later tests in the same run would see them.
  EXPECT_STREQ(std::getenv("DOORPC_VIDEO"), "mono");
  EXPECT_STREQ(std::getenv("DOORPC_MODEL"), "ps2");
  ::unsetenv("DOORPC_VIDEO");
  ::unsetenv("DOORPC_MODEL");
}

TEST_F(SettingsFileTest, AMissingFileIsAnError) {
  std::string error;
  EXPECT_FALSE(board::ApplySettingsFile(dir_ + "/none.conf", error));
  EXPECT_NE(error.find("none.conf"), std::string::npos) << error;
}

}  // namespace
