#include "shell/envtable.h"

#include "rtl/dataseg.h"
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
  EXPECT_EQ(GetEnvValue("PAT"), "");
}

TEST_F(EnvTableTest, TheFirstPutCopiesTheDosEnvironmentInItsOrder) {
  Reboot({{"A", "1"}, {"B", "2"}});
  PutEnv("C=3");
  EXPECT_TRUE(EnvTable().exists);
  EXPECT_EQ(EnvTableBlock(), std::string("A=1\0B=2\0C=3\0\0", 13));
}

TEST_F(EnvTableTest, NamesAreUpperCasedValuesKeptAndAnEmptyValueRemoves) {
  Reboot({{"PATH", "C:\\OLD"}, {"TEMP", "C:\\TMP"}});
  PutEnv("path=C:\\Dos");
  EXPECT_EQ(GetEnvValue("Path"), "C:\\Dos");
  EXPECT_EQ(EnvTableBlock(), std::string("PATH=C:\\Dos\0TEMP=C:\\TMP\0\0", 25));
  PutEnv("PATH=");
  EXPECT_EQ(GetEnvValue("PATH"), "");
  EXPECT_EQ(EnvTableBlock(), std::string("TEMP=C:\\TMP\0\0", 13));
  PutEnv("PATH=C:\\NEW");  // a removed variable comes back as a new one
  EXPECT_EQ(EnvTableBlock(), std::string("TEMP=C:\\TMP\0PATH=C:\\NEW\0\0", 25));
}

TEST_F(EnvTableTest, AnAssignmentWithoutEqualsOrWithNothingToRemoveDoesNothing) {
  Reboot({{"A", "1"}});
  PutEnv("NOEQUALS");
  PutEnv("MISSING=");
  EXPECT_EQ(EnvTableBlock(), std::string("A=1\0\0", 5));
  EXPECT_EQ(GetEnvValue("NOEQUALS"), "");
}

TEST_F(EnvTableTest, EntriesLiveOnTheHeapAtTheirExactLength) {
  Reboot({});
  const uint32_t before = rtl::MemAvail();
  PutEnv("PROMPT=$p$g");  // 11 characters and the length byte, and one list word
  EXPECT_EQ(before - rtl::MemAvail(), 16u + 8u);
  ASSERT_EQ(EnvTable().count, 1);
  const uint16_t entry = reinterpret_cast<uint16_t*>(rtl::DataAt(EnvTable().list))[0];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rtl::DataAt(entry)), 12), "\x0bPROMPT=$p$g");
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
  EXPECT_EQ(GetEnvValue("VAR1000"), std::string(80, 'x'));
  EXPECT_EQ(GetEnvValue("VAR1399"), "");
  EXPECT_GE(rtl::MaxAvail(), EnvTableBlock().size() + 16);
  EXPECT_GT(rtl::MemAvail(), free / 2 - 64);
}

}  // namespace
