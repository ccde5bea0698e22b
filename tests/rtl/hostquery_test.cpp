/*
 * Checks how code-page-437 text is turned into the host's character set for messages and for log
 * fields, with UTF-8 on and off.
 */
#include "rtl/hostquery.h"

#include <string>

#include "rtl_fixture.h"

namespace {

class HostQueryTest : public RtlTest {};

TEST_F(HostQueryTest, TextIsInTheHostsCharacterSet) {
  // An accented letter, a shade block and a control character, which the two functions treat
  // differently.
  const rtl::PString text("caf\x82 \xB0|\x01");
  for (const bool utf8 : {false, true}) {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.utf8Messages = utf8;
    Boot(config);
    rtl::StartSystem();
    EXPECT_EQ(rtl::HostText(text), utf8 ? "caf\u00E9 \u2591|\x01" : text.Str());
    // A log's field: the same, its controls shown (pc/host/hostoutput.h).
    EXPECT_EQ(rtl::LogText(text), utf8 ? "caf\u00E9 \u2591|\\x01" : "caf\\x82 \xB0|\\x01");
  }
}

}  // namespace
