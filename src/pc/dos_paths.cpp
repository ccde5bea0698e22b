/*
 * Translates between DOS names and host paths for drive letters that stand for host directories.
 * The constructor makes each root canonical and places the current directories. Resolve then does
 * the main work in two passes: it first applies the name's text to the drive's current directory,
 * then looks the resulting components up on the host. ChangeDirectory stores the components
 * Resolve found, so later relative names start from host spellings. DosFormOf goes the other way,
 * from a host path to the drive whose root holds it.
 */
#include "pc/dos_paths.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "pc/dos_hostfs.h"

namespace pc {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Bytes outside a to z pass through unchanged whatever the locale, so names with bytes from 80h up
// match only when those bytes are identical.
char UpperByte(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperByte(x) == UpperByte(y);
         });
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The host name in dir that DOS would take for name: the exact one if there
// is one, else the first of those equal without regard to case. Only "no such
// name" from the host means the name is not there; any other failure of the
// look-up is an error, never a missing file.
struct Entry {
  // With error None, an empty name means that the directory was searched and does not hold it;
  // Resolve keeps that apart from a failed look-up.
  uint16_t error = DosError::None;
  std::optional<std::string> name;
};
Entry FindEntry(const std::string& dir, const std::string& name) {
  struct stat st;
  if (hostfs::Lstat(Join(dir, name), st) == 0) return {DosError::None, name};
  if (errno != ENOENT) return {DosErrorFromErrno(errno, true), std::nullopt};
  Entry found;
  // A host directory may hold several spellings of one DOS name. Taking the smallest in byte order
  // makes the choice independent of the listing order: for "readme.txt", "README.TXT" wins over
  // "Readme.txt" because 'E' (45h) sorts before 'e' (65h).
  hostfs::EachName(dir, [&](std::string_view entry) {
    if (SameName(entry, name) && (!found.name || entry < *found.name))
      found.name = std::string(entry);
  });
  return found;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return hostfs::Stat(path, st) == 0 && S_ISDIR(st.st_mode);
}

// Roots and the host's current directory both pass through here, so that ComponentsBelow can
// compare them as text even when one was given through a link. A path that realpath cannot resolve
// is kept as given, less its trailing slashes.
std::string CanonicalDirectory(const std::string& path) {
  char buf[PATH_MAX];
  std::string out = ::realpath(path.c_str(), buf) ? buf : path;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The components of path below root, if root holds it.
std::optional<std::vector<std::string>> ComponentsBelow(const std::string& root,
                                                        const std::string& path) {
  std::string rest;
  if (root == "/") {
    if (path.empty() || path[0] != '/') return std::nullopt;
    rest = path.substr(1);
  } else {
    if (path.compare(0, root.size(), root) != 0) return std::nullopt;
    // The prefix has to end at a component boundary: root "/srv/c" holds "/srv/c/work" but not
    // "/srv/cd".
    if (path.size() > root.size() && path[root.size()] != '/') return std::nullopt;
    // When path equals root there is no slash to skip; the min keeps substr in range and leaves
    // rest empty, which gives an empty list rather than nullopt.
    rest = path.substr(std::min(path.size(), root.size() + 1));
  }
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t slash = rest.find('/', pos);
    if (slash == std::string::npos) slash = rest.size();
    if (slash > pos) parts.push_back(rest.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return parts;
}

}  // namespace

// The parameter is unsigned so that bytes from 80h up are not taken for negative values below 20h.
// A colon is refused here because Resolve has already removed the one after a drive letter.
bool IsInvalidNameByte(unsigned char c) {
  if (c < 0x20) return true;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '|':
    case ':':
    case '+':
    case '=':
    case ';':
    case ',':
    case '[':
    case ']':
      return true;
    default:
      return false;
  }
}

std::string DosUpper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), UpperByte);
  return out;
}

DosPaths::DosPaths(const std::map<char, std::string>& drives, const std::string& hostCwd) {
  for (const auto& [letter, dir] : drives) {
    const char upper = UpperByte(letter);
    // Keys 'C' and 'c' share one slot; the map visits 'C' first, so the directory given for 'c'
    // replaces it.
    if (upper < 'A' || upper > 'Z' || dir.empty()) continue;
    drives_[upper - 'A'] = Drive{CanonicalDirectory(dir), {}};
  }
  // Every drive that holds the host's current directory starts in it; the
  // current drive is the one whose root holds it most closely. Without one,
  // the first drive from C: on is current, at its root.
  const std::string cwd = CanonicalDirectory(hostCwd);
  size_t best = 0;
  bool placed = false;
  for (uint8_t i = 0; i < kDriveCount; ++i) {
    if (!drives_[i]) continue;
    auto parts = ComponentsBelow(drives_[i]->root, cwd);
    if (!parts) continue;
    drives_[i]->cwd = *parts;
    // Roots that hold cwd are all prefixes of it, so the longest is the closest, and on a tie the
    // lower letter stays. The drive's cwd is set before this test: with C: at /home/u, D: at
    // /home/u/work and cwd /home/u/work/x, C: starts in work/x, D: in x, and D: is current.
    if (placed && drives_[i]->root.size() <= best) continue;
    best = drives_[i]->root.size();
    placed = true;
    current_ = i;
  }
  if (!placed) {
    for (uint8_t i = 0; i < kDriveCount; ++i) {
      // Index 2 is C:, and the modulo brings A: and B: round last.
      const uint8_t d = static_cast<uint8_t>((i + 2) % kDriveCount);
      if (drives_[d]) {
        current_ = d;
        break;
      }
    }
  }
}

std::string DosPaths::HostPathOf(const Drive& drive,
                                 const std::vector<std::string>& components) const {
  std::string path = drive.root;
  for (const std::string& c : components) path = Join(path, c);
  return path;
}

DosResult<HostName> DosPaths::Resolve(std::string_view name) const {
  using R = DosResult<HostName>;
  // The host calls take zero-terminated strings, so a name with a zero inside would reach them cut
  // short.
  if (name.empty() || name.find('\0') != std::string_view::npos)
    return R::Fail(DosError::PathNotFound);
  HostName out;
  out.drive = current_;
  if (name.size() >= 2 && name[1] == ':') {
    const char letter = UpperByte(name[0]);
    if (letter < 'A' || letter > 'Z') return R::Fail(DosError::InvalidDrive);
    out.drive = static_cast<uint8_t>(letter - 'A');
    // What remains is relative to the named drive's own current directory, so "D:X" depends on D:
    // even while C: is current, and "D:" alone names that directory.
    name.remove_prefix(2);
  }
  if (!DriveExists(out.drive)) return R::Fail(DosError::InvalidDrive);
  const Drive& drive = *drives_[out.drive];

  std::vector<std::string> parts;  // DOS components, ".." and "." already applied
  size_t inherited = 0;            // the leading parts that are the current directory's
  if (!name.empty() && IsSeparator(name[0])) {
    name.remove_prefix(1);
  } else {
    parts = drive.cwd;
    inherited = parts.size();
  }
  if (!name.empty() && IsSeparator(name.back())) {
    out.endsInSeparator = true;
    name.remove_suffix(1);
  }
  std::vector<std::string_view> given;
  // The bound is inclusive so that a separator left at the end yields an empty component, which is
  // refused below. An empty name yields no component at all and stands for the starting directory.
  for (size_t pos = 0; pos <= name.size() && !name.empty();) {
    size_t end = pos;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    given.push_back(name.substr(pos, end - pos));
    pos = end + 1;
  }
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string_view c = given[i];
    const bool last = i + 1 == given.size();
    if (c.empty()) return R::Fail(DosError::PathNotFound);
    if (c == ".") continue;
    if (c == "..") {
      if (parts.empty()) return R::Fail(DosError::PathNotFound);
      parts.pop_back();
      // A part typed after ".." is not inherited, even at the same depth. From WORK\A, "..\B"
      // leaves WORK with inherited 1, and B is then looked up on the host.
      inherited = std::min(inherited, parts.size());
      continue;
    }
    for (unsigned char b : c) {
      if (IsInvalidNameByte(b)) return R::Fail(DosError::PathNotFound);
      if (b == '*' || b == '?') {
        if (!last) return R::Fail(DosError::PathNotFound);
        out.hasWildcards = true;
      }
    }
    parts.emplace_back(c);
  }

  // Match each component against the host; the components inherited from
  // the current directory are host names already and match themselves.
  std::string path = drive.root;
  out.isRoot = parts.empty();
  out.exists = true;
  out.isDirectory = true;
  // The current directory's own components, short of the last part: one
  // look-up of the directory they name stands for theirs while it is there.
  size_t first = 0;
  // The last part is left out because its own look-up must settle exists and isDirectory. With
  // three inherited parts and "x.txt", known is min(3, 3) = 3, and one stat replaces three
  // look-ups. If that directory is gone, the loop starts at the root and finds which part is
  // missing.
  if (const size_t known = std::min(inherited, parts.empty() ? 0 : parts.size() - 1); known > 0) {
    std::string dir = drive.root;
    for (size_t i = 0; i < known; ++i) dir = Join(dir, parts[i]);
    if (IsDirectory(dir)) {
      path = dir;
      first = known;
    }
  }
  for (size_t i = first; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // A pattern is not looked up, even if the host has a file literally named "*"; it takes the
    // branch for a missing last part, so hostPath ends in the pattern.
    const Entry found = out.hasWildcards && last ? Entry{} : FindEntry(path, parts[i]);
    if (found.error != DosError::None) return R::Fail(found.error);
    const std::optional<std::string>& host = found.name;
    if (!host) {
      // A missing directory on the way is an error, but a missing last part is a successful answer
      // with exists false, which RenameFile needs for its target.
      if (!last) return R::Fail(DosError::PathNotFound);
      out.exists = false;
      out.isDirectory = false;
      path = Join(path, parts[i]);
      break;
    }
    // The host's spelling replaces the typed one, so the same directory gives equal components
    // however its case was typed; IsCurrentDirectory compares them exactly.
    parts[i] = *host;
    path = Join(path, *host);
    const bool dir = IsDirectory(path);
    if (!last && !dir) return R::Fail(DosError::PathNotFound);
    if (last) out.isDirectory = dir;
  }
  out.hostPath = path;
  out.components = std::move(parts);
  return R{DosError::None, std::move(out)};
}

void DosPaths::SelectDrive(uint8_t drive) {
  if (DriveExists(drive)) current_ = drive;
}

uint8_t DosPaths::LastDrive() const {
  // The answer follows the highest mapped letter, not how many are mapped: C: and H: alone give 8.
  uint8_t last = 5;
  for (uint8_t i = 0; i < kDriveCount; ++i) {
    if (drives_[i]) last = std::max<uint8_t>(last, static_cast<uint8_t>(i + 1));
  }
  return last;
}

DosResult<std::string> DosPaths::CurrentDirectory(uint8_t drive) const {
  if (!DriveExists(drive)) return DosResult<std::string>::Fail(DosError::InvalidDrive);
  std::string out;
  for (const std::string& c : drives_[drive]->cwd) {
    if (!out.empty()) out += '\\';
    out += DosUpper(c);
  }
  return {DosError::None, out};
}

std::string DosPaths::CurrentHostDirectory(uint8_t drive) const {
  return DriveExists(drive) ? HostPathOf(*drives_[drive], drives_[drive]->cwd) : std::string();
}

uint16_t DosPaths::ChangeDirectory(std::string_view dosName) {
  auto r = Resolve(dosName);
  if (!r.Ok()) return r.error;
  if (!r.value.exists || !r.value.isDirectory || r.value.hasWildcards)
    return DosError::PathNotFound;
  // Each component counts one separator, one more than the joined text has, hence the + 1 in the
  // limit: WORK\SCRAWLER is 13 characters and sums to 14.
  size_t length = 0;
  for (const std::string& c : r.value.components) length += c.size() + 1;
  if (length > kMaxCurrentDirLength + 1) return DosError::PathNotFound;
  // This moves the directory of the drive named in the path; the current drive stays as it was.
  drives_[r.value.drive]->cwd = r.value.components;
  return DosError::None;
}

bool DosPaths::IsCurrentDirectory(uint8_t drive, const std::vector<std::string>& components) const {
  return DriveExists(drive) && drives_[drive]->cwd == components;
}

// hostPath is compared as it stands with the canonical roots; links in it are not resolved here.
std::string DosPaths::DosFormOf(const std::string& hostPath) const {
  // The drive whose root holds the path most closely names it.
  std::optional<uint8_t> best;
  std::vector<std::string> bestParts;
  for (uint8_t i = 0; i < kDriveCount; ++i) {
    if (!drives_[i] || (best && drives_[i]->root.size() <= drives_[*best]->root.size())) continue;
    if (auto parts = ComponentsBelow(drives_[i]->root, hostPath)) {
      best = i;
      bestParts = std::move(*parts);
    }
  }
  if (!best) return "";
  std::string out{static_cast<char>('A' + *best), ':'};
  for (const std::string& c : bestParts) out += "\\" + DosUpper(c);
  // The loop puts a backslash before each component, so only a bare root still needs one: "C:\"
  // rather than "C:".
  if (bestParts.empty()) out += '\\';
  return out;
}

}  // namespace pc
