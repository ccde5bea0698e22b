/*
 * Replaces names written between "@" signs in a text with values from the host records, the clock
 * and the door's options. ExpandMacros works in place from left to right: it cuts out a name,
 * looks it up in one table without regard to case, and puts the value in its place. Most values
 * come from the shared records in Host(), which must be filled beforehand; the call counters and
 * the conference name are read during the expansion. The screen-clearing macro acts at once and
 * leaves no text behind.
 */
#include "door/macros.h"

#include <string_view>

#include "console/textutil.h"
#include "door/hostfiles.h"
#include "door/options.h"
#include "door/output.h"

namespace door {

namespace {

// A new macro needs an entry here, a row in kMacros and a case in ValueOf. The order is free,
// since the table pairs each name with its value.
enum class Macro : uint8_t {
  UserName,
  Location,
  BoardName,
  Sysop,
  BbsLocation,
  KitVersion,
  SecLevels,
  PhoneNr,
  LastTime,
  LastDate,
  LastConf,
  MPosted,
  MRecived,
  Ups,
  Downs,
  Ratio,
  RatioType,
  ComputerType,
  TimeDay,
  TopUpCps,
  TopDownCps,
  DownBDay,
  UpK,
  DownK,
  ConfName,
  Calls,
  TimeLeft,
  Date,
  Time,
  NodeNr,
  TotalSCalls,
  TodayCalls,
  Baud,
  MoreOff,
  MoreOn,
  Cls,
};

// Each name as written after the opening "@", its closing "@" included.
struct MacroName {
  std::string_view name;
  Macro macro;
};
constexpr MacroName kMacros[] = {
    {"USERNAME@", Macro::UserName},
    {"LOCATION@", Macro::Location},
    {"BOARDNAME@", Macro::BoardName},
    {"SYSOP@", Macro::Sysop},
    {"BBSLOCATION@", Macro::BbsLocation},
    {"KITVERSION@", Macro::KitVersion},
    {"SECLEVELS@", Macro::SecLevels},
    {"PHONENR@", Macro::PhoneNr},
    {"LASTTIME@", Macro::LastTime},
    {"LASTDATE@", Macro::LastDate},
    {"LASTCONF@", Macro::LastConf},
    {"MPOSTED@", Macro::MPosted},
    {"MRECIVED@", Macro::MRecived},
    {"UPS@", Macro::Ups},
    {"DOWNS@", Macro::Downs},
    {"RATIO@", Macro::Ratio},
    {"RATIOTYPE@", Macro::RatioType},
    {"COMPUTERTYPE@", Macro::ComputerType},
    {"TIMEDAY@", Macro::TimeDay},
    {"TOPUPCPS@", Macro::TopUpCps},
    {"TOPDOWNCPS@", Macro::TopDownCps},
    {"DOWNBDAY@", Macro::DownBDay},
    {"UPK@", Macro::UpK},
    {"DOWNK@", Macro::DownK},
    {"CONFNAME@", Macro::ConfName},
    {"CALLS@", Macro::Calls},
    {"TIMELEFT@", Macro::TimeLeft},
    {"DATE@", Macro::Date},
    {"TIME@", Macro::Time},
    {"NODENR@", Macro::NodeNr},
    {"TOTALSCALLS@", Macro::TotalSCalls},
    {"TODAYCALLS@", Macro::TodayCalls},
    {"BAUD@", Macro::Baud},
    {"MOREOFF@", Macro::MoreOff},
    {"MOREON@", Macro::MoreOn},
    {"CLS@", Macro::Cls},
};

// Written with both "@" signs, unlike the names in kMacros, because it is searched for as a whole.
constexpr std::string_view kClrEol = "@CLREOL@";
constexpr uint8_t kEsc = 27;
constexpr size_t kMaxNameLength = 21;  // a longer run without "@" names no macro
constexpr const char* kKitVersion = "2.67";
// Indexed by the RatioType field, so the order must follow its codes 0 to 3.
constexpr const char* kRatioTypeNames[] = {"files+bytes", "files only", "bytes only", "disabled"};
constexpr char kDateStyle = 'M';
constexpr char kTimeStyle = 'E';

rtl::PString Number(int32_t value) {
  return console::IntToText(value, 0);
}

// A ratio type or computer type past its table shows as its number.
rtl::PString RatioTypeText(uint16_t type) {
  return type < std::size(kRatioTypeNames) ? rtl::PString(kRatioTypeNames[type]) : Number(type);
}

rtl::PString ComputerTypeText(uint16_t type) {
  // The last name, index 34, starts at 1232 + 16 * 34 = 1776 and ends before DisplayDir at 1798.
  // Type 35 would reach into that field, so its number is shown.
  return type < BoardConfig::kComputerTypeNames
             ? Host().boardConfig.Get(BoardConfig::ComputerTypeName(type))
             : Number(type);
}

// An unreadable BBS.DAT gives no figure rather than a false one.
rtl::PString CallCounter(Macro macro) {
  if (!ReadBoardStats()) return rtl::PString();
  const BoardStats& stats = Host().boardStats;
  return macro == Macro::TotalSCalls ? Number(stats.Get(BoardStats::TotalCalls))
                                     : Number(stats.Get(BoardStats::TodayCalls));
}

rtl::PString ConferenceName() {
  // The record must be read before the name is taken from it.
  ReadConference(Host().doorInfo.Get(DoorInfo::Conference));
  return Host().conference.Get(ConferenceRecord::ConferenceName);
}

// Fields are fetched anew at each expansion, so a security level the sysop has just stepped by hot
// key shows in the next text.
rtl::PString ValueOf(Macro macro) {
  const DoorInfo& info = Host().doorInfo;
  const BoardConfig& config = Host().boardConfig;
  switch (macro) {
    case Macro::UserName:
      return info.Get(DoorInfo::UserName);
    case Macro::Location:
      return info.Get(DoorInfo::Location);
    case Macro::BoardName:
      return config.Get(BoardConfig::BoardName);
    case Macro::Sysop:
      return config.Get(BoardConfig::SysopName);
    case Macro::BbsLocation:
      return config.Get(BoardConfig::BoardLocation);
    case Macro::KitVersion:
      return kKitVersion;
    case Macro::SecLevels:
      return Number(info.Get(DoorInfo::SecurityLevel));
    case Macro::PhoneNr:
      return info.Get(DoorInfo::PhoneNumber);
    case Macro::LastTime:
      return info.Get(DoorInfo::LastTime);
    case Macro::LastDate:
      return info.Get(DoorInfo::LastDate);
    case Macro::LastConf:
      return Number(info.Get(DoorInfo::LastConference));
    case Macro::MPosted:
      return Number(info.Get(DoorInfo::MessagesPosted));
    case Macro::MRecived:
      return Number(info.Get(DoorInfo::MessagesReceived));
    case Macro::Ups:
      return Number(info.Get(DoorInfo::Uploads));
    case Macro::Downs:
      return Number(info.Get(DoorInfo::Downloads));
    case Macro::Ratio:
      return Number(info.Get(DoorInfo::Ratio));
    case Macro::RatioType:
      return RatioTypeText(info.Get(DoorInfo::RatioType));
    case Macro::ComputerType:
      return ComputerTypeText(info.Get(DoorInfo::ComputerType));
    case Macro::TimeDay:
      return Number(info.Get(DoorInfo::TimePerDay));
    case Macro::TopUpCps:
      return Number(info.Get(DoorInfo::TopUploadCps));
    case Macro::TopDownCps:
      return Number(info.Get(DoorInfo::TopDownloadCps));
    case Macro::DownBDay:
      return Number(info.Get(DoorInfo::DownloadBytesToday));
    case Macro::UpK:
      return Number(info.Get(DoorInfo::UploadBytes));
    case Macro::DownK:
      return Number(info.Get(DoorInfo::DownloadBytes));
    case Macro::ConfName:
      return ConferenceName();
    case Macro::Calls:
      return Number(info.Get(DoorInfo::Calls));
    case Macro::TimeLeft:
      // This is the drop-file field as it stands, not the MinutesLeft() figure shown on the status
      // bar.
      return Number(info.Get(DoorInfo::TimeLeft));
    case Macro::Date:
      return console::DateText(kDateStyle);
    case Macro::Time:
      return console::TimeText(kTimeStyle);
    case Macro::NodeNr:
      return Number(info.Get(DoorInfo::NodeNumber));
    case Macro::TotalSCalls:
    case Macro::TodayCalls:
      return CallCounter(macro);
    case Macro::Baud:
      return Options().LocalMode ? rtl::PString("Local") : Number(info.Get(DoorInfo::BaudRate));
    case Macro::Cls:
      // The screen is cleared during the expansion, before the caller gets the text back, even
      // when other text stands ahead of the macro.
      ClearScreen();
      return rtl::PString();
    case Macro::MoreOff:
    case Macro::MoreOn:
      return rtl::PString();
  }
  // Reached only by a value outside the enumeration. Without a default case, a compiler can warn
  // of an enumerator that has no case.
  return rtl::PString();
}

// The characters after the "@" at r, up to and with the next "@", at most 21.
rtl::PString NameAt(const rtl::PString& text, size_t r) {
  rtl::PString name;
  for (size_t i = r + 1; i < text.Length() && name.Length() < kMaxNameLength; ++i) {
    name.Append(text[i]);
    if (text[i] == '@') break;
  }
  return name;
}

// The whole name must match, closing "@" included, so RATIO@ and RATIOTYPE@ cannot be confused and
// the row order does not matter. The names in the table must be in capitals, as only the typed
// name is converted.
const MacroName* FindMacro(const rtl::PString& name) {
  const rtl::PString upper = console::UpperCase(name);
  for (const MacroName& m : kMacros) {
    if (upper.View() == m.name) return &m;
  }
  return nullptr;
}

void ReplaceFirstClrEol(rtl::PString& text) {
  // This search is exact: only the capital spelling is found.
  const size_t at = text.View().find(kClrEol);
  if (at == std::string_view::npos) return;
  text = text.Copy(0, at) + rtl::PString::Of(kEsc) + "[0K" +
         text.Copy(at + kClrEol.size(), rtl::PString::kMax);
}
}  // namespace

void ExpandMacros(rtl::PString& text) {
  // This comes before the loop because the name is not in kMacros and would end the expansion
  // there. The sequence put in holds no "@", so the loop passes over it.
  ReplaceFirstClrEol(text);
  // What lies before `from` is expanded text: a value inserted there is
  // never looked at again, so a value holding a macro cannot expand itself.
  size_t from = 0;
  for (;;) {
    const size_t r = text.Find('@', from);
    if (r == rtl::PString::npos) return;
    const MacroName* macro = FindMacro(NameAt(text, r));
    // An "@" that opens no known name ends the expansion, and the rest of the text stays as
    // written, later macros included.
    if (macro == nullptr) return;
    const rtl::PString value = ValueOf(macro->macro);
    // The table name lacks the opening "@", hence the 1. In "Hi @UPS@!" r is 3 and 4 + 1
    // characters go; with the value 12 the text becomes "Hi 12!" and the search resumes at 5, the
    // "!".
    const size_t written = macro->name.size() + 1;
    text = text.Copy(0, r) + value + text.Copy(r + written, rtl::PString::kMax);
    // An empty value leaves the search at r, where the following text now begins, so a macro
    // directly after it is still found.
    from = r + value.Length();
  }
}

}  // namespace door
