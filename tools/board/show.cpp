// board show: every field the door uses, from a node's drop file and board
// configuration, as they are now (after the door, as it wrote them back).
#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <iostream>

#include "boardfiles.h"
#include "commands.h"
#include "door/hostrecords.h"

namespace board {

namespace {

// Reads the first record of a file; false (with a message) when the file is
// missing or shorter than one record.
template <class Record>
bool Load(const std::string& path, Record& record) {
  const std::optional<std::string> bytes = ReadHostFile(path);
  if (!bytes) {
    std::cout << path << ": missing\n";
    return false;
  }
  if (bytes->size() < Record::kSize) {
    std::cout << path << ": " << bytes->size() << " bytes, shorter than one record of "
              << Record::kSize << "\n";
    return false;
  }
  std::copy_n(bytes->begin(), Record::kSize, record.Bytes());
  std::cout << path << ": " << bytes->size() << " bytes\n";
  return true;
}

template <class Record>
void Print(const Record& record, const std::vector<FieldSpec>& fields) {
  for (const FieldSpec& spec : fields) {
    std::cout << "  " << std::left << std::setw(20) << spec.name << FieldText(record, spec) << "\n";
  }
}
}  // namespace

int Show(const std::vector<std::string>& args) {
  std::string error;
  const auto line = ParseArguments(args, {{"--node", true}}, error);
  if (!line) return Fail(kUsageFault, "show: " + error);
  const std::optional<std::string> nodeText = line->Value("--node");
  if (!nodeText) return Fail(kUsageFault, "show: --node N is needed (0 to 9)");
  const std::optional<int64_t> node = ParseNumber(*nodeText, 0, kNodes - 1);
  if (!node) return Fail(kUsageFault, "show: --node: '" + *nodeText + "' is not a node 0 to 9");
  const std::filesystem::path dir(line->dir);

  door::DoorInfo info;
  const bool dropRead = Load((dir / DropFileName(*node)).string(), info);
  if (dropRead) Print(info, DoorInfoFields());

  door::BoardConfig config;
  const bool configRead = Load((dir / BoardConfigName(*node)).string(), config);
  if (configRead) {
    Print(config, BoardConfigFields());
    for (uint16_t i = 0; i < door::BoardConfig::kComputerTypeNames; ++i) {
      const rtl::PString name = config.Get(door::BoardConfig::ComputerTypeName(i));
      if (!name.Empty()) {
        std::cout << "  ComputerTypeNames[" << i << "] \"" << Printable(name) << "\"\n";
      }
    }
  }
  return dropRead && configRead ? kDone : kFileFault;
}

}  // namespace board
