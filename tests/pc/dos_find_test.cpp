/*
 * Tests file searches first as plain functions, which match names and attributes against a
 * template, and then through int 21h on a booted machine. A search lives in the transfer area:
 * function 4Eh starts it there, 4Fh continues it from there, and FoundName reads the name just
 * found. The address must therefore be set with 1Ah before First, and be the same again at each
 * Next. The last test has function 5Ah create files under names it makes up.
 */
#include "pc/dos_find.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <set>

#include "pc/dos.h"
#include "pc/dos_fixture.h"

namespace {

using namespace pc::DosError;
namespace Attr = pc::Attribute;

TEST(SearchTemplate, WildcardsMatchAsDosMatchesThem) {
  struct Case {
    const char* spec;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "WALL.DAT", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "WALL.DAT", false},   // "*" has an empty extension
      {"A?.TXT", "A.TXT", true},  // "?" also matches the padding
      {"A?.TXT", "AB.TXT", true},
      {"A?.TXT", "ABC.TXT", false},
      {"wall.dat", "WALL.DAT", true},
      {"W*.DAT", "WALL.DAT", true},
      {"W*.DAT", "AWALL.DAT", false},
      {"*.D*", "WALL.DAT", true},
      {"*.D*", "WALL", false},
      {"LONGFILENAME.TXTX", "LONGFILE.TXT", true},  // each field keeps what fits
      {"PCEDOOR.DA?", "PCEDOOR.DA3", true},
      {"PCEDOOR.DA?", "PCEDOOR.DAT", true},
      {"PCEDOOR.DA?", "PCEDOOR.D", false},
      {"*S.DAT", "WALL.DAT", true},  // what follows "*" in a field is dropped
  };
  // Both sides are compared as 8 + 3 characters padded with blanks. "A?.TXT" becomes "A?
  // TXT", where "?" accepts the blank of A.TXT, but the third letter of ABC.TXT meets a blank in
  // the template and fails. PCEDOOR.D fails likewise, with a blank where the template has an A.
  for (const Case& c : cases) {
    const auto name = pc::DirectoryEntryName(c.name);
    ASSERT_TRUE(name) << c.name;
    EXPECT_EQ(pc::TemplateMatches(pc::SearchTemplate(c.spec), *name), c.matches)
        << c.spec << " " << c.name;
  }
}

TEST(SearchTemplate, HostNamesDosCannotHoldAreNotListed) {
  // In order: a leading dot, more than 8 characters, two dots, an extension of more than 3, a
  // blank, a character DOS does not allow, and an empty extension after a dot.
  for (const char* name :
       {".profile", "toolongname.txt", "a.b.c", "file.text", "with space", "a+b", "trail."}) {
    EXPECT_FALSE(pc::DirectoryEntryName(name)) << name;
  }
  EXPECT_TRUE(pc::DirectoryEntryName("scrawler.dat"));
  // The directory's own entries are exempt from the rules on dots.
  EXPECT_TRUE(pc::DirectoryEntryName(".."));
}

TEST(SearchTemplate, HiddenSystemAndDirectoriesOnlyWhenAskedFor) {
  struct Case {
    uint8_t search, entry;
    bool found;
  } cases[] = {
      {0, 0, true},
      {0, Attr::ReadOnly | Attr::Archive, true},
      {0, Attr::Directory, false},
      {Attr::Directory, Attr::Directory, true},
      {Attr::Directory, 0, true},
      {0, Attr::Hidden, false},
      {0x16, Attr::Hidden | Attr::System, true},
      {Attr::Hidden, Attr::Hidden | Attr::System, false},
  };
  // Hidden, System and Directory bits of an entry must each be in the search mask; ReadOnly and
  // Archive do not matter. The mask adds to the ordinary files instead of replacing them. 0x16 is
  // Hidden 0x02, System 0x04 and Directory 0x10, whereas Hidden alone does not find an entry that
  // is also System.
  for (const Case& c : cases) {
    EXPECT_EQ(pc::AttributesMatch(c.search, c.entry), c.found)
        << int(c.search) << " " << int(c.entry);
  }
}

class DosFindTest : public DosTest {
 protected:
  // Both areas lie clear of offset 0, where Int21Name writes the search spec, and of each other.
  static constexpr uint16_t kDta = 0x0400;
  static constexpr uint16_t kOtherDta = 0x0500;

  void SetUp() override {
    DosTest::SetUp();
    SetDta(kDta);
  }
  void SetDta(uint16_t offset) {
    pc::Regs r;
    r.ds = kScratch;
    r.dx = offset;
    Int21(0x1A, r);
  }
  pc::Regs First(std::string_view spec, uint8_t attributes) {
    pc::Regs r;
    r.cx = attributes;
    return Int21Name(0x4E, spec, r);
  }
  pc::Regs Next() { return Int21(0x4F); }
  std::string FoundName(uint16_t dta = kDta) {
    // 13 bytes hold the longest name, 8 + 1 + 3 and its NUL; c_str() cuts off what follows a
    // shorter one.
    return GetBytes(13, kScratch, static_cast<uint16_t>(dta + pc::Dta::Name)).c_str();
  }
  // Every name a search finds, and the error that ends it.
  std::set<std::string> All(std::string_view spec, uint8_t attributes, uint16_t* end = nullptr) {
    // A set, because the host lists a directory in no fixed order.
    std::set<std::string> names;
    pc::Regs r = First(spec, attributes);
    while (!r.Carry()) {
      names.insert(FoundName());
      r = Next();
    }
    if (end) *end = r.ax;
    return names;
  }
};

TEST_F(DosFindTest, TheTransferAreaStartsInThePspAndMoves) {
  pc::Boot(config);  // the address this test's SetUp chose is gone
  pc::Regs r = Int21(0x2F);
  EXPECT_EQ(r.es, Dos().PspSegment());
  EXPECT_EQ(r.bx, 0x80);
  SetDta(kOtherDta);
  r = Int21(0x2F);
  EXPECT_EQ(r.es, kScratch);
  EXPECT_EQ(r.bx, kOtherDta);
}

TEST_F(DosFindTest, SearchesWalkTheMatchingEntries) {
  // "Long name.txt" is there to be left out of every result below: it has a blank and too long a
  // base name.
  for (const char* f : {"pcedoor.da0", "pcedoor.da3", "express.cf0", "bbs.dat", "Long name.txt"})
    MakeFile(f, "x");
  std::filesystem::create_directory(root + "/screens");
  MakeFile("screens/timeout.ans", "x");
  uint16_t end = 0;
  EXPECT_EQ(All("PCEDOOR.DA?", 0, &end), (std::set<std::string>{"PCEDOOR.DA0", "PCEDOOR.DA3"}));
  EXPECT_EQ(end, NoMoreFiles);
  EXPECT_TRUE(Next().Carry()) << "a search at its end stays there";
  EXPECT_EQ(All("*.*", 0),
            (std::set<std::string>{"PCEDOOR.DA0", "PCEDOOR.DA3", "EXPRESS.CF0", "BBS.DAT"}));
  EXPECT_EQ(
      All("*.*", Attr::Directory),
      (std::set<std::string>{"PCEDOOR.DA0", "PCEDOOR.DA3", "EXPRESS.CF0", "BBS.DAT", "SCREENS"}));
  // A subdirectory lists "." and ".."; the root of the drive, searched just above, does not.
  EXPECT_EQ(All("SCREENS\\*.*", Attr::Directory),
            (std::set<std::string>{".", "..", "TIMEOUT.ANS"}));
  EXPECT_EQ(All("D:\\screens\\timeout.ans", 0x16), (std::set<std::string>{"TIMEOUT.ANS"}));
  EXPECT_EQ(All("SCREENS", 0x16), (std::set<std::string>{"SCREENS"}));
  EXPECT_EQ(All("SCREENS", 0), (std::set<std::string>{}));
  EXPECT_EQ(All("*.*", Attr::VolumeLabel), (std::set<std::string>{}));

  // An existing directory without a match gives NoMoreFiles, a missing directory PathNotFound, and
  // a drive that is not there InvalidDrive.
  pc::Regs r = First("NOTHERE.*", 0);
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.ax, NoMoreFiles);
  r = First("NODIR\\*.*", 0);
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.ax, PathNotFound);
  r = First("X:\\*.*", 0);
  EXPECT_EQ(r.ax, InvalidDrive);
}

TEST_F(DosFindTest, TheEntryFoundIsDescribedAsDosStoresIt) {
  const char* savedTz = getenv("TZ");
  // Copied, because setenv may invalidate the string that getenv returned. The zone is fixed
  // because DOS times are local times.
  const std::string tz = savedTz ? savedTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  MakeFile("bbs.dat", std::string(139, 'b'));
  struct tm when {};
  when.tm_year = 2021 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 4;
  when.tm_hour = 5;
  when.tm_min = 6;
  when.tm_sec = 9;
  const time_t t = timegm(&when);
  struct utimbuf times {
    t, t
  };
  ::utime((root + "/bbs.dat").c_str(), &times);
  ::chmod((root + "/bbs.dat").c_str(), 0444);

  pc::Regs r = First("BBS.DAT", 0);
  ASSERT_FALSE(r.Carry());
  const std::string dta = GetBytes(pc::Dta::Length, kScratch, kDta);
  auto byte = [&](uint16_t at) { return static_cast<uint8_t>(dta[at]); };
  auto word = [&](uint16_t at) { return static_cast<uint16_t>(byte(at) | (byte(at + 1) << 8)); };
  EXPECT_EQ(byte(pc::Dta::Drive), 4) << "D:";
  EXPECT_EQ(dta.substr(pc::Dta::Template, 11), "BBS     DAT");
  EXPECT_EQ(byte(pc::Dta::Attribute), Attr::ReadOnly);
  // DOS counts seconds in steps of two, so 9 is stored as 4.
  EXPECT_EQ(word(pc::Dta::Time), (5 << 11) | (6 << 5) | 4);
  // Years count from 1980, so 2021 gives 41; tm_mon 2 is March, stored as 3.
  EXPECT_EQ(word(pc::Dta::Date), (41 << 9) | (3 << 5) | 4);
  EXPECT_EQ(word(pc::Dta::Size), 139);
  EXPECT_EQ(word(pc::Dta::Size + 2), 0);
  // The explicit length 8 brings the closing NUL into the comparison.
  EXPECT_EQ(dta.substr(pc::Dta::Name, 8), std::string("BBS.DAT\0", 8));

  if (savedTz) {
    setenv("TZ", tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(DosFindTest, EachTransferAreaCarriesItsOwnSearch) {
  for (const char* f : {"a1.dat", "a2.dat", "b1.txt", "b2.txt"}) MakeFile(f, "x");
  std::set<std::string> dats, txts;
  SetDta(kDta);
  ASSERT_FALSE(First("*.DAT", 0).Carry());
  dats.insert(FoundName(kDta));
  SetDta(kOtherDta);
  ASSERT_FALSE(First("*.TXT", 0).Carry());
  txts.insert(FoundName(kOtherDta));
  // Going back to the first area must resume *.DAT although *.TXT was started in between.
  SetDta(kDta);
  ASSERT_FALSE(Next().Carry());
  dats.insert(FoundName(kDta));
  SetDta(kOtherDta);
  ASSERT_FALSE(Next().Carry());
  txts.insert(FoundName(kOtherDta));
  EXPECT_EQ(dats, (std::set<std::string>{"A1.DAT", "A2.DAT"}));
  EXPECT_EQ(txts, (std::set<std::string>{"B1.TXT", "B2.TXT"}));
}

TEST_F(DosFindTest, CreateUniqueMakesUpANewNameInTheDirectory) {
  std::filesystem::create_directory(root + "/swap");
  std::set<std::string> made;
  // The directory is accepted with a closing backslash, without one, and with a slash.
  for (const char* dir : {"D:\\SWAP\\", "D:\\SWAP", "SWAP/"}) {
    pc::Regs r;
    r.cx = 0;
    r = Int21Name(0x5A, dir, r);
    ASSERT_FALSE(r.Carry()) << dir << " error " << r.ax;
    // The call writes the full path back over the directory name at DS:DX, which Int21Name put at
    // offset 0.
    const std::string full = GetBytes(40, kScratch, 0).c_str();
    std::string prefix = dir;
    // DOS adds a backslash where the separator is missing and keeps the one given: "SWAP/" is 5
    // characters, so the full name has 13.
    if (prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
    ASSERT_EQ(full.size(), prefix.size() + 8) << full;
    EXPECT_EQ(full.substr(0, prefix.size()), prefix);
    const std::string name = full.substr(prefix.size());
    EXPECT_TRUE(HostExists("swap/" + name)) << full;
    EXPECT_EQ(HostText("swap/" + name), "");
    struct stat st {};
    ASSERT_EQ(::stat((root + "/swap/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a temporary file is its user's alone";
    made.insert(name);
    // Open read/write in compatibility mode.
    EXPECT_EQ(Dos().OpenModeOf(r.ax).value, pc::OpenMode::ReadWrite);
    // Has to come before CloseFile: the refusal depends on the first handle still holding the file
    // in compatibility mode.
    EXPECT_EQ(Dos().OpenFile("D:\\SWAP\\" + name, pc::OpenMode::Read | 0x40).error,
              SharingViolation);
    Dos().CloseFile(r.ax);
  }
  EXPECT_EQ(made.size(), 3u);
  pc::Regs r;
  r = Int21Name(0x5A, "D:\\NODIR\\", r);
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.ax, PathNotFound);
}

}  // namespace
