// board drop: the drop file of a node, as the board writes it for a caller.
#include <filesystem>
#include <iostream>
#include <random>

#include "boardfiles.h"
#include "commands.h"
#include "door/hostrecords.h"

namespace board {

namespace {
using door::DoorInfo;

// Builds the table for ParseArguments from the field list, so an option or flag added to a field
// there is accepted here too. Options take a value, flags do not.
std::map<std::string, bool> DropOptions() {
  std::map<std::string, bool> options = {{"--node", true}, {"--filler", true}};
  for (const FieldSpec& spec : DoorInfoFields()) {
    if (spec.option) options[spec.option] = true;
    for (const auto& [flag, value] : spec.flags) options[flag] = false;
  }
  return options;
}
}  // namespace

// Checks every argument before it touches the disk, so a usage fault leaves an existing drop file
// as it was. Later steps overwrite earlier ones in the record: filler, defaults, flags, then
// options with a value.
int Drop(const std::vector<std::string>& args) {
  std::string error;
  const auto line = ParseArguments(args, DropOptions(), error);
  if (!line) return Fail(kUsageFault, "drop: " + error);
  const std::optional<std::string> nodeText = line->Value("--node");
  if (!nodeText) return Fail(kUsageFault, "drop: --node N is needed (0 to 9)");
  const std::optional<int64_t> node = ParseNumber(*nodeText, 0, kNodes - 1);
  if (!node) return Fail(kUsageFault, "drop: --node: '" + *nodeText + "' is not a node 0 to 9");

  DoorInfo info;
  // The bytes that are not the door's fields may be filled, so that a test
  // sees them kept.
  if (auto seed = line->Value("--filler")) {
    // The range is that of the generator's 32-bit seed, so the cast below loses nothing.
    const std::optional<int64_t> value = ParseNumber(*seed, 0, UINT32_MAX);
    if (!value) return Fail(kUsageFault, "drop: --filler: '" + *seed + "' is not a number");
    // The standard fixes this generator's output, so the same seed gives the same filler on any
    // host.
    std::mt19937 random(static_cast<uint32_t>(*value));
    for (size_t i = 0; i < DoorInfo::kSize; ++i) info.Bytes()[i] = static_cast<uint8_t>(random());
    // Resets the listed fields after the fill, or those without a default would keep random
    // values.
    for (const FieldSpec& spec : DoorInfoFields()) {
      if (const auto* s = std::get_if<door::StringField>(&spec.field)) {
        info.Set(*s, rtl::PString());
      } else {
        SetNumber(info, spec.field, 0);
      }
    }
  }
  SetDropDefaults(info, static_cast<int>(*node));
  for (const FieldSpec& spec : DoorInfoFields()) {
    const std::pair<const char*, int64_t>* flagGiven = nullptr;
    // A flag stands for a fixed value of its field. The first one found is remembered, so that a
    // second for the same field is refused with both names.
    for (const auto& flag : spec.flags) {
      if (!line->Value(flag.first)) continue;
      if (flagGiven) {
        return Fail(kUsageFault, std::string("drop: ") + flagGiven->first + " and " + flag.first +
                                     " contradict each other");
      }
      flagGiven = &flag;
      SetNumber(info, spec.field, flag.second);
    }
    // A field may have flags alone. Where both are given, the option is set after the flag and
    // wins.
    if (!spec.option) continue;
    if (auto value = line->Value(spec.option)) {
      if (!SetFromOption(info, spec, *value, error)) return Fail(kUsageFault, "drop: " + error);
    }
  }

  std::error_code ec;
  if (!std::filesystem::is_directory(line->dir, ec)) {
    return Fail(kFileFault, "drop: " + line->dir + " is no board directory (board init makes one)");
  }
  const std::string path = (std::filesystem::path(line->dir) / DropFileName(*node)).string();
  // The length is passed along because the record is binary: a zero byte would otherwise end the
  // string early.
  const std::string bytes(reinterpret_cast<const char*>(info.Bytes()), DoorInfo::kSize);
  if (!WriteHostFile(path, bytes, error)) return Fail(kFileFault, "drop: " + error);
  std::cout << "board: wrote " << path << "\n";
  return kDone;
}

}  // namespace board
