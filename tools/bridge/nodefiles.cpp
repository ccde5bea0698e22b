#include "nodefiles.h"

#include <algorithm>
#include <filesystem>

#include "boardfiles.h"
#include "door/ansicolor.h"
#include "door/hostrecords.h"
#include "pc/dos_paths.h"

namespace bridge {

namespace {
using door::BoardConfig;
using door::DoorInfo;

constexpr int kHighestDoorNode = 9;

template <class Record>
std::string Bytes(const Record& record) {
  // The explicit length keeps zero bytes inside the record, which a plain C string would end at.
  return std::string(reinterpret_cast<const char*>(record.Bytes()), record.kSize);
}

// A text for a record field, which keeps as much as it has room for.
rtl::PString RecordText(const std::string& text) {
  // 255 is the most a Pascal string's length byte can count.
  return rtl::PString(text.substr(0, 255));
}

DoorInfo DropRecord(const CallerInfo& c, int node) {
  DoorInfo info;
  info.Set(DoorInfo::UserName, RecordText(c.userName));
  info.Set(DoorInfo::Location, RecordText(c.location));
  info.Set(DoorInfo::SecurityLevel, static_cast<uint16_t>(c.security));
  info.Set(DoorInfo::ScreenLines, static_cast<uint16_t>(c.screenLines));
  info.Set(DoorInfo::ComPort, 1);
  info.Set(DoorInfo::BaudRate, static_cast<int32_t>(c.baud));
  info.Set(DoorInfo::LockedRate, static_cast<int32_t>(c.baud));
  info.Set(DoorInfo::Conference, 1);
  info.Set(DoorInfo::NodeNumber, static_cast<uint8_t>(node));
  info.Set(DoorInfo::TimeLeft, static_cast<int16_t>(c.minutesLeft));
  info.Set(DoorInfo::AnsiCaller, c.ansi ? 1 : 0);
  // The caller is on a line even where the board calls it local.
  info.Set(DoorInfo::LocalCall, 0);
  return info;
}

BoardConfig ConfigRecord(const CallerInfo& c, const std::string& displayDir) {
  BoardConfig config;
  config.Set(BoardConfig::BoardName, RecordText(c.boardName));
  config.Set(BoardConfig::DisplayDir, RecordText(displayDir));
  // The door's own prompt and chat colours.
  const uint8_t attributes[] = {7, 9, 15, 1, 14, 11};
  for (uint8_t i = 1; i <= 6; ++i) {
    config.Set(BoardConfig::PromptColor(i), door::AnsiForeground(attributes[i - 1]) + "m");
  }
  return config;
}

// Whether the door can be handed the directory as PCEXPRESS: its DOS
// environment keeps printable ASCII alone, and its DOS takes no ":", no
// wildcard and none of the other bytes DOS refuses in a directory's name
// (the ":" of a systemd instance name among them).
bool NameableByDos(const std::string& dosDir) {
  const std::string path = dosDir.substr(3);  // past "C:\"
  return std::none_of(path.begin(), path.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x7F || pc::IsInvalidNameByte(b) || b == '*' || b == '?';
  });
}
}  // namespace

int DoorNode(int boardNode) {
  // Node 9 stays 9, while node 12 becomes 1.
  return boardNode <= kHighestDoorNode ? boardNode : 1;
}

std::optional<std::string> WriteNodeFiles(const CallerInfo& caller, const std::string& nodeDir,
                                          const std::string& displayDir, std::string& error) {
  const std::optional<std::string> dosDir = board::DosDirOf(nodeDir, error);
  if (!dosDir) return std::nullopt;
  if (!NameableByDos(*dosDir)) {
    error = "the node directory " + nodeDir +
            " has no DOS name (DOS takes printable ASCII without : \" < > | + = ; , [ ] * ?);"
            " give --nodes a directory that has one";
    return std::nullopt;
  }
  const int node = DoorNode(caller.node);
  const std::string drop = board::DropFileName(node);
  if (dosDir->size() + drop.size() > board::kDosNameMax) {
    error = "the node directory's DOS name " + *dosDir + " is too long";
    return std::nullopt;
  }
  std::error_code ec;
  std::filesystem::create_directories(nodeDir, ec);
  if (ec) {
    error = "cannot make " + nodeDir + ": " + ec.message();
    return std::nullopt;
  }
  const auto path = [&](const std::string& name) {
    return (std::filesystem::path(nodeDir) / name).string();
  };
  if (!board::WriteHostFile(path(drop), Bytes(DropRecord(caller, caller.node)), error) ||
      !board::WriteHostFile(path(board::BoardConfigName(node)),
                            Bytes(ConfigRecord(caller, displayDir)), error)) {
    return std::nullopt;
  }
  return dosDir;
}

}  // namespace bridge
