/*
 * Runs small bodies through RunProgram and checks how the program ends after a plain return, a
 * Halt or a RunError: the order of the exit procedures, the code that comes back and the text
 * printed. The chain tests share ran, inB and the three saved heads as globals, so each round
 * calls StartSystem, sets inB and calls InstallChain before the run, then reads the order from
 * ran. The address tests tie an error's segment to the source file and its offset to the line of
 * the call.
 */
#include "rtl/system.h"

#include <cstdio>
#include <string>
#include <vector>

#include "rtl/files.h"
#include "rtl_fixture.h"

rtl::Site SiteInAnotherFile();

namespace {

using rtl::System;

class SystemTest : public RtlTest {};

// Must match the message's own format, four upper-case hex digits on each side: segment 1 and
// offset 120 give 0001:0078.
std::string Address(const rtl::ErrorAddress& a) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", a.segment, a.offset);
  return text;
}

// Three exit procedures installed in the order A, B, C, each as a unit of
// the real program installs its own: saving the head and putting it back
// first thing.
std::vector<char> ran;
std::function<void()> inB;  // what B does after putting the head back
rtl::ExitProcedure beforeA, beforeB, beforeC;

void ExitA() {
  System().exitProc = beforeA;
  ran.push_back('A');
}
void ExitB() {
  System().exitProc = beforeB;
  ran.push_back('B');
  // If inB ends the program, control does not come back here and no 'b' is recorded, so a
  // cut-short B shows as CBA instead of CBbA.
  if (inB) inB();
  ran.push_back('b');  // the rest of B
}
void ExitC() {
  System().exitProc = beforeC;
  ran.push_back('C');
}
// Each save takes the head before replacing it, so beforeB holds ExitA and beforeC holds ExitB,
// and the procedure installed last runs first.
void InstallChain() {
  ran.clear();
  beforeA = System().exitProc;
  System().exitProc = ExitA;
  beforeB = System().exitProc;
  System().exitProc = ExitB;
  beforeC = System().exitProc;
  System().exitProc = ExitC;
}

TEST_F(SystemTest, ChainRunsHeadFirstAfterEveryKindOfEnd) {
  const std::vector<std::function<void()>> bodies = {
      [] {},
      [] { rtl::Halt(4); },
      [] { rtl::RunError(201); },
  };
  for (size_t i = 0; i < bodies.size(); ++i) {
    rtl::StartSystem();
    inB = nullptr;
    InstallChain();
    rtl::RunProgram(bodies[i]);
    EXPECT_EQ(std::string(ran.begin(), ran.end()), "CBbA") << "body " << i;
    EXPECT_EQ(System().exitProc, nullptr);
  }
}

TEST_F(SystemTest, EndingInsideAnExitProcedureEndsOnlyThatProcedure) {
  struct Case {
    const char* name;
    std::function<void()> body;
    std::function<void()> inB;
    const char* order;
    int code;
    bool message;
  };
  const std::vector<Case> cases = {
      {"error in the procedure after a normal end", [] {}, [] { rtl::RunError(105); }, "CBA", 105,
       true},
      {"a later error replaces the first", [] { rtl::RunError(201); }, [] { rtl::RunError(162); },
       "CBA", 162, true},
      {"halt in the procedure clears the error", [] { rtl::RunError(201); }, [] { rtl::Halt(3); },
       "CBA", 3, false},
      {"the procedure turns the error into a plain end", [] { rtl::RunError(103); },
       [] {
         // The code and the address flag are cleared together, and the run then ends with 0 and no
         // message although the body failed with 103.
         System().exitCode = 0;
         System().errorAddrSet = false;
       },
       "CBbA", 0, false},
  };
  for (const Case& c : cases) {
    rtl::StartSystem();
    stdOut.clear();
    inB = c.inB;
    InstallChain();
    const int code = rtl::RunProgram(c.body);
    EXPECT_EQ(std::string(ran.begin(), ran.end()), c.order) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(dosExitCode, c.code) << c.name;
    EXPECT_EQ(stdOut.find("Runtime error") != std::string::npos, c.message) << c.name;
  }
  // inB is a global and would otherwise carry the last case beyond this test.
  inB = nullptr;
}

TEST_F(SystemTest, ErrorMessageNamesTheFailingCallSite) {
  uint32_t line = 0;
  const int code = rtl::RunProgram([&] {
    // The offset is checked against this number, so the RunError call has to stay on the very next
    // line.
    line = __LINE__ + 1;
    rtl::RunError(204);
  });
  EXPECT_EQ(code, 204);
  EXPECT_EQ(dosExitCode, 204);
  const rtl::ErrorAddress a = System().errorAddr;
  EXPECT_EQ(a.segment, rtl::AddressOf(rtl::Site::current()).segment);
  EXPECT_EQ(a.offset, line);
  EXPECT_EQ(stdOut, "Runtime error 204 at " + Address(a) + ".\r\n");
}

TEST_F(SystemTest, HaltEndsWithItsCodeAndNoMessage) {
  const int code = rtl::RunProgram([] {
    rtl::Halt(99);
    ADD_FAILURE() << "Halt returned";
  });
  EXPECT_EQ(code, 99);
  EXPECT_EQ(dosExitCode, 99);
  EXPECT_FALSE(System().errorAddrSet);
  EXPECT_EQ(stdOut, "");
}

TEST_F(SystemTest, WaitingOutputGoesOutBeforeTheMessage) {
  rtl::RunProgram([] {
    rtl::Write(rtl::Output(), "partial");
    rtl::RunError(200);
  });
  EXPECT_EQ(stdOut.rfind("partial", 0), 0u) << stdOut;
  // The two literals join into one, so the message must follow the waiting text directly, with no
  // line break between them.
  EXPECT_NE(stdOut.find("partial"
                        "Runtime error 200 at "),
            std::string::npos)
      << stdOut;
}

TEST_F(SystemTest, ErrorAddressesAreStableAndTellSitesApart) {
  // Keep these two statements on adjacent lines; the offset check below expects a difference of
  // exactly one.
  const auto here1 = rtl::Site::current();
  const auto here2 = rtl::Site::current();
  const rtl::ErrorAddress a1 = rtl::AddressOf(here1), a2 = rtl::AddressOf(here2);
  EXPECT_EQ(a1.segment, a2.segment) << "one file, one segment";
  EXPECT_EQ(a2.offset, a1.offset + 1) << "the offset is the line";
  const rtl::ErrorAddress again = rtl::AddressOf(here1);
  EXPECT_EQ(again.segment, a1.segment);
  EXPECT_EQ(again.offset, a1.offset);
  EXPECT_NE(rtl::AddressOf(SiteInAnotherFile()).segment, a1.segment);
}

}  // namespace
