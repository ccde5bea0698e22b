/*
 * Answers DOS file searches from host directories. FindFirst resolves the pattern, notes its
 * directory in searchDirs_ and fills a SearchState, then hands over to FindNext, which lists the
 * directory afresh on each call and goes on from the state's entry index. Names are compared in
 * their 11-byte form, then filtered by attribute. No host directory stays open between calls, so a
 * search that is given up needs no cleaning up.
 */
#include "pc/dos_find.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "pc/dos.h"
#include "pc/dos_attributes.h"

namespace pc {

namespace {

constexpr size_t kNameField = 8;
constexpr size_t kExtensionField = 3;
constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 2107;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Fills one field of a template; "*" turns the rest of it into "?".
void FillField(char* field, size_t width, std::string_view text) {
  // Writes just the characters given, so the field must hold blanks beforehand.
  for (size_t i = 0; i < text.size() && i < width; ++i) {
    if (text[i] == '*') {
      std::fill(field + i, field + width, '?');
      return;
    }
    field[i] = Upper(text[i]);
  }
}

FcbName Blank() {
  FcbName name;
  name.fill(' ');
  return name;
}

std::string TextOf(const FcbName& fcb) {
  std::string base(fcb.begin(), fcb.begin() + kNameField);
  std::string ext(fcb.begin() + kNameField, fcb.end());
  // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // string is erased.
  base.erase(base.find_last_not_of(' ') + 1);
  ext.erase(ext.find_last_not_of(' ') + 1);
  return ext.empty() ? base : base + "." + ext;
}

struct Listed {
  FcbName fcb;
  std::string hostName;
};

// The entries of a host directory that DOS can name, in a fixed order: "."
// and ".." first outside the root, then by name.
std::vector<Listed> ListDirectory(const std::string& hostDir, bool isRoot) {
  std::vector<Listed> out;
  DIR* d = ::opendir(hostDir.c_str());
  if (!d) return out;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (isRoot && (name == "." || name == "..")) continue;
    if (auto fcb = DirectoryEntryName(name)) out.push_back({*fcb, std::string(name)});
  }
  ::closedir(d);
  // readdir promises no order, but a search resumes by position in this list, so each listing has
  // to be sorted alike. A leading dot can only mean "." or ".." here, since DirectoryEntryName
  // refuses other names that begin with one.
  std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
    const bool aDots = a.hostName[0] == '.', bDots = b.hostName[0] == '.';
    if (aDots != bDots) return aDots;
    return a.hostName < b.hostName;
  });
  return out;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

}  // namespace

FcbName SearchTemplate(std::string_view component) {
  FcbName out = Blank();
  // Splitting these at the dot would leave an empty name field.
  if (component == "." || component == "..") {
    std::copy(component.begin(), component.end(), out.begin());
    return out;
  }
  // "*.*" becomes eleven "?" and matches every name, while "*" alone leaves the extension blank
  // and so matches only names without one.
  const size_t dot = component.find('.');
  FillField(out.data(), kNameField, component.substr(0, dot));
  if (dot != std::string_view::npos) {
    FillField(out.data() + kNameField, kExtensionField, component.substr(dot + 1));
  }
  return out;
}

std::optional<FcbName> DirectoryEntryName(std::string_view hostName) {
  if (hostName == "." || hostName == "..") return SearchTemplate(hostName);
  const size_t dot = hostName.find('.');
  const std::string_view base = hostName.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : hostName.substr(dot + 1);
  // An empty base rules out host names such as ".profile".
  if (base.empty() || base.size() > kNameField || ext.size() > kExtensionField) return std::nullopt;
  if (dot != std::string_view::npos && ext.empty()) return std::nullopt;
  // The split was at the first dot, so a second one turns up in the extension: "a.b.c" gives
  // "b.c", which passes the length test and is refused here.
  for (std::string_view part : {base, ext}) {
    for (unsigned char c : part) {
      if (IsInvalidNameByte(c) || c == ' ' || c == '.' || c == '*' || c == '?' || c == '\\' ||
          c == '/') {
        return std::nullopt;
      }
    }
  }
  FcbName out = Blank();
  FillField(out.data(), kNameField, base);
  FillField(out.data() + kNameField, kExtensionField, ext);
  return out;
}

bool TemplateMatches(const FcbName& searchTemplate, const FcbName& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    // Blanks count too: the template "A" does not match "AB", but "A?" matches both "AB" and "A".
    if (searchTemplate[i] != '?' && searchTemplate[i] != name[i]) return false;
  }
  return true;
}

bool AttributesMatch(uint8_t searchAttributes, uint8_t entryAttributes) {
  constexpr uint8_t askedFor = Attribute::Hidden | Attribute::System | Attribute::Directory;
  // Keeps the bits that the entry has and the search did not ask for. A hidden directory (12h)
  // searched with 10h leaves 02h and is passed over; read-only and archive bits have no say.
  return (entryAttributes & askedFor & ~searchAttributes) == 0;
}

uint16_t DosDateOf(int64_t hostSeconds) {
  const time_t t = static_cast<time_t>(hostSeconds);
  struct tm local {};
  ::localtime_r(&t, &local);
  const int year = local.tm_year + 1900;
  if (year < kFirstDosYear) return (1 << 5) | 1;  // 1 January 1980
  if (year > kLastDosYear) return static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
  // Seven bits of years since 1980, four of month, five of day; tm_mon counts from 0. 15 March
  // 2024 gives 44, 3 and 15, packed as 586Fh.
  return static_cast<uint16_t>(((year - kFirstDosYear) << 9) | ((local.tm_mon + 1) << 5) |
                               local.tm_mday);
}

uint16_t DosTimeOf(int64_t hostSeconds) {
  const time_t t = static_cast<time_t>(hostSeconds);
  struct tm local {};
  ::localtime_r(&t, &local);
  // Midnight, to go with the 1 January 1980 that DosDateOf gives for such times.
  if (local.tm_year + 1900 < kFirstDosYear) return 0;
  // Seconds are kept in steps of two to fit five bits: 13:45:30 is stored as 13, 45 and 15, or
  // 6DAFh.
  return static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

DosResult<FoundEntry> Dos::FindFirst(std::string_view spec, uint8_t attributes,
                                     SearchState& state) {
  using R = DosResult<FoundEntry>;
  const auto r = paths_.Resolve(spec);
  if (!r.Ok()) return R::Fail(r.error);
  const HostName& host = r.value;
  if (host.isRoot || host.endsInSeparator) return R::Fail(DosError::PathNotFound);
  // At least one character is kept, so that "/X" gives the directory "/" and not an empty string.
  const std::string dir = host.hostPath.substr(0, std::max<size_t>(host.hostPath.rfind('/'), 1));
  const std::string last = host.hostPath.substr(host.hostPath.rfind('/') + 1);
  // A single component means that the pattern lies directly in the root, where "." and ".." are
  // not listed.
  SearchedDirectory searched{dir, host.components.size() == 1};
  // The search state holds a directory as its position in searchDirs_. Searching the same one
  // again reuses its number, and new ones go at the end, so numbers in earlier states still fit.
  auto known = std::find(searchDirs_.begin(), searchDirs_.end(), searched);
  if (known == searchDirs_.end()) known = searchDirs_.insert(searchDirs_.end(), searched);
  state = SearchState{};
  state.drive = host.drive;
  state.pattern = SearchTemplate(last);
  state.attributes = attributes;
  state.directoryId = static_cast<uint16_t>(known - searchDirs_.begin());
  return FindNext(state);
}

DosResult<FoundEntry> Dos::FindNext(SearchState& state) {
  using R = DosResult<FoundEntry>;
  // A search for the volume label finds none: host directories have none.
  if (state.directoryId >= searchDirs_.size() || state.attributes == Attribute::VolumeLabel) {
    return R::Fail(DosError::NoMoreFiles);
  }
  const SearchedDirectory& dir = searchDirs_[state.directoryId];
  const std::vector<Listed> entries = ListDirectory(dir.hostPath, dir.isRoot);
  for (size_t i = state.entryIndex; i < entries.size(); ++i) {
    if (!TemplateMatches(state.pattern, entries[i].fcb)) continue;
    const std::string path = Join(dir.hostPath, entries[i].hostName);
    struct stat st;
    const auto entryAttributes = HostAttributes(path);
    // An entry that has vanished since the listing, or a link that leads nowhere, is passed over
    // without ending the search.
    if (!entryAttributes || ::stat(path.c_str(), &st) != 0) continue;
    if (!AttributesMatch(state.attributes, *entryAttributes)) continue;
    // Points past this entry, so that the next call does not find it again.
    state.entryIndex = static_cast<uint16_t>(i + 1);
    FoundEntry found;
    found.attributes = *entryAttributes;
    found.time = DosTimeOf(st.st_mtime);
    found.date = DosDateOf(st.st_mtime);
    const bool isFile = !(*entryAttributes & Attribute::Directory);
    // The size field has 32 bits, so a file of 5 GB is reported as 4294967295 bytes.
    found.size = isFile ? static_cast<uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX)) : 0;
    found.name = TextOf(entries[i].fcb);
    return {DosError::None, found};
  }
  // Leaves the index behind the last entry, so that a repeated call does not go through the same
  // names again.
  state.entryIndex = static_cast<uint16_t>(std::min<size_t>(entries.size(), UINT16_MAX));
  return R::Fail(DosError::NoMoreFiles);
}

}  // namespace pc
