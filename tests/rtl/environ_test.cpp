/*
 * Tests GetEnv on DOS environment blocks, where each entry is a name, an equals sign, a value and
 * a zero byte, and one more zero ends the block. The first test lets the machine build the block
 * from its configuration. The others write their own at segment 9000h and store that segment at
 * offset 2Ch of the PSP, where the lookup must find it.
 */
#include "rtl/environ.h"

#include <string>

#include "rtl_fixture.h"

namespace {

class EnvironTest : public RtlTest {
 protected:
  void BootWith(const std::map<std::string, std::string>& environment) {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.environment = environment;
    Boot(config);
    rtl::StartSystem();
  }
};

TEST_F(EnvironTest, FindsTheVariableNamedExactly) {
  // The similar names catch a match by prefix, by suffix or without regard to case. EQ shows that
  // the name ends at the first equals sign.
  BootWith({{"PCE", "short"},
            {"PCEXPRESS", "C:\\PCE"},
            {"PCEXPRESS2", "other"},
            {"XPCEXPRESS", "prefixed"},
            {"EMPTY", ""},
            {"EQ", "a=b"},
            {"pcexpress", "lower"}});
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"PCEXPRESS", "C:\\PCE"},
      {"PCE", "short"},
      {"PCEXPRESS2", "other"},
      {"pcexpress", "lower"},
      {"EQ", "a=b"},
      {"EMPTY", ""},
      {"PCEX", ""},
      {"MISSING", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rtl::GetEnv(c.name).Str(), c.value) << c.name;
  }
}

TEST_F(EnvironTest, LongValueIsCutAt255) {
  // A program may set a longer entry than DOS's own SET could make.
  BootWith({});
  const uint16_t env = 0x9000;
  const std::string block = "LONG=" + std::string(300, 'x') + '\0' + "NEXT=n" + '\0' + '\0';
  for (size_t i = 0; i < block.size(); ++i) {
    pc::Poke(env, static_cast<uint16_t>(i), static_cast<uint8_t>(block[i]));
  }
  pc::PokeW(rtl::System().prefixSeg, 0x2C, env);
  EXPECT_EQ(rtl::GetEnv("LONG").Str(), std::string(255, 'x'));
  // Found only if the scan passes all 300 characters of LONG, not just the 255 returned.
  EXPECT_EQ(rtl::GetEnv("NEXT").Str(), "n");
}

TEST_F(EnvironTest, ReadsTheBlockThePspNames) {
  BootWith({{"PCEXPRESS", "C:\\PCE"}});
  // A program may move its environment; the PSP's word is what counts.
  const uint16_t moved = 0x9000;
  const std::string block = std::string("PCEXPRESS=D:\\MOVED") + '\0' + '\0';
  for (size_t i = 0; i < block.size(); ++i) {
    pc::Poke(moved, static_cast<uint16_t>(i), static_cast<uint8_t>(block[i]));
  }
  pc::PokeW(rtl::System().prefixSeg, 0x2C, moved);
  EXPECT_EQ(rtl::GetEnv("PCEXPRESS").Str(), "D:\\MOVED");
}

}  // namespace
