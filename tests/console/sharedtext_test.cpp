/*
 * Checks text files opened under DOS sharing modes: which mode byte an open passes, what reaches
 * the disk and what state a failure leaves. A test assigns a name to a record, opens it with
 * Reset, Rewrite or Append, moves data through the record's buffer and closes it, reading IOResult
 * along the way. Sharing is looked up at the open, so the setting at that moment counts. A Peer
 * stands for another node using the same file.
 */
#include "console/sharedtext.h"

#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "pc/dos.h"
#include "pc/machine.h"
#include "rtl/hostdir.h"
#include "rtl/rtl_fixture.h"
#include "support/peer.h"

namespace {

using console::AssignSharedText;
using console::SharedTextFile;
using console::TextFileState;
using rtl::PString;
namespace Magic = rtl::FileModeMagic;

constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kSharingViolation = 32;
constexpr uint16_t kDiskWrite = 101;

class SharedTextTest : public RtlTest {
 protected:
  void SetUp() override {
    RtlTest::SetUp();
    // With checking off, a failing call leaves its code for IOResult instead of ending the
    // program. Reading IOResult also clears the code, so a check covers only the calls since the
    // last one.
    rtl::Files().ioChecking = false;
  }
  void TearDown() override {
    // Lazy detaching works even while a file on the mount is still open, as after an assertion
    // that returned early.
    if (!tinyMount.empty()) umount2(tinyMount.c_str(), MNT_DETACH);
    RtlTest::TearDown();
  }
  // The open mode DOS holds for the file's handle.
  uint8_t DosModeOf(const SharedTextFile& f) {
    return pc::TheMachine().DosServices().OpenModeOf(f.handle).value;
  }
  // The bar after each line makes line ends visible: "here now" and its line end come back as
  // "here now|".
  std::string ReadAll(SharedTextFile& f) {
    std::string all;
    while (!rtl::Eof(f)) {
      PString line;
      rtl::ReadLn(f, line);
      all += line.Str() + "|";
    }
    return all;
  }
  HostDir dir;
  std::string tinyMount;
};

TEST_F(SharedTextTest, ShareModesAreTheDefaultOpenModeOfEveryDataFile) {
  struct Case {
    bool othersMayRead, othersMayWrite;
    uint8_t mode;
  } cases[] = {{true, true, 0x42}, {true, false, 0x22}, {false, true, 0x32}, {false, false, 0x12}};
  // The mode byte has the sharing in its high digit and the access in its low one. Access stays 2,
  // read/write, while the sharing varies: 4 denies nothing, 2 denies writing, 3 denies reading and
  // 1 denies both.
  for (const Case& c : cases) {
    console::SetShareMode(c.othersMayRead, c.othersMayWrite);
    EXPECT_EQ(console::DefaultOpenMode(), c.mode);
    // A typed file opens with it as it stands.
    dir.Put("board.dat", "record");
    rtl::FileRec typed;
    rtl::Assign(typed, dir.Dos("board.dat"));
    rtl::Reset(typed, 1);
    ASSERT_EQ(rtl::IOResult(), 0);
    EXPECT_EQ(pc::TheMachine().DosServices().OpenModeOf(typed.handle).value, c.mode);
    rtl::Close(typed);
  }
}

TEST_F(SharedTextTest, TheOpenTakesTheSharingInForceThenAndTheAccessOfTheOperation) {
  enum Op { Reset, Rewrite, Append };
  struct Case {
    bool othersMayRead, othersMayWrite;
    Op op;
    uint8_t mode;
  } cases[] = {
      {true, false, Reset, 0x20},  {true, false, Rewrite, 0x21}, {true, false, Append, 0x22},
      {false, false, Reset, 0x10}, {true, true, Rewrite, 0x41},  {false, true, Append, 0x32},
  };
  // The access digit follows the operation: 0 for Reset, 1 for Rewrite, 2 for Append. Deny write,
  // 20h, with Rewrite therefore gives 21h.
  for (const Case& c : cases) {
    dir.Put("screen.ans", "line\r\n");
    SharedTextFile f;
    AssignSharedText(f, dir.Dos("screen.ans"), true, true);
    console::SetShareMode(c.othersMayRead, c.othersMayWrite);  // after the assignment
    if (c.op == Reset) rtl::Reset(f);
    if (c.op == Rewrite) rtl::Rewrite(f);
    if (c.op == Append) rtl::Append(f);
    ASSERT_EQ(rtl::IOResult(), 0) << int(c.mode);
    EXPECT_EQ(console::SharedOpenMode(f), c.mode);
    EXPECT_EQ(DosModeOf(f), c.mode);
    EXPECT_EQ(TextFileState(f), c.op == Reset ? 2 : 3) << "an append ends as output";
    rtl::Close(f);
    EXPECT_EQ(rtl::IOResult(), 0);
    EXPECT_EQ(TextFileState(f), 1);
  }
}

TEST_F(SharedTextTest, WritingTruncatesAppendingGoesPastTheLastByte) {
  SharedTextFile f;
  // Appending to a file that is not there creates it empty.
  AssignSharedText(f, dir.Dos("log.txt"), true, false);
  rtl::Append(f);
  ASSERT_EQ(rtl::IOResult(), 0);
  rtl::WriteLn(f, "first");
  rtl::Close(f);
  EXPECT_EQ(dir.Get("log.txt"), "first\r\n");
  // Appending to a file goes after its last byte, an end-of-file mark too.
  dir.Put("log.txt", "old\r\n\x1a");
  rtl::Append(f);
  rtl::Write(f, "new");
  rtl::Close(f);
  EXPECT_EQ(rtl::IOResult(), 0);
  EXPECT_EQ(dir.Get("log.txt"), "old\r\n\x1anew");
  // Writing starts the file anew.
  rtl::Rewrite(f);
  rtl::WriteLn(f, "only");
  rtl::Close(f);
  EXPECT_EQ(rtl::IOResult(), 0);
  EXPECT_EQ(dir.Get("log.txt"), "only\r\n");
  // Lines longer than the buffer go out whole.
  const std::string longLine(300, 'x');
  rtl::Rewrite(f);
  // A Pascal string holds at most 255 characters. With the line end that makes 257 bytes, two full
  // buffers of 128 and one byte more.
  rtl::WriteLn(f, PString(longLine.substr(0, 255)));
  rtl::Close(f);
  EXPECT_EQ(dir.Get("log.txt"), longLine.substr(0, 255) + "\r\n");
}

TEST_F(SharedTextTest, ReadingGoesLineByLineThroughTheBuffer) {
  std::string lines;
  // Ten lines of 8 bytes and thirty of 9 make 350 bytes, so the 128-byte buffer has to be refilled
  // in the middle of the text.
  for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "\r\n";
  dir.Put("screen.asc", lines);
  SharedTextFile f;
  AssignSharedText(f, dir.Dos("screen.asc"), true, true);
  rtl::Reset(f);
  ASSERT_EQ(rtl::IOResult(), 0);
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += "line " + std::to_string(i) + "|";
  EXPECT_EQ(ReadAll(f), expected);
  EXPECT_EQ(f.bufEnd, 0) << "the last read found the end";
  rtl::Close(f);
  EXPECT_EQ(rtl::IOResult(), 0);
}

TEST_F(SharedTextTest, AFailedOpenLeavesTheRecordClosedAndReady) {
  SharedTextFile f;
  AssignSharedText(f, dir.Dos("missing.ans"), true, true);
  rtl::Reset(f);
  EXPECT_EQ(rtl::IOResult(), kFileNotFound);
  EXPECT_EQ(TextFileState(f), 1);
  dir.Put("missing.ans", "here now\r\n");
  rtl::Reset(f);
  ASSERT_EQ(rtl::IOResult(), 0);
  EXPECT_EQ(ReadAll(f), "here now|");
  // A close DOS refuses leaves the file as it was.
  const uint16_t handle = f.handle;
  // A handle that is not open makes DOS refuse the close with code 6. The true handle was kept
  // aside and is put back, so the file can still be closed.
  f.handle = 0x00F0;
  rtl::Close(f);
  EXPECT_EQ(rtl::IOResult(), kInvalidHandle);
  EXPECT_EQ(TextFileState(f), 2);
  f.handle = handle;
  rtl::Close(f);
  EXPECT_EQ(rtl::IOResult(), 0);
}

TEST_F(SharedTextTest, NamesKeepAtMostSeventyNineCharacters) {
  for (size_t length : {79u, 80u, 200u}) {
    const std::string name(length, 'n');
    SharedTextFile f;
    AssignSharedText(f, PString(name), true, true);
    EXPECT_EQ(std::string(f.name), name.substr(0, 79)) << length;
    EXPECT_EQ(f.handle, 0xFFFF);
    EXPECT_EQ(f.bufSize, 128);
    EXPECT_EQ(f.bufPtr, f.buffer);
  }
}

TEST_F(SharedTextTest, StateOfAnyTextRecord) {
  struct Case {
    uint16_t mode;
    uint8_t state;
  } cases[] = {{Magic::Closed, 1}, {Magic::Input, 2}, {Magic::Output, 3}, {Magic::InOut, 4}, {0, 0},
               {0xD7B4, 0}};
  // The four mode words give states 1 to 4. The two values outside them, zero and the word just
  // after InOut, give 0.
  for (const Case& c : cases) {
    rtl::TextRec f;
    f.mode = c.mode;
    EXPECT_EQ(TextFileState(f), c.state) << std::hex << c.mode;
  }
  rtl::TextRec plain;
  rtl::Assign(plain, dir.Dos("plain.txt"));
  EXPECT_EQ(TextFileState(plain), 1);
}

TEST_F(SharedTextTest, AnotherNodeHoldingTheFileDecidesWhatOpens) {
  dir.Put("express.cf0", "config\r\n");
  {
    // Another node has it open read/write, deny none: it can still be read.
    Peer node("open", 0x42, dir.Host("express.cf0"));
    // Waiting for the answer ensures that the other node holds the file before it is opened here.
    ASSERT_EQ(node.Answer(), "ok");
    SharedTextFile f;
    AssignSharedText(f, dir.Dos("express.cf0"), true, true);
    rtl::Reset(f);
    ASSERT_EQ(rtl::IOResult(), 0);
    EXPECT_EQ(ReadAll(f), "config|");
    rtl::Close(f);
  }
  {
    // Another node reads it with deny write: writing it here is refused and
    // the file stays as it was.
    Peer node("open", 0x20, dir.Host("express.cf0"));
    ASSERT_EQ(node.Answer(), "ok");
    SharedTextFile f;
    AssignSharedText(f, dir.Dos("express.cf0"), true, false);
    rtl::Rewrite(f);
    EXPECT_EQ(rtl::IOResult(), kSharingViolation);
    EXPECT_EQ(TextFileState(f), 1);
    // Rewrite empties a file it opens, so the refusal has to come before any truncation.
    EXPECT_EQ(dir.Get("express.cf0"), "config\r\n");
  }
  // Held here exclusively, another node's open fails while it is open.
  SharedTextFile f;
  AssignSharedText(f, dir.Dos("express.cf0"), false, false);
  rtl::Reset(f);
  ASSERT_EQ(rtl::IOResult(), 0);
  Peer during("open", 0x40, dir.Host("express.cf0"));
  EXPECT_EQ(during.Answer(), "error 32");
  rtl::Close(f);
  Peer after("open", 0x40, dir.Host("express.cf0"));
  EXPECT_EQ(after.Answer(), "ok");
}

TEST_F(SharedTextTest, AShortWriteKeepsTheBytesNotWrittenForTheNextTry) {
  const std::string at = dir.Host("tiny");
  std::filesystem::create_directory(at);
  if (mount("tmpfs", at.c_str(), "tmpfs", 0, "size=4k") != 0) {
    GTEST_SKIP() << "no tmpfs mount on this host";
  }
  // Set only once the mount stands, and before any assertion can return, so TearDown detaches just
  // what was mounted.
  tinyMount = at;
  SharedTextFile f;
  AssignSharedText(f, PString(at + "/full.txt"), true, false);
  rtl::Rewrite(f);
  ASSERT_EQ(rtl::IOResult(), 0);
  // 20 times 200 bytes and then 90 make 4090, six short of what the mount holds.
  for (int i = 0; i < 20; ++i) rtl::Write(f, PString(std::string(200, 'b')));
  rtl::Write(f, PString(std::string(90, 'b')));
  ASSERT_EQ(rtl::IOResult(), 0);
  // The disk holds 4096 bytes: of these 12, six fit.
  rtl::WriteLn(f, "0123456789");
  EXPECT_EQ(rtl::IOResult(), 0) << "DOS reports a short count, not an error";
  // The unwritten tail stands at the start of the buffer and bufPos counts it: 012345 got out,
  // four digits and the line end did not.
  ASSERT_EQ(f.bufPos, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.buffer), 6), "6789\r\n");
  rtl::Close(f);
  EXPECT_EQ(rtl::IOResult(), kDiskWrite) << "what never got out is reported at the close";
  EXPECT_EQ(dir.Get("tiny/full.txt"), std::string(4090, 'b') + "012345");
}

}  // namespace
