// Fuzz target for DOS names. A small tree stands in a temporary directory,
// C: at its root and D: at its DIR folder, which is current. The input is a
// name to change to, a newline and a name to resolve (or a name alone).
// Checked: a name resolves inside its drive, to host components that are
// real names (no "", ".", ".." or separators); either separator and any case
// of the letters resolve alike; the DOS form of what exists resolves back to
// it; a current directory after a change fits in DOS's 64 bytes and resolves
// to where the change went.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "pc/dos_paths.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The tree, removed when the program ends.
struct Tree {
  std::string root;
  Tree() {
    char tmpl[] = "/tmp/dospaths_fuzz.XXXXXX";
    root = std::filesystem::canonical(::mkdtemp(tmpl));
    for (const char* dir : {"DIR/Inner", "DIR/two words", "Sub"}) {
      std::filesystem::create_directories(root + "/" + dir);
    }
    for (const char* file : {"readme.txt", "DIR/WALL.DAT", "DIR/Inner/x.y", "Sub/noext"}) {
      std::ofstream(root + "/" + file) << "x";
    }
  }
  ~Tree() { std::filesystem::remove_all(root); }
};

const Tree& TheTree() {
  static const Tree tree;
  return tree;
}

std::string Replace(std::string_view text, char from, char to) {
  std::string out(text);
  for (char& c : out) {
    if (c == from) c = to;
  }
  return out;
}

// Checks a name's resolution and returns it.
pc::DosResult<pc::HostName> Resolve(const pc::DosPaths& paths, std::string_view name) {
  const auto r = paths.Resolve(name);
  const auto slashes = paths.Resolve(Replace(name, '\\', '/'));
  Check(slashes.error == r.error);
  const auto upper = paths.Resolve(pc::DosUpper(name));
  Check(upper.error == r.error);
  if (!r.Ok()) return r;
  const pc::HostName& host = r.value;
  Check(slashes.value.hostPath == host.hostPath && slashes.value.exists == host.exists);
  if (host.exists) Check(upper.value.hostPath == host.hostPath);

  Check(paths.DriveExists(host.drive));
  std::string path = TheTree().root + (host.drive == 3 ? "/DIR" : "");
  for (const std::string& c : host.components) {
    Check(!c.empty() && c != "." && c != ".." && c.find_first_of("/\\") == std::string::npos &&
          c.find('\0') == std::string::npos);
    path += "/" + c;
  }
  Check(path == host.hostPath);
  Check(host.isRoot == host.components.empty());
  if (host.exists) {
    const std::string dos = paths.DosFormOf(host.hostPath);
    Check(!dos.empty());
    const auto back = paths.Resolve(dos);
    Check(back.Ok() && back.value.exists && back.value.hostPath == host.hostPath);
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Tree& tree = TheTree();
  pc::DosPaths paths({{'C', tree.root}, {'D', tree.root + "/DIR"}}, tree.root + "/DIR");
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  if (newline != std::string_view::npos) {
    const std::string_view dir = input.substr(0, newline);
    input.remove_prefix(newline + 1);
    const auto target = Resolve(paths, dir);
    if (paths.ChangeDirectory(dir) == pc::DosError::None) {
      Check(target.Ok() && target.value.exists && target.value.isDirectory);
      const uint8_t drive = target.value.drive;
      const auto cwd = paths.CurrentDirectory(drive);
      Check(cwd.Ok() && cwd.value.size() <= pc::kMaxCurrentDirLength);
      Check(paths.CurrentHostDirectory(drive) == target.value.hostPath);
      const std::string letter{static_cast<char>('A' + drive), ':', '\\'};
      const auto again = paths.Resolve(letter + cwd.value);
      Check(again.Ok() && again.value.hostPath == target.value.hostPath);
    }
  }
  Resolve(paths, input);
  return 0;
}
