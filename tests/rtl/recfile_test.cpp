/*
 * Tests record files in a scratch directory of the host. A FileRec is given a name by Assign and
 * opened by Reset or Rewrite with a record size; reads, writes and seeks then count in records
 * until Close. The fixture turns ioChecking off, so a failure waits for IOResult to fetch it. With
 * checking on, the error ends the program instead, and RunProgram returns it.
 */
#include <cstring>
#include <string>
#include <vector>

#include "hostdir.h"
#include "rtl/files.h"
#include "rtl_fixture.h"

namespace {

using rtl::FileRec;
using rtl::PString;

class RecFileTest : public RtlTest {
 protected:
  void SetUp() override {
    RtlTest::SetUp();
    rtl::Files().ioChecking = false;
  }
  HostDir dir;
};

struct Record {
  char text[10];
};

Record Rec(const char* text) {
  Record r{};
  // Short text is padded with zeros, but ten characters fill the record and leave no terminator,
  // so such a record is compared by length.
  std::memcpy(r.text, text, strnlen(text, sizeof r.text));
  return r;
}

TEST_F(RecFileTest, ResetOpensWithTheProcessWideMode) {
  struct Case {
    const char* name;
    uint8_t fileMode;
    uint16_t readError;
    uint16_t writeError;
  };
  // The low bits of the mode give the access: 0 reads, 1 writes, 2 does both. Error 5 is access
  // denied, and it comes from the transfer, since Reset succeeds in each case.
  const std::vector<Case> cases = {
      {"read/write", 2, 0, 0},
      {"read only", 0, 0, 5},
      {"write only", 1, 5, 0},
      {"read/write, deny write to others", 0x22, 0, 0},
  };
  for (const Case& c : cases) {
    // Written anew for each case, because a successful write changes it.
    dir.Put("r.dat", "0123456789");
    rtl::Files().fileMode = c.fileMode;
    FileRec f;
    rtl::Assign(f, dir.Dos("r.dat"));
    rtl::Reset(f, sizeof(Record));
    EXPECT_EQ(rtl::IOResult(), 0) << c.name;
    Record r{};
    rtl::BlockRead(f, &r, 1);
    EXPECT_EQ(rtl::IOResult(), c.readError) << c.name;
    if (!c.readError) {
      EXPECT_EQ(std::string(r.text, 10), "0123456789") << c.name;
    }
    // A successful read has moved to record 1, and the write must replace record 0.
    rtl::Seek(f, 0);
    const Record w = Rec("abcdefghij");
    rtl::BlockWrite(f, &w, 1);
    EXPECT_EQ(rtl::IOResult(), c.writeError) << c.name;
    rtl::Close(f);
    EXPECT_EQ(rtl::IOResult(), 0) << c.name;
    EXPECT_EQ(dir.Get("r.dat"), c.writeError ? "0123456789" : "abcdefghij") << c.name;
  }
}

TEST_F(RecFileTest, RecordsBySeekAndSize) {
  FileRec f;
  rtl::Assign(f, dir.Dos("recs.dat"));
  rtl::Rewrite(f, sizeof(Record));
  const std::vector<Record> recs = {Rec("zero"), Rec("one"), Rec("two"), Rec("three")};
  rtl::BlockWrite(f, recs.data(), static_cast<uint16_t>(recs.size()));
  EXPECT_EQ(rtl::FileSize(f), 4u);
  rtl::Seek(f, 2);
  Record r;
  rtl::BlockRead(f, &r, 1);
  EXPECT_STREQ(r.text, "two");
  EXPECT_EQ(rtl::FileSize(f), 4u) << "asking the size leaves the position";
  rtl::BlockRead(f, &r, 1);
  EXPECT_STREQ(r.text, "three");
  rtl::Close(f);
  EXPECT_EQ(rtl::IOResult(), 0);
  EXPECT_EQ(dir.Get("recs.dat").size(), 40u);
}

TEST_F(RecFileTest, ShortReadIsErrorOneHundredUnlessCounted) {
  dir.Put("part.dat", std::string(25, 'p'));  // two whole records and half of one
  FileRec f;
  rtl::Assign(f, dir.Dos("part.dat"));
  rtl::Reset(f, sizeof(Record));
  Record r[3];
  // No read here can give 99, so a count left unset would show.
  uint16_t done = 99;
  // The 25 bytes make two whole records, and the half is not counted.
  rtl::BlockRead(f, r, 3, &done);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(rtl::IOResult(), 0);
  rtl::Seek(f, 0);
  rtl::BlockRead(f, r, 3);
  EXPECT_EQ(rtl::IOResult(), 100);
  // Record 3 would begin at byte 30, beyond the 25 there are.
  rtl::Seek(f, 3);
  rtl::BlockRead(f, r, 1, &done);
  EXPECT_EQ(done, 0) << "at the end";
  rtl::Close(f);

  rtl::Files().ioChecking = true;
  const PString name = dir.Dos("part.dat");
  EXPECT_EQ(rtl::RunProgram([&] {
              FileRec g;
              rtl::Assign(g, name);
              rtl::Reset(g, sizeof(Record));
              Record big[3];
              rtl::BlockRead(g, big, 3);
            }),
            100);
}

TEST_F(RecFileTest, EraseAndRename) {
  dir.Put("old.dat", "x");
  dir.Put("taken.dat", "y");
  FileRec f;
  rtl::Assign(f, dir.Dos("old.dat"));
  // After the refusal f must still name old.dat, as the next Rename starts from it.
  rtl::Rename(f, dir.Dos("taken.dat"));
  EXPECT_EQ(rtl::IOResult(), 5) << "DOS will not rename over a file";
  rtl::Rename(f, dir.Dos("new.dat"));
  EXPECT_EQ(rtl::IOResult(), 0);
  EXPECT_TRUE(dir.Exists("new.dat"));
  EXPECT_EQ(PString(f.name), dir.Dos("new.dat")) << "the record follows the file";
  rtl::Erase(f);
  EXPECT_EQ(rtl::IOResult(), 0);
  EXPECT_FALSE(dir.Exists("new.dat"));
  // The record keeps the name of the erased file, so this gives error 2, file not found.
  rtl::Erase(f);
  EXPECT_EQ(rtl::IOResult(), 2);
}

TEST_F(RecFileTest, OperationsOnAClosedRecordAreErrorOneHundredThree) {
  FileRec f;
  rtl::Assign(f, dir.Dos("c.dat"));
  Record r{};
  // f has a name but was never opened. IOResult is read after each operation, so one error cannot
  // pass for the next.
  const std::vector<std::function<void()>> ops = {
      [&] { rtl::BlockRead(f, &r, 1); },
      [&] { rtl::BlockWrite(f, &r, 1); },
      [&] { rtl::Seek(f, 0); },
      [&] { rtl::FileSize(f); },
      [&] { rtl::Close(f); },
  };
  for (size_t i = 0; i < ops.size(); ++i) {
    ops[i]();
    EXPECT_EQ(rtl::IOResult(), 103) << "operation " << i;
  }
}

}  // namespace
