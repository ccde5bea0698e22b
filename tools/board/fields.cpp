/*
 * Builds the two tables that tie fields of the drop file and of the board configuration to
 * command-line options, value ranges, named values and flags. Each table is made on the first call
 * of its function and returned by reference from then on. Plain number rows take their range from
 * TypeMin() and TypeMax(), while rows with a tighter range or named values are written out as
 * FieldSpec. Board init walks the configuration table to apply its options, and a session walks
 * the drop file table to find what the door changed, so row order is also the order of those log
 * lines.
 */
#include "fields.h"

#include "door/hostrecords.h"

namespace board {

namespace {
using door::BoardConfig;
using door::DoorInfo;

// The range is the whole of the field's type: a WordField gets 0 to 65535, a SignedWordField
// -32768 to 32767. A string field passed here would get 0 to 0, so strings go through Text().
FieldSpec Number(const char* name, const char* option, Field field) {
  return FieldSpec{name, option, field, TypeMin(field), TypeMax(field)};
}
// The length limit has to be given by the caller, since TypeMax() knows none for strings.
FieldSpec Text(const char* name, const char* option, door::StringField field, int64_t max) {
  return FieldSpec{name, option, field, 0, max};
}
}  // namespace

// Only the two signed types reach below zero; bytes, words and strings fall through to 0.
int64_t TypeMin(const Field& field) {
  if (std::holds_alternative<door::SignedWordField>(field)) return INT16_MIN;
  if (std::holds_alternative<door::LongIntField>(field)) return INT32_MIN;
  return 0;
}

// The last return serves string fields. A number type newly added to Field would also land there
// and get the range 0 to 0, so it needs a line of its own here and, if signed, in TypeMin().
int64_t TypeMax(const Field& field) {
  if (std::holds_alternative<door::ByteField>(field)) return UINT8_MAX;
  if (std::holds_alternative<door::WordField>(field)) return UINT16_MAX;
  if (std::holds_alternative<door::SignedWordField>(field)) return INT16_MAX;
  if (std::holds_alternative<door::LongIntField>(field)) return INT32_MAX;
  return 0;
}

// A row with a null option can still be set by flags: AnsiCaller and LocalCall are, NodeNumber has
// neither.
const std::vector<FieldSpec>& DoorInfoFields() {
  // The static local is filled once by the lambda and lives until the program ends, so callers may
  // keep references to its rows.
  static const std::vector<FieldSpec> fields = [] {
    std::vector<FieldSpec> f = {
        Text("UserName", "--user", DoorInfo::UserName, 30),
        Text("Location", "--location", DoorInfo::Location, 46),
        Text("PhoneNumber", "--phone", DoorInfo::PhoneNumber, 15),
        Text("LastTime", "--last-time", DoorInfo::LastTime, 8),
        Text("LastDate", "--last-date", DoorInfo::LastDate, 8),
        Text("FirstDate", "--first-date", DoorInfo::FirstDate, 8),
        Text("BirthDate", "--birth-date", DoorInfo::BirthDate, 8),
        Number("MessagesPosted", "--posted", DoorInfo::MessagesPosted),
        Number("MessagesReceived", "--received", DoorInfo::MessagesReceived),
        Number("SecurityLevel", "--security", DoorInfo::SecurityLevel),
        Number("LastConference", "--last-conference", DoorInfo::LastConference),
        Number("Calls", "--calls", DoorInfo::Calls),
        Number("Uploads", "--uploads", DoorInfo::Uploads),
        Number("Downloads", "--downloads", DoorInfo::Downloads),
        Number("Ratio", "--ratio", DoorInfo::Ratio),
        Number("RatioType", "--ratio-type", DoorInfo::RatioType),
        Number("ScreenLines", "--lines", DoorInfo::ScreenLines),
        Number("ComputerType", "--computer-type", DoorInfo::ComputerType),
        Number("TimePerDay", "--time-per-day", DoorInfo::TimePerDay),
        Number("DownloadBytesToday", "--download-bytes-today", DoorInfo::DownloadBytesToday),
        Number("UploadBytes", "--upload-bytes", DoorInfo::UploadBytes),
        Number("DownloadBytes", "--download-bytes", DoorInfo::DownloadBytes),
        Number("KillUser", "--kill-user", DoorInfo::KillUser),
        Number("Vip", "--vip", DoorInfo::Vip),
        Text("Comment", "--comment", DoorInfo::Comment, 45),
        Number("UploadBytesWeek", "--upload-bytes-week", DoorInfo::UploadBytesWeek),
        Number("DownloadBytesWeek", "--download-bytes-week", DoorInfo::DownloadBytesWeek),
        Number("TopUploadCps", "--top-upload-cps", DoorInfo::TopUploadCps),
        Number("TopDownloadCps", "--top-download-cps", DoorInfo::TopDownloadCps),
        Number("ByteCredit", "--byte-credit", DoorInfo::ByteCredit),
        Number("FileCredit", "--file-credit", DoorInfo::FileCredit),
        Number("UploadBytesMonth", "--upload-bytes-month", DoorInfo::UploadBytesMonth),
        Number("DownloadBytesMonth", "--download-bytes-month", DoorInfo::DownloadBytesMonth),
        Number("ChatMark", "--chat-mark", DoorInfo::ChatMark),
        FieldSpec{"ComPort", "--com", DoorInfo::ComPort, 1, 8},
        FieldSpec{"BaudRate", "--baud", DoorInfo::BaudRate, 0, INT32_MAX},
        FieldSpec{"LockedRate", "--locked-rate", DoorInfo::LockedRate, 0, INT32_MAX},
        Number("Conference", "--conference", DoorInfo::Conference),
        Number("NodeNumber", nullptr, DoorInfo::NodeNumber),
        Number("TimeLeft", "--time-left", DoorInfo::TimeLeft),
        FieldSpec{"AnsiCaller",
                  nullptr,
                  DoorInfo::AnsiCaller,
                  0,
                  0,
                  {},
                  {{"--ansi", 1}, {"--no-ansi", 0}}},
        FieldSpec{
            "LocalCall", nullptr, DoorInfo::LocalCall, 0, 0, {}, {{"--local", 1}, {"--remote", 0}}},
        FieldSpec{"CommDriver",
                  "--driver",
                  DoorInfo::CommDriver,
                  0,
                  0,
                  {{"uart", 0}, {"fossil", door::kFossilCommDriver}}},
    };
    return f;
  }();
  return fields;
}

// Rows with a null option are passed over when board init applies its options; it sets those
// fields itself.
const std::vector<FieldSpec>& BoardConfigFields() {
  static const std::vector<FieldSpec> fields = [] {
    std::vector<FieldSpec> f = {
        Text("BoardName", "--name", BoardConfig::BoardName, 30),
        Text("SysopName", "--sysop", BoardConfig::SysopName, 30),
        Text("BoardLocation", "--location", BoardConfig::BoardLocation, 30),
        Text("DisplayDir", nullptr, BoardConfig::DisplayDir, 79),
        FieldSpec{"PortIrq", "--irq", BoardConfig::PortIrq, 0, 15},
        Number("PortBase", "--base", BoardConfig::PortBase),
    };
    // FieldSpec keeps just the pointer to a name, so names must outlive the table, as these
    // literals do.
    static const char* const kColorNames[] = {"PromptColor1", "PromptColor2", "PromptColor3",
                                              "PromptColor4", "ChatColor1",   "ChatColor2"};
    // PromptColor() counts from 1 and the name array from 0: i = 5 pairs PromptColor(5) with
    // kColorNames[4], ChatColor1. The two chat colours are thus numbers 5 and 6 of one series.
    for (uint8_t i = 1; i <= 6; ++i) {
      f.push_back(Text(kColorNames[i - 1], nullptr, BoardConfig::PromptColor(i), 10));
    }
    return f;
  }();
  return fields;
}

}  // namespace board
