// The machine's configuration from the environment: every DOORPC_* setting,
// what a bad value is taken as and how it is reported, and what a caller's
// line on standard input and output changes about the console and the
// messages.
#include "pc/config.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace {

using Environment = std::map<std::string, std::string>;
using Reports = std::vector<std::string>;

// config starts with the defaults of MachineConfig, so whatever the environment does not name can
// be checked for its default too.
struct Read {
  pc::MachineConfig config;
  Reports reports;
};
// Both the environment and the answer to "is this a terminal" are passed in, so the result does
// not depend on how the tests are run. With terminal false and no console setting, the console is
// headless.
Read ReadOf(const Environment& env, bool terminal = false) {
  Read r;
  r.reports = pc::ReadSettings(env, terminal, r.config);
  return r;
}

TEST(ConfigTest, GoodValuesAreTakenAsTheyStand) {
  // 0 and 65535 kilobytes and speed 86400 are the ends of their ranges; the next test steps just
  // past them. PATH shows that a name without the DOORPC_ prefix is passed over without a report.
  const Environment env = {
      {"DOORPC_CONSOLE", "none"},      {"DOORPC_KEYS", "y<Enter>"},
      {"DOORPC_SCREEN_DUMP", "s.txt"}, {"DOORPC_COM2", "tcp:127.0.0.1:23,pace"},
      {"DOORPC_FOSSIL", "on"},         {"DOORPC_EMS", "0"},
      {"DOORPC_XMS", "65535"},         {"DOORPC_DRIVE_D", "/tmp"},
      {"DOORPC_VIDEO", "mono"},        {"DOORPC_DOS", "3.30"},
      {"DOORPC_MODEL", "ps2"},         {"DOORPC_CLOCK", "start=9:05:00,speed=86400"},
      {"DOORPC_TRACE", "trace.txt"},   {"PATH", "/bin"},
  };
  const Read r = ReadOf(env, true);
  EXPECT_EQ(r.reports, Reports{});
  const pc::MachineConfig& c = r.config;
  EXPECT_EQ(c.console, pc::ConsoleKind::Headless);
  EXPECT_EQ(c.keyScript, "y<Enter>");
  EXPECT_EQ(c.screenDump, "s.txt");
  // The array counts from 0, so COM2 is com[1].
  EXPECT_EQ(c.com[1], "tcp:127.0.0.1:23,pace");
  EXPECT_TRUE(c.fossil);
  EXPECT_EQ(c.emsKb, 0u);
  EXPECT_EQ(c.xmsKb, 65535u);
  EXPECT_EQ(c.drives.at('D'), "/tmp");
  // Drive C is there without being set, and naming another drive does not remove it.
  EXPECT_EQ(c.drives.at('C'), "/");
  EXPECT_EQ(c.video, pc::VideoAdapter::Mono);
  EXPECT_EQ(c.dosMajor, 3);
  EXPECT_EQ(c.dosMinor, 30);
  EXPECT_EQ(c.model, pc::Model::Ps2);
  // An hour of one digit is accepted: 9:05:00 is 32700 seconds into the day.
  EXPECT_EQ(c.clock.startSecond, 9 * 3600 + 5 * 60);
  EXPECT_EQ(c.clock.speed, 86400u);
}

// A bad value never ends the program: it is reported with the name, the
// value and what was taken instead, and the setting is as if unset.
TEST(ConfigTest, ABadValueIsReportedWithWhatWasTakenInstead) {
  // A null report means that the wording is not compared, only that there is one report and that
  // it begins with the setting's name. One bad part spoils a whole value: "start=24:00:00,speed=2"
  // leaves the speed at 1 as well. Numbers are plain digits, so "+5" and "-0" are refused. A
  // refused serial line claims nothing: after "stdio,pase" messages still go to descriptor 1.
  const struct {
    const char* name;
    const char* value;
    const char* report;
    bool (*taken)(const pc::MachineConfig&);
  } cases[] = {
      {"DOORPC_CLOCK", "speed=-1",
       "DOORPC_CLOCK=speed=-1: expected host or start=HH:MM:SS,speed=N with N from 1 to 86400; "
       "taking host",
       [](const pc::MachineConfig& c) { return c.clock.speed == 1 && !c.clock.startSecond; }},
      {"DOORPC_CLOCK", "speed=0", nullptr,
       [](const pc::MachineConfig& c) { return c.clock.speed == 1; }},
      {"DOORPC_CLOCK", "speed=86401", nullptr,
       [](const pc::MachineConfig& c) { return c.clock.speed == 1; }},
      {"DOORPC_CLOCK", "speed=+5", nullptr,
       [](const pc::MachineConfig& c) { return c.clock.speed == 1; }},
      {"DOORPC_CLOCK", "start=24:00:00,speed=2", nullptr,
       [](const pc::MachineConfig& c) { return c.clock.speed == 1 && !c.clock.startSecond; }},
      {"DOORPC_CLOCK", "start=12:00", nullptr,
       [](const pc::MachineConfig& c) { return !c.clock.startSecond; }},
      {"DOORPC_CLOCK", "start=12:00:00,", nullptr,
       [](const pc::MachineConfig& c) { return !c.clock.startSecond; }},
      {"DOORPC_CONSOLE", "vt100",
       "DOORPC_CONSOLE=vt100: expected tty, none or socket:PATH[,group=NAME]; taking none",
       [](const pc::MachineConfig& c) { return c.console == pc::ConsoleKind::Headless; }},
      {"DOORPC_CONSOLE", "socket:", nullptr,
       [](const pc::MachineConfig& c) { return c.console == pc::ConsoleKind::Headless; }},
      {"DOORPC_CONSOLE", "socket:/run/n1,group=", nullptr,
       [](const pc::MachineConfig& c) { return c.console == pc::ConsoleKind::Headless; }},
      {"DOORPC_FOSSIL", "yes", "DOORPC_FOSSIL=yes: expected on or off; taking off",
       [](const pc::MachineConfig& c) { return !c.fossil; }},
      {"DOORPC_EMS", "-1", "DOORPC_EMS=-1: expected kilobytes from 0 to 65535; taking 1024",
       [](const pc::MachineConfig& c) { return c.emsKb == 1024; }},
      {"DOORPC_XMS", "65536", "DOORPC_XMS=65536: expected kilobytes from 0 to 65535; taking 4096",
       [](const pc::MachineConfig& c) { return c.xmsKb == 4096; }},
      {"DOORPC_XMS", "4k", nullptr, [](const pc::MachineConfig& c) { return c.xmsKb == 4096; }},
      {"DOORPC_VIDEO", "vga2", "DOORPC_VIDEO=vga2: expected vga, ega, cga or mono; taking vga",
       [](const pc::MachineConfig& c) { return c.video == pc::VideoAdapter::Vga; }},
      {"DOORPC_DOS", "6", "DOORPC_DOS=6: expected a version such as 6.22; taking 6.22",
       [](const pc::MachineConfig& c) { return c.dosMajor == 6 && c.dosMinor == 22; }},
      {"DOORPC_DOS", "1.0", nullptr, [](const pc::MachineConfig& c) { return c.dosMajor == 6; }},
      {"DOORPC_DOS", "6.-1", nullptr, [](const pc::MachineConfig& c) { return c.dosMinor == 22; }},
      {"DOORPC_MODEL", "xt", "DOORPC_MODEL=xt: expected at or ps2; taking at",
       [](const pc::MachineConfig& c) { return c.model == pc::Model::At; }},
      {"DOORPC_DRIVE_C", "/no/such/dir", "DOORPC_DRIVE_C=/no/such/dir: not a directory; taking /",
       [](const pc::MachineConfig& c) { return c.drives.at('C') == "/"; }},
      {"DOORPC_DRIVE_E", "/no/such/dir",
       "DOORPC_DRIVE_E=/no/such/dir: not a directory; taking no drive E:",
       [](const pc::MachineConfig& c) { return c.drives.count('E') == 0; }},
      {"DOORPC_COM1", "tcp:127.0.0.1",
       "DOORPC_COM1=tcp:127.0.0.1: tcp expects HOST:PORT; taking idle",
       [](const pc::MachineConfig& c) { return c.com[0].empty() && !c.hangUpSignals; }},
      {"DOORPC_COM1", "fd:-0", "DOORPC_COM1=fd:-0: fd expects a descriptor number; taking idle",
       [](const pc::MachineConfig& c) { return c.com[0].empty(); }},
      {"DOORPC_COM2", "tcp:127.0.0.1:+23", nullptr,
       [](const pc::MachineConfig& c) { return c.com[1].empty(); }},
      {"DOORPC_COM5", "stdio,pase",
       "DOORPC_COM5=stdio,pase: unknown option pase (telnet, raw, utf8, pace, "
       "uart=8250b|16450|16550|16550a); taking none",
       [](const pc::MachineConfig& c) { return c.com[4].empty() && c.messageFd == 1; }},
      {"DOORPC_COM9", "idle", "DOORPC_COM9: no such setting; ignored",
       [](const pc::MachineConfig&) { return true; }},
      {"DOORPC_CONSLE", "none", "DOORPC_CONSLE: no such setting; ignored",
       [](const pc::MachineConfig& c) { return c.console == pc::ConsoleKind::Headless; }},
      {"DOORPC_DRIVE_c", "/tmp", "DOORPC_DRIVE_c: no such setting; ignored",
       [](const pc::MachineConfig& c) {
         // Names are case-sensitive: DRIVE_c is an unknown setting and must neither change drive C
         // nor add a second one.
         return c.drives.count('C') == 1 && c.drives.at('C') == "/";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    const Read r = ReadOf({{c.name, c.value}});
    // Fatal on a mismatch, because the checks below index the first report. A second report for
    // the same value would be wrong too.
    ASSERT_EQ(r.reports.size(), 1u);
    if (c.report) {
      EXPECT_EQ(r.reports[0], c.report);
    }
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(r.reports[0].rfind(c.name, 0), 0u) << r.reports[0];
    EXPECT_TRUE(c.taken(r.config));
  }
}

TEST(ConfigTest, ACallerOnStandardInputAndOutputOwnsThem) {
  // A caller on descriptor 0 or 1 rules out the terminal console and moves messages to descriptor
  // 2, out of the caller's line. A TCP caller leaves the standard streams free, so messages stay
  // on 1, yet hang-up signals are on as for the other callers. With "idle" or "none" there is no
  // caller, and the signals stay off.
  const struct {
    const char* com1;
    const char* console;  // DOORPC_CONSOLE, or none
    bool terminal;        // standard input and output are a terminal
    pc::ConsoleKind kind;
    int messageFd;
    bool hangUpSignals;
    // Null where nothing may be reported: the console gives way silently when it was not set, and
    // with a report only when tty was asked for by name.
    const char* report;
  } cases[] = {
      {"stdio", nullptr, true, pc::ConsoleKind::Headless, 2, true, nullptr},
      {"stdio,telnet", "none", false, pc::ConsoleKind::Headless, 2, true, nullptr},
      {"stdio", "tty", true, pc::ConsoleKind::Headless, 2, true,
       "DOORPC_CONSOLE=tty: standard input or output is the caller's line; taking none"},
      {"fd:0,telnet", nullptr, true, pc::ConsoleKind::Headless, 2, true, nullptr},
      {"fd:1", "tty", true, pc::ConsoleKind::Headless, 2, true,
       "DOORPC_CONSOLE=tty: standard input or output is the caller's line; taking none"},
      {"tcp-listen:127.0.0.1:0", nullptr, false, pc::ConsoleKind::Headless, 1, true, nullptr},
      {"idle", "tty", false, pc::ConsoleKind::Terminal, 1, false, nullptr},
      {"none", nullptr, true, pc::ConsoleKind::Terminal, 1, false, nullptr},
  };
  for (const auto& c : cases) {
    // The null pointer has to be replaced here, since appending one to a std::string is undefined.
    SCOPED_TRACE(std::string(c.com1) + " console " + (c.console ? c.console : "unset"));
    Environment env = {{"DOORPC_COM1", c.com1}};
    // Null leaves the variable out altogether, which is not the same as "none": an unset console
    // depends on the terminal, as the first and last rows show.
    if (c.console) env["DOORPC_CONSOLE"] = c.console;
    const Read r = ReadOf(env, c.terminal);
    // Whole lists are compared, so an unexpected extra report fails as surely as a missing one.
    EXPECT_EQ(r.reports, c.report ? Reports{c.report} : Reports{});
    EXPECT_EQ(r.config.console, c.kind);
    EXPECT_EQ(r.config.messageFd, c.messageFd);
    EXPECT_EQ(r.config.hangUpSignals, c.hangUpSignals);
  }
}

// A console socket is the sysop's alone, so a caller on the standard streams
// leaves it be; a path may hold commas, a last part names the group.
TEST(ConfigTest, AConsoleSocketTakesItsPathAndGroup) {
  // An empty group means that the setting named none. The path is kept as written, so a relative
  // one such as CONSOLE stays relative.
  const struct {
    const char* com1;
    const char* console;
    const char* path;
    const char* group;
  } cases[] = {
      {"stdio,telnet", "socket:/run/door/CONSOLE1", "/run/door/CONSOLE1", ""},
      {"fd:3", "socket:/run/door/a,b,group=sysops", "/run/door/a,b", "sysops"},
      {"idle", "socket:CONSOLE,group=wheel", "CONSOLE", "wheel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.console);
    // The terminal is there in each row, yet the socket is what counts; and where "tty" would be
    // refused beside "stdio", a socket draws no report.
    const Read r = ReadOf({{"DOORPC_COM1", c.com1}, {"DOORPC_CONSOLE", c.console}}, true);
    EXPECT_EQ(r.reports, Reports{});
    EXPECT_EQ(r.config.console, pc::ConsoleKind::Socket);
    EXPECT_EQ(r.config.consoleSocket, c.path);
    EXPECT_EQ(r.config.consoleGroup, c.group);
  }
}

TEST(ConfigTest, AHandedDescriptorOnTheFileOfStandardInputIsTheCallers) {
  // The copy has a number of its own but refers to the same open file, so comparing the number
  // with 0 and 1 would not recognise it.
  const int copy = ::dup(0);
  if (copy < 0) GTEST_SKIP() << "no standard input";
  // The copy must still be open here, because the file behind the descriptor is what gets
  // examined. With terminal true and no console setting, a caller that went unnoticed would leave
  // a terminal console and messages on descriptor 1.
  const Read r = ReadOf({{"DOORPC_COM1", "fd:" + std::to_string(copy)}}, true);
  ::close(copy);
  EXPECT_EQ(r.config.console, pc::ConsoleKind::Headless);
  EXPECT_EQ(r.config.messageFd, 2);
}

TEST(ConfigTest, TheHostsEnvironmentIsReadAndItsBadValuesReported) {
  setenv("DOORPC_CLOCK", "speed=-1", 1);
  // Capturing has to begin before FromHost, which writes its reports to standard error while it
  // reads the settings.
  testing::internal::CaptureStderr();
  const pc::MachineConfig config = pc::MachineConfig::FromHost(0, nullptr);
  const std::string reported = testing::internal::GetCapturedStderr();
  // Cleared before the checks, so that the bad value does not reach later tests whatever their
  // outcome.
  unsetenv("DOORPC_CLOCK");
  EXPECT_EQ(config.clock.speed, 1u);
  // The refused text is kept as it was in the copy of the environment; only the setting made from
  // it falls back to its default.
  EXPECT_EQ(config.environment.at("DOORPC_CLOCK"), "speed=-1");
  // Searched for rather than compared in full, since other settings in the host's environment may
  // add reports of their own.
  EXPECT_NE(reported.find("DOORPC_CLOCK=speed=-1: "), std::string::npos) << reported;
}

// The machine's COMMAND.COM where a build folder and an installed layout
// keep it: beside the program, else in the prefix's share/scrawler.
TEST(ConfigTest, TheInterpreterIsBesideTheProgramElseInTheInstalledLayout) {
  // mkdtemp writes the name it chose over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/config_test.XXXXXX";
  const std::string prefix = ::mkdtemp(tmpl);
  // One byte of content is enough, as the lookup does not ask for a real program.
  const auto make = [](const std::string& path) { std::ofstream(path) << "x"; };
  std::filesystem::create_directories(prefix + "/bin");
  std::filesystem::create_directories(prefix + "/share/scrawler");
  // With neither file there the answer is an empty string. The program bin/scrawler is never
  // created, so its path alone decides where to look.
  EXPECT_EQ(pc::InterpreterOf(prefix + "/bin/scrawler"), "");
  make(prefix + "/share/scrawler/COMMAND.COM");
  EXPECT_EQ(pc::InterpreterOf(prefix + "/bin/scrawler"), prefix + "/share/scrawler/COMMAND.COM");
  // Added while the shared copy still exists, so the next check shows which of the two wins and
  // not merely that either can be found.
  make(prefix + "/bin/COMMAND.COM");
  EXPECT_EQ(pc::InterpreterOf(prefix + "/bin/scrawler"), prefix + "/bin/COMMAND.COM");
  // Reached even after a failed check, because the EXPECT macros let the test run on; an ASSERT
  // above would leave the directory behind.
  std::filesystem::remove_all(prefix);
}

}  // namespace
