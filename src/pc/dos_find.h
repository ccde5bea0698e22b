// Find first and find next (int 21h AH=4Eh/4Fh): the names of a directory
// matched against a DOS file pattern with wildcards and a search
// attribute, the search state and the result as DOS keeps them in the disk
// transfer area.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

class Memory;

// A name in the 11-byte form of a directory entry: 8 bytes of name and 3 of
// extension, padded with spaces, upper case.
using FcbName = std::array<char, 11>;

// The search template of a pattern's last component: "*" fills the
// rest of its field with "?", a field's excess characters are dropped.
FcbName SearchTemplate(std::string_view component);
// The directory-entry form of a host name; nothing for a name that DOS
// cannot hold (longer than 8.3, a second dot, a byte DOS refuses). "." and
// ".." are names of their own.
std::optional<FcbName> DirectoryEntryName(std::string_view hostName);
// "?" matches any byte, the padding included.
bool TemplateMatches(const FcbName& searchTemplate, const FcbName& name);
// Which entries a search attribute takes: normal files always, hidden,
// system and directory entries only when asked for.
bool AttributesMatch(uint8_t searchAttributes, uint8_t entryAttributes);

// The packed DOS date and time of a host time.
uint16_t DosDateOf(int64_t hostSeconds);
uint16_t DosTimeOf(int64_t hostSeconds);

struct SearchState {
  uint8_t drive = 0;  // 0 = A:
  FcbName pattern{};
  uint8_t attributes = 0;
  uint16_t entryIndex = 0;
  uint16_t directoryId = 0;
};

struct FoundEntry {
  uint8_t attributes = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
  std::string name;  // "NAME.EXT"
};

}  // namespace pc
