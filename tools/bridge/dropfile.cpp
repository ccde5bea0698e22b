#include "dropfile.h"

#include <filesystem>
#include <vector>

#include "args.h"
#include "boardfiles.h"
#include "dropformats.h"
#include "droplines.h"

namespace bridge {

namespace {

struct Choice {
  DropFormat format;
  int node = 0;  // from the name: DORINFOx.DEF, DORINFO.x
};

// The node a DORINFO's name gives: DORINFO1.DEF to DORINFO9.DEF, or
// DORINFO.x where a board has more nodes than that; 0 for none.
int DorInfoNode(const std::string& name) {
  if (name.size() == 12 && name.compare(8, 4, ".DEF") == 0 && name[7] >= '1' && name[7] <= '9') {
    return name[7] - '0';
  }
  if (name.size() > 8 && name[7] == '.') {
    return static_cast<int>(board::ParseNumber(name.substr(8), 1, 255).value_or(0));
  }
  return 0;
}

// The format by the file's name, in any case; a name of none of them by its
// length (DOOR32.SYS has 11 lines, DOOR.SYS 21 and more).
Choice ChoiceOf(const std::string& name, size_t lines) {
  if (name == "DOOR32.SYS") return {DropFormat::Door32};
  if (name == "DOOR.SYS") return {DropFormat::DoorSys};
  if (name == "CHAIN.TXT") return {DropFormat::Chain};
  if (name.rfind("DORINFO", 0) == 0) return {DropFormat::DorInfo, DorInfoNode(name)};
  return {lines < 20 ? DropFormat::Door32 : DropFormat::DoorSys};
}

}  // namespace

std::optional<CallerInfo> ReadDropFile(const std::string& path, std::string& error) {
  const std::optional<std::string> bytes = board::ReadHostFile(path);
  if (!bytes) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  const std::vector<std::string> lines = SplitLines(*bytes);
  const Choice choice =
      ChoiceOf(Upper(std::filesystem::path(path).filename().string()), lines.size());
  const FormatRule& rule = RuleOf(choice.format);
  if (choice.format == DropFormat::DorInfo && choice.node == 0) {
    error = path + ": a DORINFO's name gives its node: DORINFO1.DEF to DORINFO9.DEF, or DORINFO.N";
    return std::nullopt;
  }
  if (lines.size() < rule.leastLines) {
    error = path + ": too short for a " + rule.kind;
    return std::nullopt;
  }
  return ReadFormat(choice.format, lines, choice.node, error);
}

}  // namespace bridge
