/*
 * Exercises the DOS file services on a host directory that serves as drive D:, comparing what DOS
 * answers with what the host then holds. Tests call the Dos() object directly, or raise Int 21h
 * where registers and the carry flag matter. Read and Write fold a result and its error into one
 * value, so that tables can state either. FullDiskTest adds a small mounted file system to run out
 * of space on.
 */
#include <sys/mount.h>
#include <sys/stat.h>

#include "pc/dos.h"
#include "pc/dos_fixture.h"

namespace {

using namespace pc::DosError;
namespace Mode = pc::OpenMode;

class DosFilesTest : public DosTest {
 protected:
  // A failed open is recorded, but the test goes on with whatever value came back.
  uint16_t Open(std::string_view name, uint8_t mode) {
    const auto h = Dos().OpenFile(name, mode);
    EXPECT_TRUE(h.Ok()) << name << " error " << h.error;
    return h.value;
  }
  uint16_t Write(uint16_t h, std::string_view bytes) {
    const auto n = Dos().WriteFile(h, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<uint16_t>(bytes.size()));
    // An error comes back as 0xF000 plus its code, so AccessDenied (5) reads 0xF005. The tests
    // write at most 20000 bytes, so no count can be mistaken for an error.
    return n.Ok() ? n.value : static_cast<uint16_t>(0xF000 | n.error);
  }
  std::string Read(uint16_t h, uint16_t count) {
    std::string buf(count, '\0');
    const auto n = Dos().ReadFile(h, reinterpret_cast<uint8_t*>(buf.data()), count);
    // End of file is a success with 0 bytes and gives an empty string; a failure gives text such
    // as "error 6".
    return n.Ok() ? buf.substr(0, n.value) : "error " + std::to_string(n.error);
  }
  void MakeReadOnly(const std::string& rel) { ::chmod((root + "/" + rel).c_str(), 0444); }
};

TEST_F(DosFilesTest, AccessBitsDecideWhatAHandleMayDo) {
  struct Case {
    uint8_t mode;
    bool reads, writes;
    const char* after;  // one byte read, then one written
  } cases[] = {
      {Mode::Read, true, false, "abc"},
      {Mode::Write, false, true, "Zbc"},
      {Mode::ReadWrite, true, true, "aZc"},
      {Mode::ReadWrite | Mode::SharingDenyWrite, true, true, "aZc"},
      {Mode::Read | Mode::SharingDenyNone | Mode::NoInherit, true, false, "abc"},
  };
  // Reading and writing share one pointer. With ReadWrite the read moves it to 1 and Z replaces b,
  // giving "aZc"; with Write the refused read leaves it at 0, giving "Zbc".
  for (const Case& c : cases) {
    MakeFile("data.bin", "abc");
    const uint16_t h = Open("DATA.BIN", c.mode);
    EXPECT_EQ(Read(h, 1), c.reads ? "a" : "error 5") << int(c.mode);
    EXPECT_EQ(Write(h, "Z"), c.writes ? 1 : (0xF000 | AccessDenied)) << int(c.mode);
    EXPECT_EQ(Dos().OpenModeOf(h).value, c.mode);  // sharing bits kept with the handle
    EXPECT_EQ(Dos().CloseFile(h), 0);
    EXPECT_EQ(HostText("data.bin"), c.after) << int(c.mode);
  }
  // 3 and 7 in the low three bits name no access mode, and 5 and 7 in bits 4 to 6 name no sharing
  // mode.
  for (uint8_t bad : {0x03, 0x07, 0x50, 0x70}) {
    EXPECT_EQ(Dos().OpenFile("DATA.BIN", bad).error, InvalidAccessCode) << int(bad);
  }
}

TEST_F(DosFilesTest, ReadOnlyFilesRefuseEverythingButReading) {
  MakeFile("locked.dat", "keep");
  MakeReadOnly("locked.dat");
  EXPECT_EQ(Dos().OpenFile("LOCKED.DAT", Mode::Write).error, AccessDenied);
  EXPECT_EQ(Dos().OpenFile("LOCKED.DAT", Mode::ReadWrite).error, AccessDenied);
  EXPECT_EQ(Dos().CreateFile("LOCKED.DAT", 0).error, AccessDenied);
  EXPECT_EQ(Dos().DeleteFile("LOCKED.DAT"), AccessDenied);
  const uint16_t h = Open("LOCKED.DAT", Mode::Read);
  EXPECT_EQ(Read(h, 10), "keep");
  Dos().CloseFile(h);
  // The create above had to be refused before it could truncate anything.
  EXPECT_EQ(HostText("locked.dat"), "keep");
}

TEST_F(DosFilesTest, CreateTruncatesAndOpensForReadingAndWriting) {
  MakeFile("wall.dat", "old contents");
  auto h = Dos().CreateFile("WALL.DAT", 0);
  ASSERT_TRUE(h.Ok());
  EXPECT_EQ(HostText("wall.dat"), "");
  EXPECT_EQ(Write(h.value, "new"), 3);
  // The write left the pointer at 3, so a read without this seek would find the end of the file.
  Dos().SeekFile(h.value, pc::SeekFrom::Start, 0);
  EXPECT_EQ(Read(h.value, 10), "new");
  Dos().CloseFile(h.value);

  h = Dos().CreateFile("RO.DAT", pc::Attribute::ReadOnly);  // read-only, yet this handle writes
  ASSERT_TRUE(h.Ok());
  EXPECT_EQ(Write(h.value, "x"), 1);
  Dos().CloseFile(h.value);
  EXPECT_EQ(Dos().GetAttributes("RO.DAT").value, pc::Attribute::ReadOnly);
  // A directory cannot be made through the file create call.
  EXPECT_EQ(Dos().CreateFile("DIR.DAT", pc::Attribute::Directory).error, AccessDenied);
  EXPECT_EQ(Dos().CreateFile("NOWHERE\\X.DAT", 0).error, PathNotFound);
}

TEST_F(DosFilesTest, PointerMovesFromStartCurrentAndEndAndZeroWriteTruncates) {
  MakeFile("f", "0123456789");
  const uint16_t h = Open("F", Mode::ReadWrite);
  struct Step {
    uint8_t from;
    int32_t offset;
    uint32_t position;
    const char* next2;
  } steps[] = {
      {pc::SeekFrom::Start, 3, 3, "34"},    {pc::SeekFrom::Current, 1, 6, "67"},
      {pc::SeekFrom::Current, -4, 4, "45"}, {pc::SeekFrom::End, -1, 9, "9"},
      {pc::SeekFrom::End, 2, 12, ""},
  };
  // Each step starts where the last read ended. After "34" the pointer is 5, so Current +1 gives
  // 6; after "67" it is 8, so Current -4 gives 4. End +2 is allowed and gives 12 in a 10-byte
  // file, where a read finds nothing.
  for (const Step& s : steps) {
    const auto p = Dos().SeekFile(h, s.from, s.offset);
    ASSERT_TRUE(p.Ok());
    EXPECT_EQ(p.value, s.position);
    EXPECT_EQ(Read(h, 2), s.next2) << s.position;
  }
  // 3 is none of the three origins.
  EXPECT_EQ(Dos().SeekFile(h, 3, 0).error, InvalidFunction);
  Dos().SeekFile(h, pc::SeekFrom::Start, 4);
  // A write of no bytes sets the file's length to the pointer, here 4.
  EXPECT_EQ(Write(h, ""), 0);
  EXPECT_EQ(HostText("f"), "0123");
  Dos().SeekFile(h, pc::SeekFrom::Start, 6);  // past the end: the gap is filled
  EXPECT_EQ(Write(h, "!"), 1);
  // The length is given because the text holds NULs: four digits, two filler bytes at 4 and 5, and
  // the mark.
  EXPECT_EQ(HostText("f"), std::string("0123\0\0!", 7));
  Dos().CloseFile(h);
}

TEST_F(DosFilesTest, TwentyHandlesPerProcessLowestFreeReused) {
  MakeFile("f", "");
  std::vector<uint16_t> handles;
  // Opens until DOS refuses: of 20 places the devices hold 5, which leaves 15.
  for (;;) {
    const auto h = Dos().OpenFile("F", Mode::Read);
    if (!h.Ok()) {
      EXPECT_EQ(h.error, TooManyOpenFiles);
      break;
    }
    handles.push_back(h.value);
  }
  ASSERT_EQ(handles.size(), 15u);  // 0 to 4 are the standard devices
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  EXPECT_EQ(Dos().CloseFile(9), 0);
  EXPECT_EQ(Dos().CloseFile(9), InvalidHandle);
  EXPECT_EQ(Dos().OpenFile("F", Mode::Read).value, 9);
  // 20 is the first number past the table.
  for (uint16_t bad : {20, 255, 0xFFFF}) {
    EXPECT_EQ(Dos().CloseFile(bad), InvalidHandle);
    EXPECT_EQ(Read(bad, 1), "error 6");
    // Origin 0 and offset 0 are valid, so the error can only come from the handle.
    EXPECT_EQ(Dos().SeekFile(bad, 0, 0).error, InvalidHandle);
  }
}

// A tiny file system to fill; /dev/full where mounting is not allowed.
class FullDiskTest : public DosFilesTest {
 protected:
  void SetUp() override {
    DosFilesTest::SetUp();
    std::filesystem::create_directory(root + "/small");
    // Mounting needs privileges. The result is kept because the test skips its tmpfs part without
    // the mount, and TearDown must not unmount what was never mounted.
    mounted = ::mount("tmpfs", (root + "/small").c_str(), "tmpfs", 0, "size=16k") == 0;
  }
  void TearDown() override {
    // Files still open on the small file system would keep it busy and make umount fail, so the
    // machine goes off first.
    pc::PowerOff();
    if (mounted) ::umount((root + "/small").c_str());
    DosFilesTest::TearDown();
  }
  bool mounted = false;
};

TEST_F(FullDiskTest, ShortWriteAnswersTheCountWrittenWithoutError) {
  const std::string big(20000, 'x');
  if (mounted) {
    const auto h = Dos().CreateFile("SMALL\\WALL.DAT", 0);
    ASSERT_TRUE(h.Ok());
    // 20000 bytes cannot fit in 16K, so only a part is written. An error would read 0xF000 or more
    // and fail the upper bound below.
    const uint16_t first = Write(h.value, big);
    EXPECT_GT(first, 0);
    EXPECT_LT(first, big.size());
    EXPECT_EQ(HostText("small/WALL.DAT").size(), first);
    EXPECT_EQ(Write(h.value, "more"), 0);
    pc::Regs r;  // through the interrupt: carry clear, AX the count
    r.bx = h.value;
    r.cx = 4;
    r.ds = kScratch;
    r.dx = kBuffer;
    r = Int21(0x40, r);
    EXPECT_FALSE(r.Carry());
    EXPECT_EQ(r.ax, 0);
    Dos().CloseFile(h.value);
  }
  // C: reaches the host root. The host's /dev/full refuses data for lack of space, so even without
  // the mount a full disk is seen to answer 0 and no error.
  const auto full = Dos().OpenFile("C:\\DEV\\FULL", Mode::Write);
  ASSERT_TRUE(full.Ok());
  EXPECT_EQ(Write(full.value, big), 0);
  Dos().CloseFile(full.value);
}

TEST_F(DosFilesTest, DeleteAndRename) {
  MakeFile("one.txt", "1");
  MakeFile("two.txt", "2");
  MakeFile("sub/keep", "");
  EXPECT_EQ(Dos().RenameFile("ONE.TXT", "TWO.TXT"), AccessDenied);  // the new name exists
  // Names are matched without regard to case, so this is the same clash as above.
  EXPECT_EQ(Dos().RenameFile("ONE.TXT", "two.TXT"), AccessDenied);
  // A rename cannot cross drives: the source is on D:, the target on C:.
  EXPECT_EQ(Dos().RenameFile("ONE.TXT", "C:\\TMP\\X.TXT"), NotSameDevice);
  EXPECT_EQ(Dos().RenameFile("NONE.TXT", "X.TXT"), FileNotFound);
  EXPECT_EQ(Dos().RenameFile("ONE.TXT", "NODIR\\X.TXT"), PathNotFound);
  // The file and directory are found whatever their case, but the new name is stored on the host
  // just as it was given.
  EXPECT_EQ(Dos().RenameFile("ONE.TXT", "SUB\\Moved.Txt"), 0);
  EXPECT_EQ(HostText("sub/Moved.Txt"), "1");
  EXPECT_EQ(HostText("two.txt"), "2");

  EXPECT_EQ(Dos().DeleteFile("TWO.TXT"), 0);
  EXPECT_FALSE(HostExists("two.txt"));
  EXPECT_EQ(Dos().DeleteFile("TWO.TXT"), FileNotFound);
  EXPECT_EQ(Dos().DeleteFile("SUB"), AccessDenied);
  // Delete takes no wildcards, and a pattern counts as a bad path.
  EXPECT_EQ(Dos().DeleteFile("*.TXT"), PathNotFound);
  EXPECT_EQ(Dos().DeleteFile("NODIR\\X"), PathNotFound);
}

TEST_F(DosFilesTest, AttributesFromAndToHostPermissions) {
  MakeFile("sub/plain.txt", "");
  MakeFile("ro.txt", "");
  MakeReadOnly("ro.txt");
  struct Case {
    const char* name;
    uint16_t error;
    uint8_t attributes;
  } cases[] = {
      {"SUB\\PLAIN.TXT", 0, 0},
      {"RO.TXT", 0, pc::Attribute::ReadOnly},
      {"SUB", 0, pc::Attribute::Directory},
      {"NUL", 0, 0},
      {"MISSING.TXT", FileNotFound, 0},
      {"NODIR\\X", PathNotFound, 0},
      {"*.TXT", PathNotFound, 0},
  };
  for (const Case& c : cases) {
    pc::Regs r = Int21Name(0x43, c.name);  // AL = 0: get
    EXPECT_EQ(r.Carry(), c.error != 0) << c.name;
    // AX holds the error when the carry is set; otherwise CX holds the attributes.
    EXPECT_EQ(r.Carry() ? r.ax : r.cx, c.error != 0 ? c.error : c.attributes) << c.name;
  }

  EXPECT_EQ(Dos().SetAttributes("SUB\\PLAIN.TXT", pc::Attribute::ReadOnly | pc::Attribute::Archive),
            0);
  EXPECT_EQ(Dos().OpenFile("SUB\\PLAIN.TXT", Mode::Write).error, AccessDenied);
  EXPECT_EQ(Dos().SetAttributes("SUB\\PLAIN.TXT", 0), 0);
  EXPECT_TRUE(Dos().OpenFile("SUB\\PLAIN.TXT", Mode::Write).Ok());
  // The directory and volume label bits describe what an entry is, so they cannot be set.
  EXPECT_EQ(Dos().SetAttributes("SUB\\PLAIN.TXT", pc::Attribute::Directory), AccessDenied);
  EXPECT_EQ(Dos().SetAttributes("SUB", pc::Attribute::VolumeLabel), AccessDenied);
  pc::Regs r;
  // Function 43h knows only 0, get, and 1, set.
  r.SetAl(2);
  r = Int21Name(0x43, "RO.TXT", r);
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.ax, InvalidFunction);
}

TEST_F(DosFilesTest, HandleServicesThroughTheInterrupt) {
  pc::Regs r;
  r.cx = 0;
  r = Int21Name(0x3C, "Round.Trp", r);
  ASSERT_FALSE(r.Carry());
  const uint16_t h = r.ax;
  PutBytes("hello, wall");
  r = {};
  r.bx = h;
  r.cx = 11;
  r.ds = kScratch;
  r.dx = kBuffer;
  r = Int21(0x40, r);
  EXPECT_FALSE(r.Carry());
  EXPECT_EQ(r.ax, 11);
  r = {};
  r.bx = h;
  EXPECT_FALSE(Int21(0x68, r).Carry());  // commit
  r.SetAl(pc::SeekFrom::End);
  // The offset is a signed 32-bit number split over CX and DX. The file has 11 bytes, so the new
  // position is 7, answered in DX:AX.
  r.cx = 0xFFFF;  // CX:DX = -4
  r.dx = 0xFFFC;
  r = Int21(0x42, r);
  EXPECT_FALSE(r.Carry());
  EXPECT_EQ(r.dx, 0);
  EXPECT_EQ(r.ax, 7);
  r = {};
  r.bx = h;
  r.cx = 100;
  r.ds = kScratch;
  r.dx = 0x0400;
  r = Int21(0x3F, r);
  EXPECT_FALSE(r.Carry());
  // 100 bytes were asked for, but only the 4 after position 7 exist.
  EXPECT_EQ(r.ax, 4);
  EXPECT_EQ(GetBytes(4, kScratch, 0x0400), "wall");
  r = {};
  r.bx = h;
  r.SetAl(0x00);
  r = Int21(0x44, r);
  EXPECT_FALSE(r.Carry());
  EXPECT_EQ(r.dx & pc::DeviceInfo::IsDevice, 0);
  // For a file the low bits hold the drive number counted from A: as 0.
  EXPECT_EQ(r.dx & pc::DeviceInfo::DriveMask, 3);  // D:
  r = {};
  r.bx = h;
  EXPECT_FALSE(Int21(0x3E, r).Carry());
  // A closed handle is invalid at once, so closing it again fails.
  EXPECT_TRUE(Int21(0x3E, r).Carry());
  EXPECT_EQ(Int21(0x3E, r).ax, InvalidHandle);

  r = {};
  r.SetAl(Mode::Read);
  r = Int21Name(0x3D, "round.trp", r);
  ASSERT_FALSE(r.Carry());
  r.bx = r.ax;
  Int21(0x3E, r);
  r = {};
  r.ds = kScratch;
  r.dx = PutName("ROUND.TRP");
  r.es = kScratch;
  // Both names must be in memory at the same time, so the new one goes to a second buffer, pointed
  // to by ES:DI.
  r.di = PutName("Moved.Trp", kSecondName);
  EXPECT_FALSE(Int21(0x56, r).Carry());
  EXPECT_EQ(HostText("Moved.Trp"), "hello, wall");
  EXPECT_FALSE(Int21Name(0x41, "MOVED.TRP").Carry());
  r = Int21Name(0x41, "MOVED.TRP");
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.ax, FileNotFound);
}

TEST_F(DosFilesTest, NameWithoutTerminatorWithinDosLimitIsRefused) {
  // No NUL within 200 bytes: the name has to be refused at DOS's length limit, as a bad path and
  // not as a missing file.
  for (uint16_t i = 0; i < 200; ++i) pc::Poke(kScratch, i, 'A');
  pc::Regs r;
  r.ds = kScratch;
  r.dx = 0;
  r = Int21(0x3D, r);
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.ax, PathNotFound);
}

}  // namespace
