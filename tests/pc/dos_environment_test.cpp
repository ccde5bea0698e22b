/*
 * Gives EnvironmentForDos a host environment far too large for DOS and checks which entries
 * survive, in what form and in what order.
 */
#include "pc/dos_environment.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/dos_paths.h"

namespace {

pc::DosPaths Paths() {
  return pc::DosPaths({{'C', "/"}}, "/");
}

TEST(DosEnvironmentTest, AHostEnvironmentOfTensOfKilobytesLeavesWhatDosCouldHold) {
  std::map<std::string, std::string> host;
  // About 29,000 bytes in all: up to 11 for a name, 60 for its value, and 2 more.
  for (int i = 0; i < 400; ++i) host["BBS_VAR_" + std::to_string(i)] = std::string(60, 'v');
  host["LS_COLORS"] = std::string(1500, 'c');
  host["PATH"] = "/usr/bin:/bin";
  host["PCEXPRESS"] = "C:\\PCE";
  host["TMP"] = "/tmp";
  host["PROMPT"] = "$p$g";
  host["lang"] = "C.UTF-8";
  host["CAFE"] = "caf\xC3\xA9";
  host["EMPTY"] = "";
  const pc::EnvironmentList env = EnvironmentForDos(host, Paths(), "C:\\DOOR\\COMMAND.COM");
  size_t bytes = 0;
  for (const auto& [name, value] : env) {
    // The 2 are the equals sign and the closing NUL of an entry.
    bytes += name.size() + value.size() + 2;
    EXPECT_LE(name.size() + 1 + value.size(), pc::kMaxEnvironmentEntry) << name;
    EXPECT_NE(name, "LS_COLORS");
    EXPECT_NE(name, "CAFE");
    EXPECT_NE(name, "EMPTY");
  }
  EXPECT_LE(bytes, pc::kDosEnvironmentBytes);
  // A filler entry takes at most 73 bytes, so a gap of 80 would have held one more.
  EXPECT_GT(bytes, pc::kDosEnvironmentBytes - 80);  // filled, not emptied
  // Guards the five-entry copy and env[5] below.
  ASSERT_GE(env.size(), 6u);
  const pc::EnvironmentList first(env.begin(), env.begin() + 5);
  // Drive C: is the host root, so /usr/bin becomes C:\USR\BIN, and the colons of PATH become
  // semicolons.
  const pc::EnvironmentList expected = {{"COMSPEC", "C:\\DOOR\\COMMAND.COM"},
                                        {"PATH", "C:\\USR\\BIN;C:\\BIN"},
                                        {"PROMPT", "$p$g"},
                                        {"PCEXPRESS", "C:\\PCE"},
                                        {"TMP", "C:\\TMP"}};
  EXPECT_EQ(first, expected);
  EXPECT_EQ(env[5].first, "BBS_VAR_0");  // then the rest by name
}

}  // namespace
