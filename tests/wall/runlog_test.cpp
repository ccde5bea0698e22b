/*
 * Runs the wall program with scripted keys and compares the log it leaves, SCRAWLER.LOG unless the
 * environment names another, with the lines expected. RunWall plays the keys and returns the exit
 * code, ReadFile fetches the log, and Entries cuts off the time stamps so that the rest compares
 * as fixed text. Runs within one test share a directory, so their lines pile up in the order of
 * the runs.
 */
#include <filesystem>
#include <string>

#include "support/board_layout.h"
#include "wallfixture.h"

namespace {

namespace Drop = layout::Drop;

// The log's lines without their date and time ("YYYY-MM-DD HH:MM:SS ").
std::vector<std::string> Entries(const std::string& log) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < log.size();) {
    // Only text ended by CR LF counts as a line, so an unfinished last line is left out and an
    // empty log gives no entries. Each line must carry its full stamp of 20 characters: 10 + 1 + 8
    // + 1.
    const size_t end = log.find("\r\n", pos);
    if (end == std::string::npos) break;
    lines.push_back(log.substr(pos + 20, end - pos - 20));
    pos = end + 2;
  }
  return lines;
}

TEST_F(WallTest, EachRunAppendsOneLineSayingHowItEnded) {
  const struct {
    const char* keys;
    int code;
    std::string line;
  } cases[] = {
      {"n", 0, "node 0 \"(local)\" answered no, exit code 0"},
      {"yHi |14there<Enter>", 0, "node 0 \"(local)\" posted, exit code 0: \"Hi |14there\""},
      {"y<Esc>", 0, "node 0 \"(local)\" posted, exit code 0: \"\""},
      // Three silent minutes on the machine's virtual clock.
      {"", 0, "node 0 \"(local)\" timeout, exit code 0"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(RunWall(c.keys), c.code);
    expected.push_back(c.line);
    // The whole log is compared after each run, so a run that lost or rewrote an earlier line
    // fails here too.
    EXPECT_EQ(Entries(ReadFile("SCRAWLER.LOG")), expected);
  }
  const std::string log = ReadFile("SCRAWLER.LOG");
  // Entries drops the stamp unchecked, so its shape is sampled here: a dash at index 4, colons at
  // 13 and 16.
  EXPECT_EQ(log[4], '-');
  EXPECT_EQ(log.substr(13, 1) + log.substr(16, 1), "::");
}

TEST_F(WallTest, ARunEndedByAnErrorIsLoggedWithItsNumber) {
  std::filesystem::create_directory(Path("SCRAWLER.DAT"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunWall("n"), 99);
  testing::internal::GetCapturedStdout();
  // The directory must go before a file can take its name. That file is read-only, so the second
  // run fails in its save, yet exits with 0: only the log line tells of error 5.
  std::filesystem::remove(Path("SCRAWLER.DAT"));
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  std::filesystem::permissions(Path("SCRAWLER.DAT"), std::filesystem::perms::owner_read);
  EXPECT_EQ(RunWall("ynew<Enter>"), 0);
  EXPECT_EQ(Entries(ReadFile("SCRAWLER.LOG")),
            (std::vector<std::string>{"node 0 \"(local)\" wall file error, exit code 99",
                                      "node 0 \"(local)\" error 5, exit code 0"}));
}

TEST_F(WallTest, TheLogIsInTheHostsCharacterSet) {
  EXPECT_EQ(RunWall("ycaf\u00E9 \u00A3 \u00E1<Enter>"), 0);
  hostUtf8 = true;
  EXPECT_EQ(RunWall("ycaf\u00E9 \u00A3 \u00E1<Enter>"), 0);
  // Without UTF-8 the letters 80h-9Fh would be a terminal's C1 controls.
  EXPECT_EQ(Entries(ReadFile("SCRAWLER.LOG")),
            (std::vector<std::string>{
                "node 0 \"(local)\" posted, exit code 0: \"caf\\x82 \\x9C \xA0\"",
                "node 0 \"(local)\" posted, exit code 0: \"caf\u00E9 \u00A3 \u00E1\""}));
  // The wall itself stays in code page 437.
  EXPECT_NE(ReadFile("SCRAWLER.DAT").find("caf\x82 \x9C \xA0\r\n"), std::string::npos);
}

// The board's drop file names a caller whose name would end the line (and
// forge one of its own), end its field early and steer the terminal that
// shows the log; the caller types quotes and backslashes.
TEST_F(WallTest, WhateverTheBoardAndTheCallerWroteARunIsOneLine) {
  const std::string name = "Eve\"\x1b[2J\a\r\n\x9B[m\\";
  std::string drop(Drop::kSize, '\0');
  // The length byte, 15 here, goes ahead of the characters, so the CR LF inside counts as part of
  // the name.
  drop[Drop::UserName] = static_cast<char>(name.size());
  drop.replace(Drop::UserName + 1, name.size(), name);
  drop[Drop::NodeNumber] = 4;
  drop[Drop::TimeLeft] = 30;
  drop[Drop::LocalCall] = 1;
  WriteFile("PCEDOOR.DA0", drop);
  std::string board = "C:" + Path("").string();
  while (board.back() == '/') board.pop_back();
  for (char& c : board) c = c == '/' ? '\\' : c;
  // The runs differ in byte 9Bh alone: escaped without UTF-8, shown as the cent sign with it.
  // Quotes and backslashes get a backslash in both.
  for (const bool utf8 : {false, true}) {
    hostUtf8 = utf8;
    EXPECT_EQ(RunWall("ysay \"hi\" \\o/<Enter>", {{"PCEXPRESS", board}}), 0);
  }
  EXPECT_EQ(Entries(ReadFile("SCRAWLER.LOG")),
            (std::vector<std::string>{
                "node 4 \"Eve\\\"\\x1B[2J\\x07\\x0D\\x0A\\x9B[m\\\\\" posted, exit code 0: "
                "\"say \\\"hi\\\" \\\\o/\"",
                "node 4 \"Eve\\\"\\x1B[2J\\x07\\x0D\\x0A\u00A2[m\\\\\" posted, exit code 0: "
                "\"say \\\"hi\\\" \\\\o/\""}));
}

TEST_F(WallTest, TheSysopChoosesTheLog) {
  // The log's directory is made beforehand; the DOS path LOGS\WALL.LOG then lands in LOGS/WALL.LOG
  // on the host.
  std::filesystem::create_directory(Path("LOGS"));
  EXPECT_EQ(RunWall("n", {{"SCRAWLER_LOG", "LOGS\\WALL.LOG"}}), 0);
  EXPECT_EQ(Entries(ReadFile("LOGS/WALL.LOG")),
            (std::vector<std::string>{"node 0 \"(local)\" answered no, exit code 0"}));
  EXPECT_FALSE(Exists("SCRAWLER.LOG"));
}

}  // namespace
