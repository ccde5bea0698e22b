/*
 * Drives the text file routines against files in a host directory: a test puts raw bytes there, or
 * reads them back, and compares them with what the routines take or write. The fixture turns I/O
 * checking off, so a failed call leaves a code that IOResult returns and clears. While a code is
 * pending later operations are skipped, which is why the tests read IOResult between steps. A full
 * disk is tried on /dev/full and on a tiny tmpfs, and one test turns checking back on to see a
 * failure end the program.
 */
#include <sys/mount.h>

#include <string>
#include <vector>

#include "hostdir.h"
#include "rtl/files.h"
#include "rtl_fixture.h"

namespace {

using rtl::PString;
using rtl::TextRec;
using rtl::FileModeMagic::Closed;

class TextFileTest : public RtlTest {
 protected:
  void SetUp() override {
    RtlTest::SetUp();
    // With checking on, a failing call would become a run-time error instead of a code for
    // IOResult.
    rtl::Files().ioChecking = false;
  }
  // Reads the whole file line by line, as the wall does.
  std::vector<std::string> ReadAll(const std::string& leaf, size_t max) {
    TextRec f;
    rtl::Assign(f, dir.Dos(leaf));
    rtl::Reset(f);
    EXPECT_EQ(rtl::IOResult(), 0);
    std::vector<std::string> lines;
    // The limit of 100 lines ends the loop even if Eof never turns true; the cases here have at
    // most four lines.
    while (!rtl::Eof(f) && lines.size() < 100) {
      PString line;
      rtl::ReadLn(f, line, max);
      lines.push_back(line.Str());
    }
    EXPECT_EQ(rtl::IOResult(), 0);
    rtl::Close(f);
    return lines;
  }
  HostDir dir;
};

TEST_F(TextFileTest, ReadLnTakesEveryLineEndAndCutsLongLines) {
  const std::string hundred(100, 'h'), long300(300, 'L');
  struct Case {
    const char* name;
    std::string bytes;
    size_t max;
    std::vector<std::string> lines;
  };
  // With max 77 the other 23 of the hundred characters must be consumed too, or the second line
  // would not be "next". The 127 q's and the CR fill one 128-byte buffer exactly, so the LF comes
  // with the next fill and must not count as an empty line. Literals are split after \x1A because
  // a hex escape would also take in a following a, b or c.
  const std::vector<Case> cases = {
      {"CR LF", "one\r\ntwo\r\n", 77, {"one", "two"}},
      {"LF, lone CR, CR LF, no end", "a\nb\rc\r\nd", 77, {"a", "b", "c", "d"}},
      {"empty lines", "\r\n\r\nx\r\n", 77, {"", "", "x"}},
      {"a long line keeps max and skips the rest",
       hundred + "\r\nnext\r\n",
       77,
       {std::string(77, 'h'), "next"}},
      {"longer than the buffer", long300 + "\nz", 255, {std::string(255, 'L'), "z"}},
      {"CR at the end of a buffer, LF in the next",
       std::string(127, 'q') + "\r\nr",
       255,
       {std::string(127, 'q'), "r"}},
      {"Ctrl-Z ends the file",
       "a\r\n\x1A"
       "after\r\n",
       77,
       {"a"}},
      {"Ctrl-Z inside a line",
       "ab\x1A"
       "cd",
       77,
       {"ab"}},
      {"empty file", "", 77, {}},
      {"bytes are not characters of UTF-8", "\xC4\xB3\xDB\r\n", 77, {"\xC4\xB3\xDB"}},
  };
  for (const Case& c : cases) {
    dir.Put("t.txt", c.bytes);
    EXPECT_EQ(ReadAll("t.txt", c.max), c.lines) << c.name;
  }
}

// Character by character, with Eoln before each read: "|" marks a line end
// seen there, and the characters come out with their CR and LF.
TEST_F(TextFileTest, ReadTakesCharactersAndEolnSeesCrCtrlZAndTheEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string seen;
  };
  // ReadLn ends a line at a bare LF, but Eoln does not, so "a\nb" shows a single bar, the one for
  // the end of the file.
  const std::vector<Case> cases = {
      {"CR LF", "ab\r\nc", "ab|\r\nc|"},
      {"a bare LF is no line end", "a\nb", "a\nb|"},
      {"a lone CR is one", "a\rb", "a|\rb|"},
      {"Ctrl-Z ends it",
       "a\x1A"
       "b",
       "a|"},
      {"empty file", "", "|"},
      {"across the 128-byte buffer", std::string(128, 'x') + "\r\n",
       std::string(128, 'x') + "|\r\n|"},
  };
  for (const Case& c : cases) {
    dir.Put("t.txt", c.bytes);
    TextRec f;
    rtl::Assign(f, dir.Dos("t.txt"));
    rtl::Reset(f);
    std::string seen;
    // The longest case gives 132 characters, 128 x's, CR, LF and two bars, so 400 is reached only
    // if Eof fails to stop the loop.
    while (!rtl::Eof(f) && seen.size() < 400) {
      if (rtl::Eoln(f)) seen += '|';
      uint8_t ch = 0;
      rtl::Read(f, ch);
      seen += static_cast<char>(ch);
    }
    // The end of the file counts as a line end, which gives the final bar and the lone bar of the
    // empty file.
    if (rtl::Eoln(f)) seen += '|';
    uint8_t past = 0;
    rtl::Read(f, past);
    EXPECT_EQ(past, 0x1A) << c.name << ": a read at the end gives Ctrl-Z";
    EXPECT_EQ(seen, c.seen) << c.name;
    EXPECT_EQ(rtl::IOResult(), 0) << c.name;
    rtl::Close(f);
  }
}

TEST_F(TextFileTest, ReadingAtTheEndGivesEmptyLines) {
  dir.Put("t.txt", "only");
  TextRec f;
  rtl::Assign(f, dir.Dos("t.txt"));
  rtl::Reset(f);
  // Starts non-empty so that an untouched string could not pass for the line expected.
  PString line = "x";
  for (const char* want : {"only", "", ""}) {
    rtl::ReadLn(f, line);
    EXPECT_EQ(line, want);
    EXPECT_TRUE(rtl::Eof(f));
  }
  EXPECT_EQ(rtl::IOResult(), 0);
  rtl::Close(f);
}

TEST_F(TextFileTest, RewriteTruncatesAndWritesBytesExactly) {
  // The new content is 273 bytes, so any of the 1000 old bytes left behind would show up in the
  // final comparison.
  dir.Put("w.txt", std::string(1000, 'o'));
  TextRec f;
  rtl::Assign(f, dir.Dos("w.txt"));
  rtl::Rewrite(f);
  const std::string longLine(300, 'x');  // crosses several buffers
  rtl::WriteLn(f, "first");
  rtl::Write(f, "no end ");
  // A PString holds at most 255 characters, so the last 45 x's are lost in this conversion and not
  // in the write.
  rtl::WriteLn(f, PString(longLine));
  rtl::WriteLn(f);
  rtl::Close(f);
  EXPECT_EQ(rtl::IOResult(), 0);
  EXPECT_EQ(f.mode, Closed);
  EXPECT_EQ(dir.Get("w.txt"), "first\r\nno end " + longLine.substr(0, 255) + "\r\n\r\n");
}

TEST_F(TextFileTest, ResetReadsWhateverTheFileMode) {
  dir.Put("r.txt", "data\r\n");
  rtl::Files().fileMode = 1;  // write only: a typed file could not be read
  TextRec f;
  rtl::Assign(f, dir.Dos("r.txt"));
  rtl::Reset(f);
  PString line;
  rtl::ReadLn(f, line);
  EXPECT_EQ(rtl::IOResult(), 0);
  EXPECT_EQ(line, "data");
  rtl::Close(f);
}

TEST_F(TextFileTest, AppendWritesAfterTheTextAndDropsAFinalCtrlZ) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // 500 bytes put the first Ctrl-Z beyond the first 128-byte buffer, so looking only at the start
  // of the file would miss it. The cut is made at the first of the three.
  const std::string big(500, 'b');
  const std::vector<Case> cases = {
      {"plain", "abc\r\n", "abc\r\nnew\r\n"},
      {"final Ctrl-Z", "abc\r\n\x1A", "abc\r\nnew\r\n"},
      {"Ctrl-Z and padding", big + "\x1A\x1A\x1A", big + "new\r\n"},
      {"bytes after the Ctrl-Z are cut off",
       "abc\r\n\x1A"
       "garbage after the end",
       "abc\r\nnew\r\n"},
      {"empty", "", "new\r\n"},
  };
  for (const Case& c : cases) {
    dir.Put("a.txt", c.before);
    TextRec f;
    rtl::Assign(f, dir.Dos("a.txt"));
    rtl::Append(f);
    EXPECT_EQ(f.mode, rtl::FileModeMagic::Output) << c.name;
    rtl::WriteLn(f, "new");
    rtl::Close(f);
    EXPECT_EQ(rtl::IOResult(), 0) << c.name;
    EXPECT_EQ(dir.Get("a.txt"), c.after) << c.name;
  }
}

TEST_F(TextFileTest, FailedOpenLeavesTheRecordClosedWithTheDosError) {
  TextRec f;
  rtl::Assign(f, dir.Dos("missing.txt"));
  // The unary plus turns each lambda into a plain function pointer, giving both list elements the
  // one type that the loop needs. The same record serves both, so a failed Reset must leave it fit
  // for Append.
  for (auto open : {+[](TextRec& t) { rtl::Reset(t); }, +[](TextRec& t) { rtl::Append(t); }}) {
    open(f);
    EXPECT_EQ(rtl::IOResult(), 2);
    EXPECT_EQ(f.mode, Closed);
  }
  EXPECT_FALSE(dir.Exists("missing.txt")) << "Append does not create";
  rtl::Assign(f, dir.Dos("no/such/dir.txt"));
  rtl::Rewrite(f);
  // DOS tells a missing directory (3) from a missing file (2).
  EXPECT_EQ(rtl::IOResult(), 3);
  EXPECT_EQ(f.mode, Closed);
}

TEST_F(TextFileTest, WrongModeErrors) {
  dir.Put("in.txt", "x\r\n");
  TextRec input, output, closed;
  rtl::Assign(input, dir.Dos("in.txt"));
  rtl::Reset(input);
  rtl::Assign(output, dir.Dos("out.txt"));
  rtl::Rewrite(output);
  rtl::Assign(closed, dir.Dos("in.txt"));
  // A code still pending here would make the first case's operation be skipped and its own error
  // go unseen.
  ASSERT_EQ(rtl::IOResult(), 0);

  PString line;
  struct Case {
    const char* name;
    std::function<void()> op;
    uint16_t code;
  };
  // 102 means never assigned, 103 not open, 104 not open for input and 105 not open for output.
  // The record named closed is assigned but not opened, which separates 103 from 102.
  const std::vector<Case> cases = {
      {"read an output file", [&] { rtl::ReadLn(output, line); }, 104},
      {"Eof of an output file", [&] { rtl::Eof(output); }, 104},
      {"Eoln of an output file", [&] { rtl::Eoln(output); }, 104},
      {"read a character of an output file",
       [&] {
         uint8_t ch;
         rtl::Read(output, ch);
       },
       104},
      {"read a character of a closed file",
       [&] {
         uint8_t ch;
         rtl::Read(closed, ch);
       },
       103},
      {"write an input file", [&] { rtl::Write(input, "y"); }, 105},
      {"WriteLn an input file", [&] { rtl::WriteLn(input, "y"); }, 105},
      {"flush an input file", [&] { rtl::Flush(input); }, 105},
      {"read a closed file", [&] { rtl::ReadLn(closed, line); }, 103},
      {"write a closed file", [&] { rtl::Write(closed, "y"); }, 103},
      {"close a closed file", [&] { rtl::Close(closed); }, 103},
      {"open a record never assigned",
       [&] {
         TextRec never;
         rtl::Reset(never);
       },
       102},
  };
  for (const Case& c : cases) {
    c.op();
    // This read also clears the code, so the next case's operation runs.
    EXPECT_EQ(rtl::IOResult(), c.code) << c.name;
  }
  rtl::Close(input);
  rtl::Close(output);
}

TEST_F(TextFileTest, PendingResultStopsLaterOperationsUntilRead) {
  TextRec f;
  rtl::Assign(f, dir.Dos("missing.txt"));
  rtl::Reset(f);  // fails with 2
  TextRec g;
  // Assign takes effect even with a result pending: the Rewrite after the clearing creates
  // made.txt without a second Assign.
  rtl::Assign(g, dir.Dos("made.txt"));
  rtl::Rewrite(g);
  EXPECT_FALSE(dir.Exists("made.txt")) << "skipped while a result is pending";
  EXPECT_EQ(rtl::IOResult(), 2) << "the first failure is the one kept";
  EXPECT_EQ(rtl::IOResult(), 0) << "reading clears it";
  rtl::Rewrite(g);
  EXPECT_EQ(rtl::IOResult(), 0);
  rtl::Close(g);
  EXPECT_TRUE(dir.Exists("made.txt"));
}

TEST_F(TextFileTest, CheckedFailureIsARunTimeErrorAtTheCallersLine) {
  rtl::Files().ioChecking = true;
  const PString name = dir.Dos("missing.txt");
  uint32_t line = 0;
  const int code = rtl::RunProgram([&] {
    TextRec f;
    rtl::Assign(f, name);
    // Reset must stay on the next line, since the error address has to carry the line of the
    // caller and not one inside the library.
    line = __LINE__ + 1;
    rtl::Reset(f);
  });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(rtl::System().errorAddr.offset, line);
  EXPECT_EQ(rtl::Files().inOutRes, 0) << "cleared for the exit procedures";
}

// A full disk: DOS stores fewer bytes than asked and reports no error.
class FullDiskTest : public TextFileTest {
 protected:
  void TearDown() override {
    // MNT_DETACH takes the mount away even if a failed assertion left a file on it open.
    if (!tinyMount.empty()) umount2(tinyMount.c_str(), MNT_DETACH);
    TextFileTest::TearDown();
  }
  // A 4 KiB tmpfs when this host lets us mount one.
  bool MountTiny() {
    const std::string at = dir.Host("tiny");
    std::filesystem::create_directory(at);
    if (mount("tmpfs", at.c_str(), "tmpfs", 0, "size=4k") != 0) return false;
    // Set only after the mount succeeded, so TearDown does not try to unmount a plain directory.
    tinyMount = at;
    return true;
  }
  std::string tinyMount;
};

TEST_F(FullDiskTest, WriteOnAFullDeviceIsErrorOneHundredOne) {
  TextRec f;
  rtl::Assign(f, "/dev/full");
  rtl::Rewrite(f);
  ASSERT_EQ(rtl::IOResult(), 0);
  rtl::WriteLn(f, "the oneliner");
  rtl::Close(f);
  // Read only after Close, so the failure is caught whether it comes with the write or with the
  // final flush.
  EXPECT_EQ(rtl::IOResult(), 101);
}

TEST_F(FullDiskTest, WriteThatFillsATinyDiskIsErrorOneHundredOne) {
  if (!MountTiny()) GTEST_SKIP() << "no tmpfs mount on this host";
  TextRec f;
  rtl::Assign(f, PString(tinyMount + "/big.txt"));
  rtl::Rewrite(f);
  ASSERT_EQ(rtl::IOResult(), 0);
  const PString line(std::string(200, 'w'));
  // Each line is 202 bytes, so 21 lines already exceed the 4096 of the disk and 40 leave ample
  // room. inOutRes is looked at directly because IOResult would clear the code that is checked
  // next.
  for (int i = 0; i < 40 && rtl::Files().inOutRes == 0; ++i) rtl::WriteLn(f, line);
  EXPECT_EQ(rtl::IOResult(), 101);
  // Close runs because the 101 was just read; with it still pending the call would be skipped and
  // the handle would stay open.
  rtl::Close(f);
  EXPECT_EQ(rtl::IOResult(), 0) << "the handle still closes";
  EXPECT_EQ(f.mode, Closed);
}

TEST_F(TextFileTest, StandardOutputIsDosHandleOne) {
  TextRec& out = rtl::Output();
  EXPECT_EQ(out.handle, rtl::kStdOutHandle);
  EXPECT_EQ(out.mode, rtl::FileModeMagic::Output);
  rtl::WriteLn(out, "Fatal disk I/O error!");
  // The text is there before a Flush or Close, unlike output to a disk file, which may wait in the
  // buffer.
  EXPECT_EQ(stdOut, "Fatal disk I/O error!\r\n") << "a device: written at once";
  rtl::Close(out);
  EXPECT_EQ(rtl::IOResult(), 0);
}

}  // namespace
