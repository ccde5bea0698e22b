// board consoles: the nodes that have a sysop's console, found as their
// sockets (CONSOLEn beside the node's drop file, in a board directory or in
// a node directory of the bridge), each asked how it stands.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>

#include "boardfiles.h"
#include "commands.h"
#include "door/hostrecords.h"
#include "pc/host/consoleaccess.h"
#include "pc/host/consolewire.h"

namespace board {

namespace {

namespace fs = std::filesystem;
namespace wire = pc::wire;

// The node's answer to a status query: "name value" lines.
std::map<std::string, std::string> AskStatus(const std::string& path, std::string& error) {
  // An empty map means no usable answer, with the reason in error. The exchange is one Hello in
  // the Status role and the first whole message that comes back.
  std::map<std::string, std::string> status;
  const int fd = pc::ConnectToConsole(path, &error);
  if (fd < 0) return status;
  std::string hello;
  wire::Append(hello, wire::Type::Hello, std::string(1, static_cast<char>(wire::Role::Status)));
  wire::Reader reader;
  wire::Type type{};
  std::string payload;
  if (pc::SendWithDescriptor(fd, hello, -1)) {
    // The limit holds for each recv, so a node that hangs cannot stall the list of the others for
    // good.
    timeval wait{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[512];
    ssize_t n;
    // The reader is asked before the socket, since an answer may arrive in pieces; recv runs only
    // while no message is whole. A timeout, an error or a closed socket ends the loop with type as
    // it was.
    while (!reader.Next(type, payload) && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
      reader.Feed(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  // A refusal carries its reason as the payload, which takes the place of the general "no answer"
  // below.
  if (type == wire::Type::Refused) error = payload;
  if (type != wire::Type::Status) {
    if (error.empty()) error = "no answer";
    return status;
  }
  size_t at = 0;
  while (at < payload.size()) {
    // With no newline left, find gives npos and min turns it into the payload's end, so the last
    // line needs no newline. "since 100\nattached 2" splits at 9 and then at 20, giving since =
    // "100" and attached = "2".
    const size_t end = std::min(payload.find('\n', at), payload.size());
    const std::string line = payload.substr(at, end - at);
    const size_t blank = line.find(' ');
    // Only the first blank divides, so a value may hold blanks; a line without one is passed over.
    if (blank != std::string::npos) status[line.substr(0, blank)] = line.substr(blank + 1);
    at = end + 1;
  }
  return status;
}

std::string CallerBeside(const fs::path& socket, int node) {
  const std::optional<std::string> bytes =
      ReadHostFile((socket.parent_path() / DropFileName(node)).string());
  // The size is checked before the copy, which takes exactly kSize bytes; a longer file is
  // accepted and its tail ignored.
  if (!bytes || bytes->size() < door::DoorInfo::kSize) return "(no drop file)";
  door::DoorInfo info;
  std::copy_n(bytes->begin(), door::DoorInfo::kSize, info.Bytes());
  return Printable(info.Get(door::DoorInfo::UserName));
}

// The board's number of the node: a bridge's node directory NODEn says it.
std::string NodeOf(const fs::path& socket, int node) {
  const std::string dir = socket.parent_path().filename().string();
  // "NODE12" gives "12". The length test keeps out a bare "NODE", for which all_of would be true
  // over no characters; such a directory falls back to the digit of the socket's name.
  if (dir.size() > 4 && dir.starts_with("NODE") &&
      std::all_of(dir.begin() + 4, dir.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return dir.substr(4);
  }
  return std::to_string(node);
}

std::string TimeText(const std::string& epoch) {
  const time_t when = static_cast<time_t>(std::stoll(epoch));
  tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

void List(const fs::path& socket, int node) {
  std::string error;
  const auto status = AskStatus(socket.string(), error);
  std::cout << "node " << NodeOf(socket, node) << "  " << socket.string() << "  ";
  // "since" is the mark of a good answer: without it the node is listed with the reason, and the
  // remaining nodes still get their turn.
  if (status.count("since") == 0) {
    std::cout << "does not answer: " << error << "\n";
    return;
  }
  // A node that does not say how many are attached is shown as having nobody.
  const std::string attached = status.count("attached") ? status.at("attached") : "0";
  std::cout << "\"" << CallerBeside(socket, node) << "\"  since " << TimeText(status.at("since"))
            << "  " << (attached == "0" ? "nobody attached" : attached + " attached")
            << (status.count("keyboard") && status.at("keyboard") == "held" ? ", keyboard held"
                                                                            : "")
            << "\n";
}

// The sockets in dir and in the directories below it, two levels down
// (a bridge's NODES/NODEn).
void Find(const fs::path& dir, int depth, std::vector<std::pair<fs::path, int>>& found) {
  // A directory that cannot be opened gives an empty iteration here instead of an exception, so
  // the search goes on elsewhere.
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    // Seven letters and one digit: CONSOLE3 matches, CONSOLE12 does not.
    if (entry.is_socket(error) && name.size() == 8 && name.starts_with("CONSOLE") &&
        name[7] >= '0' && name[7] <= '9') {
      found.emplace_back(entry.path(), name[7] - '0');
    } else if (depth > 0 && entry.is_directory(error) && !entry.is_symlink(error)) {
      // Starting from depth 2, DIR/NODES is searched with 1 and DIR/NODES/NODE3 with 0, where the
      // descent ends. Links to directories are not followed, so a link back up cannot repeat the
      // search.
      Find(entry.path(), depth - 1, found);
    }
  }
}

}  // namespace

int Consoles(const std::vector<std::string>& args) {
  if (args.empty()) return Fail(kUsageFault, "consoles: DIR is needed");
  std::vector<std::pair<fs::path, int>> found;
  for (const std::string& dir : args) {
    // Nothing is listed until each DIR has passed, so a wrong one ends the command before any
    // output.
    if (!fs::is_directory(dir)) return Fail(kUsageFault, "consoles: " + dir + " is no directory");
    Find(fs::absolute(dir), 2, found);
  }
  // Directory order is unspecified; sorting by path makes the list repeatable.
  std::sort(found.begin(), found.end());
  if (found.empty()) std::cout << "no node has a console here\n";
  for (const auto& [socket, node] : found) List(socket, node);
  return kDone;
}

}  // namespace board
