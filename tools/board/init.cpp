// board init: a board directory with everything the door reads.
#include <filesystem>
#include <iostream>

#include "boardfiles.h"
#include "commands.h"
#include "door/hostrecords.h"

namespace board {

namespace {
namespace fs = std::filesystem;
using door::BoardConfig;
using door::BoardStats;
using door::ConferenceRecord;

// A std::string rather than a literal, so that + can join it to the literals that follow it.
const std::string kEsc = "\x1b";

// The board's own prompt and chat colours, unlike the door's defaults.
const char* const kPromptColors[] = {"[0;36m", "[0;1;36m", "[0;1;33m",
                                     "[0;35m", "[0;1;32m", "[0;1;35m"};
// The position is the number of the type: "386/486" is stored under ComputerTypeName(2). Moving an
// entry changes what number it answers to.
const char* const kComputerTypes[] = {"IBM PC/XT", "IBM PC/AT", "386/486",   "PS/2",
                                      "Amiga",     "Atari ST",  "Macintosh", "Other"};

struct Conference {
  const char* name;
  const char* dir;  // under MSGS\ of the board directory; none: no message base
};
// The order here is the order of the records in CONFER.CFG: "Files" is the third, at byte 2 *
// kSize.
const Conference kConferences[] = {
    {"Main Board", "MAIN"}, {"Sysop Corner", "SYSOP"}, {"Files", nullptr}, {"Fidonet", "FIDO"}};

struct Screen {
  const char* name;
  const char* title;
  const char* text;
  const char* color;  // the .ANS colour
};
// Each entry becomes two files, one .ANS and one .ASC. CHATSTART is the longest name, and Init()
// measures the DOS path limit with it; a longer name added here must be used in that check too.
const Screen kScreens[] = {
    {"TIMEOUT", "Inactivity timeout", "You were idle too long; the door hangs up.", "[1;31m"},
    {"CHATSTART", "Chat with the sysop", "The sysop is here to chat with you.", "[1;32m"},
    {"CHATEND", "Chat ended", "Back to the door.", "[1;32m"},
    {"LOCKOUT", "Locked out", "The sysop has locked you out of this board.", "[1;31m"},
};

// Copies the record's memory image. The length is passed explicitly because the bytes may hold
// zeros, which would otherwise end the string early.
std::string Bytes(const auto& record) {
  return std::string(reinterpret_cast<const char*>(record.Bytes()), record.kSize);
}

// Sets a colour before each part and resets the attributes at the end, so the screen's colours
// don't run into what the door prints next.
std::string AnsScreen(const Screen& s) {
  const std::string line(40, '\xC4');  // box-drawing horizontal line
  return kEsc + "[0;1;34m" + line + "\r\n" + kEsc + s.color + "  " + s.title + "\r\n" + kEsc +
         "[0;37m  " + s.text + "\r\n" + kEsc + "[0;1;34m" + line + kEsc + "[0m\r\n";
}

// The same title and text without escape sequences, with '-' in place of the box-drawing byte.
std::string AscScreen(const Screen& s) {
  return std::string(40, '-') + "\r\n  " + s.title + "\r\n  " + s.text + "\r\n" +
         std::string(40, '-') + "\r\n";
}
}  // namespace

// All checks that end in kUsageFault come before the first directory is made, so bad arguments
// leave the disk as it was. A file fault later on leaves the files written up to then in place.
int Init(const std::vector<std::string>& args) {
  std::string error;
  const auto line = ParseArguments(args,
                                   {{"--name", true},
                                    {"--sysop", true},
                                    {"--location", true},
                                    {"--irq", true},
                                    {"--base", true},
                                    {"--dos-dir", true},
                                    {"--total-calls", true},
                                    {"--today-calls", true}},
                                   error);
  if (!line) return Fail(kUsageFault, "init: " + error);

  BoardConfig config;
  config.Set(BoardConfig::BoardName, "The Scrawl Board");
  config.Set(BoardConfig::SysopName, "Sysop");
  config.Set(BoardConfig::BoardLocation, "Somewhere");
  // PromptColor() counts from 1, the array from 0. The longest colour is ESC plus 8 characters, 9
  // in all, within the 10 that the field table allows.
  for (uint8_t i = 1; i <= 6; ++i)
    config.Set(BoardConfig::PromptColor(i), rtl::PString(kEsc + kPromptColors[i - 1]));
  for (size_t i = 0; i < std::size(kComputerTypes); ++i) {
    config.Set(BoardConfig::ComputerTypeName(i), kComputerTypes[i]);
  }
  // Runs after the defaults are set, so an option replaces its default and an absent one leaves it
  // standing.
  for (const FieldSpec& spec : BoardConfigFields()) {
    if (!spec.option) continue;
    if (auto value = line->Value(spec.option)) {
      if (!SetFromOption(config, spec, *value, error)) return Fail(kUsageFault, "init: " + error);
    }
  }
  BoardStats stats;
  // These counters have no table in fields.cpp, so each gets a spec made on the spot, with the
  // full range of its type and the option doubling as the name. The value is the default, stored
  // before the option is looked at.
  const struct {
    const char* option;
    Field field;
    int64_t value;
  } counters[] = {{"--total-calls", BoardStats::TotalCalls, 1234},
                  {"--today-calls", BoardStats::TodayCalls, 7}};
  for (const auto& c : counters) {
    const FieldSpec spec{c.option, c.option, c.field, TypeMin(c.field), TypeMax(c.field)};
    SetNumber(stats, c.field, c.value);
    if (auto value = line->Value(c.option)) {
      if (!SetFromOption(stats, spec, *value, error)) return Fail(kUsageFault, "init: " + error);
    }
  }

  std::optional<std::string> dosDir = line->Value("--dos-dir");
  if (dosDir) {
    // The names below are appended straight to dosDir, so it must end in a backslash: C:\BOARD
    // becomes C:\BOARD\. The test for empty comes first because back() needs at least one
    // character.
    if (dosDir->empty() || dosDir->back() != '\\') *dosDir += '\\';
  } else {
    dosDir = DosDirOf(line->dir, error);
    if (!dosDir) return Fail(kUsageFault, "init: " + error);
  }
  const std::string displayDir = *dosDir + "DISPLAY\\";
  // "DISPLAY\" adds 8 characters and "CHATSTART.ANS" 13. With the limit of 79, dosDir may have 58
  // including its backslash: 58 + 8 + 13 = 79 still passes, 59 does not.
  const std::string longest = displayDir + "CHATSTART.ANS";
  if (longest.size() > kDosNameMax) {
    return Fail(kUsageFault, "init: the board directory's DOS name " + *dosDir +
                                 " is too long: " + longest + " has more than 79 characters");
  }
  // Must come before the configuration is written below, as the files are copies of config at that
  // moment.
  config.Set(BoardConfig::DisplayDir, rtl::PString(displayDir));

  std::error_code ec;
  // Makes the board directory as well, being the parent of DISPLAY. Directories that exist already
  // are no error.
  fs::create_directories(fs::path(line->dir) / "DISPLAY", ec);
  if (ec) return Fail(kFileFault, "init: cannot make " + line->dir + ": " + ec.message());
  const auto path = [&](const std::string& name) { return (fs::path(line->dir) / name).string(); };
  // Every node gets the same configuration under its own file name.
  for (int node = 0; node < kNodes; ++node) {
    if (!WriteHostFile(path(BoardConfigName(node)), Bytes(config), error)) {
      return Fail(kFileFault, "init: " + error);
    }
  }
  // The records are joined without header or separator, so record i starts at i * kSize.
  std::string conferences;
  for (const Conference& c : kConferences) {
    ConferenceRecord record;
    record.Set(ConferenceRecord::ConferenceName, c.name);
    // Without a directory the path and the flag keep the values of a fresh record.
    if (c.dir) {
      record.Set(ConferenceRecord::MessageBasePath,
                 rtl::PString(*dosDir + "MSGS\\" + c.dir + "\\"));
      record.Set(ConferenceRecord::MessageBaseFlag, 1);
    }
    conferences += Bytes(record);
  }
  // The && chain stops at the first failed write, and the loop below then writes nothing more, so
  // error still tells of that first failure when it is reported.
  bool written = WriteHostFile(path("CONFER.CFG"), conferences, error) &&
                 WriteHostFile(path("BBS.DAT"), Bytes(stats), error);
  for (const Screen& s : kScreens) {
    written = written &&
              WriteHostFile(path(std::string("DISPLAY/") + s.name + ".ANS"), AnsScreen(s), error) &&
              WriteHostFile(path(std::string("DISPLAY/") + s.name + ".ASC"), AscScreen(s), error);
  }
  if (!written) return Fail(kFileFault, "init: " + error);
  std::cout << "board: wrote " << line->dir
            << " for nodes 0 to 9; the door finds it with PCEXPRESS="
            << dosDir->substr(0, dosDir->size() - 1) << "\n";
  return kDone;
}

}  // namespace board
