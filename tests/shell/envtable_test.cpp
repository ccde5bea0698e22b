/*
 * Checks the shell's own copy of the environment, which comes into being at the first PutEnv.
 * Until then GetEnvValue reads the DOS environment; afterwards lookups and changes work on the
 * table, a list of heap strings. EnvTableBlock joins them into the form DOS expects, each entry
 * ended by a zero and one more zero at the end.
 */
#include "shell/envtable.h"

#include "rtl/dataseg.h"
#include "rtl/environ.h"
#include "shell_fixture.h"

namespace {

using shell::EnvTable;
using shell::EnvTableBlock;
using shell::GetEnvValue;
using shell::PutEnv;

class EnvTableTest : public ShellTest {};

TEST_F(EnvTableTest, BeforeTheFirstPutTheDosEnvironmentIsReadWithoutRegardToCase) {
  Reboot({{"COMSPEC", "C:\\COMMAND.COM"}, {"Path", "C:\\DOS"}});
  EXPECT_FALSE(EnvTable().exists);
  EXPECT_EQ(GetEnvValue("comspec"), "C:\\COMMAND.COM");
  EXPECT_EQ(GetEnvValue("PATH"), "C:\\DOS");
  // The start of a name must not match the whole of it.
  EXPECT_EQ(GetEnvValue("PAT"), "");
}

TEST_F(EnvTableTest, TheFirstPutCopiesTheDosEnvironmentInItsOrder) {
  Reboot({{"A", "1"}, {"PATH", "C:\\DOS"}, {"B", "2"}});
  std::string expected;
  for (const std::string& entry : rtl::EnvStrings()) expected += entry + '\0';
  PutEnv("C=3");
  EXPECT_TRUE(EnvTable().exists);
  // The length is given because the text contains zeros, where a plain literal would be cut off:
  // three characters and two zeros make 5.
  EXPECT_EQ(EnvTableBlock(), expected + std::string("C=3\0\0", 5));
}

TEST_F(EnvTableTest, NamesAreUpperCasedValuesKeptAndAnEmptyValueRemoves) {
  Reboot({{"COMSPEC", "C:\\CMD.COM"}, {"PATH", "C:\\OLD"}, {"TEMP", "C:\\TMP"}});
  const std::string comspec("COMSPEC=C:\\CMD.COM\0", 19);
  PutEnv("path=C:\\Dos");
  EXPECT_EQ(GetEnvValue("Path"), "C:\\Dos");
  // The replaced PATH keeps its place before TEMP. Only the name is put in upper case, not the
  // value.
  EXPECT_EQ(EnvTableBlock(), comspec + std::string("PATH=C:\\Dos\0TEMP=C:\\TMP\0\0", 25));
  PutEnv("PATH=");
  EXPECT_EQ(GetEnvValue("PATH"), "");
  EXPECT_EQ(EnvTableBlock(), comspec + std::string("TEMP=C:\\TMP\0\0", 13));
  PutEnv("PATH=C:\\NEW");  // a removed variable comes back as a new one
  EXPECT_EQ(EnvTableBlock(), comspec + std::string("TEMP=C:\\TMP\0PATH=C:\\NEW\0\0", 25));
}

TEST_F(EnvTableTest, AnAssignmentWithoutEqualsOrWithNothingToRemoveDoesNothing) {
  Reboot({{"COMSPEC", "C:\\CMD.COM"}});
  PutEnv("NOEQUALS");
  PutEnv("MISSING=");
  EXPECT_EQ(EnvTableBlock(), std::string("COMSPEC=C:\\CMD.COM\0\0", 20));
  EXPECT_EQ(GetEnvValue("NOEQUALS"), "");
}

TEST_F(EnvTableTest, EntriesLiveOnTheHeapAtTheirExactLength) {
  PutEnv("PROMPT=$p$g");
  const uint16_t count = EnvTable().count;
  const uint16_t entry = reinterpret_cast<uint16_t*>(rtl::DataAt(EnvTable().list))[count - 1];
  // Entries are length-prefixed: 0x0b is 11 characters, 12 bytes with the prefix.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rtl::DataAt(entry)), 12), "\x0bPROMPT=$p$g");
  // 12 bytes took a granule of 16; 28 bytes take 32.
  const uint32_t before = rtl::MemAvail();
  // The old block of 16 is given back when the new one of 32 is taken, so the heap shrinks by 16
  // and no entry is added.
  PutEnv("PROMPT=$p$g and seventeen more");
  EXPECT_EQ(before - rtl::MemAvail(), 16u);
  EXPECT_EQ(EnvTable().count, count);
}

// A board daemon's environment of tens of kilobytes: the table keeps what
// fits in half of the heap, the variable put is stored, and a block built
// from the table still finds room.
TEST_F(EnvTableTest, AHugeHostEnvironmentLeavesTheHeapRoomAndTheAssignmentIsKept) {
  std::map<std::string, std::string> env;
  for (int i = 0; i < 400; ++i) env["VAR" + std::to_string(1000 + i)] = std::string(80, 'x');
  Reboot(env);
  const uint32_t free = rtl::MemAvail();
  PutEnv("PROMPT=Type \"EXIT\" to return$_$p$g");
  EXPECT_EQ(GetEnvValue("PROMPT"), "Type \"EXIT\" to return$_$p$g");
  // An early variable was copied, while the last one no longer fitted.
  EXPECT_EQ(GetEnvValue("VAR1000"), std::string(80, 'x'));
  EXPECT_EQ(GetEnvValue("VAR1399"), "");
  EXPECT_GE(rtl::MaxAvail(), EnvTableBlock().size() + 16);
  EXPECT_GT(rtl::MemAvail(), free / 2 - 64);
}

}  // namespace
