// board serve: answers telnet callers on a TCP port, each on the lowest free
// node, in a process of its own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>

#include "boardfiles.h"
#include "commands.h"
#include "door/hostrecords.h"
#include "session.h"
#include "settingsfile.h"

namespace board {

namespace {
constexpr int kMaxNodes = kNodes - 1;  // nodes 1..9; node 0 is the sysop's own
constexpr int kBacklog = 16;

// Carries signals from the handler into Serve's poll: one byte for each, holding the signal's
// number. Serve fills it before it installs the handler.
int signalPipe[2] = {-1, -1};
void OnSignal(int signal) {
  // write may be called in a signal handler, while logging or touching the session table may not;
  // that work waits for the main loop.
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

bool IsLoopback(const sockaddr* addr) {
  if (addr->sa_family == AF_INET) {
    const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(addr)->sin_addr.s_addr);
    return (a >> 24) == 127;
  }
  if (addr->sa_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a);
  }
  return false;
}

// Listens on HOST:PORT; only on the loopback unless remote callers are
// allowed. -1 with a reason otherwise.
int Listen(const std::string& where, bool allowRemote, std::string& error) {
  // The last colon divides, since an IPv6 address has colons of its own: "[::1]:2323" splits at 5
  // into "[::1]" and 2323, and the brackets come off below. Port 0 is accepted and lets the system
  // choose.
  const size_t colon = where.rfind(':');
  const std::optional<int64_t> port =
      colon == std::string::npos ? std::nullopt : ParseNumber(where.substr(colon + 1), 0, 65535);
  if (!port || colon == 0) {
    error = "--listen: '" + where + "' is not HOST:PORT";
    return -1;
  }
  std::string host = where.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(*port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = "--listen: " + host + ": " + ::gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  // A name may have several addresses; the first that can be listened on is taken. The loopback
  // test looks at the resolved address, not the name, and error keeps the last reason noted.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    if (!allowRemote && !IsLoopback(a->ai_addr)) {
      error = "--listen: " + host +
              " is not a loopback address; callers from elsewhere need --allow-remote";
      continue;
    }
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, kBacklog) != 0) {
      error = "--listen: cannot listen on " + where + ": " + std::strerror(errno);
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  return fd;
}

// Asks the socket itself, so that the log shows the real port when 0 was given.
uint16_t LocalPort(int fd) {
  sockaddr_storage addr{};
  socklen_t size = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  return addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                    : ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

// The door beside the board program, unless --door names one.
std::string DefaultDoor() {
  std::error_code ec;
  // The link names the running program whatever the current directory or PATH is.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "scrawler").string();
}

std::optional<std::string> BoardName(const std::string& dir, int nodes, std::string& error) {
  std::optional<std::string> name;
  // The files of all nodes in use are checked, so that a missing one stops the start and not a
  // later call; the name comes from node 1's.
  for (int node = 1; node <= nodes; ++node) {
    const std::string path = (std::filesystem::path(dir) / BoardConfigName(node)).string();
    const std::optional<std::string> bytes = ReadHostFile(path);
    if (!bytes || bytes->size() < door::BoardConfig::kSize) {
      error = path + " is missing (board init makes the board's files)";
      return std::nullopt;
    }
    if (!name) {
      door::BoardConfig config;
      std::memcpy(config.Bytes(), bytes->data(), door::BoardConfig::kSize);
      name = Printable(config.Get(door::BoardConfig::BoardName));
    }
  }
  return name;
}

// Which process serves which node, kept by the parent alone. A node is taken from the moment Add
// records its process until Reap or StopAll removes it.
class Nodes {
 public:
  explicit Nodes(int count) : count_(count) {}
  // The lowest free node, or 0.
  int Take() const {
    for (int node = 1; node <= count_; ++node) {
      bool taken = false;
      for (const auto& [pid, n] : sessions_) taken = taken || n == node;
      if (!taken) return node;
    }
    return 0;
  }
  // Add and Reap run in the same loop, so a session that ends at once is still recorded before it
  // is reaped.
  void Add(pid_t pid, int node) { sessions_[pid] = node; }
  // Reaps every session that ended and frees its node.
  void Reap() {
    // Several ended children may be announced by a single SIGCHLD, so this collects until waitpid
    // has none ready (0) or there are no children (-1).
    for (;;) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, WNOHANG);
      if (pid <= 0) return;
      const auto it = sessions_.find(pid);
      if (it == sessions_.end()) continue;
      LogNode(it->second, "free");
      sessions_.erase(it);
    }
  }
  // All sessions are told first and waited for afterwards, so they wind down side by side. The
  // wait has no time limit; an interrupted one is repeated, and any other error ends it.
  void StopAll() {
    for (const auto& [pid, node] : sessions_) ::kill(pid, SIGTERM);
    while (!sessions_.empty()) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, 0);
      if (pid < 0 && errno != EINTR) break;
      if (pid > 0) sessions_.erase(pid);
    }
  }

 private:
  int count_;
  std::map<pid_t, int> sessions_;
};
}  // namespace

// Arguments, files and the door are checked before the port is opened, so a faulty setup takes no
// callers. From then on the parent only accepts, forks and reaps; each talk with a caller happens
// in a child.
int Serve(const std::vector<std::string>& args) {
  std::string error;
  const auto line = ParseArguments(args,
                                   {{"--listen", true},
                                    {"--nodes", true},
                                    {"--door", true},
                                    {"--fossil", false},
                                    {"--charset", true},
                                    {"--time-left", true},
                                    {"--allow-remote", false},
                                    {"--settings", true},
                                    {"--console-group", true}},
                                   error);
  if (!line) return Fail(kUsageFault, "serve: " + error);
  // The doors get the file's settings with the board's environment.
  const std::optional<std::string> settingsFile = line->Value("--settings");
  if (settingsFile && !ApplySettingsFile(*settingsFile, error)) {
    return Fail(kUsageFault, "serve: " + error);
  }
  const std::optional<std::string> where = line->Value("--listen");
  if (!where) return Fail(kUsageFault, "serve: --listen HOST:PORT is needed");
  const std::optional<int64_t> nodes =
      ParseNumber(line->Value("--nodes").value_or("1"), 1, kMaxNodes);
  if (!nodes) return Fail(kUsageFault, "serve: --nodes: a number of nodes from 1 to 9");
  // The drop file keeps the minutes in a signed 16-bit field, hence the upper limit.
  const std::optional<int64_t> minutes =
      ParseNumber(line->Value("--time-left").value_or("60"), 1, INT16_MAX);
  if (!minutes) return Fail(kUsageFault, "serve: --time-left: minutes from 1 to 32767");

  ServeSettings settings;
  settings.dir = line->dir;
  settings.fossil = line->Value("--fossil").has_value();
  settings.minutes = static_cast<int>(*minutes);
  settings.consoleGroup = line->Value("--console-group").value_or("");
  const std::string charset = line->Value("--charset").value_or("cp437");
  if (charset == "utf8") {
    settings.charset = ServeSettings::Charset::Utf8;
  } else if (charset == "ask") {
    settings.charset = ServeSettings::Charset::Ask;
  } else if (charset != "cp437") {
    return Fail(kUsageFault, "serve: --charset: cp437, utf8 or ask");
  }
  const std::string door = line->Value("--door").value_or(DefaultDoor());
  // A missing or non-executable door is found now, not by the first caller.
  if (::access(door.c_str(), X_OK) != 0) {
    return Fail(kUsageFault, "serve: " + door + " is no program (--door PATH)");
  }
  // The door starts in the board's directory: name it from here.
  settings.door = std::filesystem::absolute(door).string();
  const std::optional<std::string> name = BoardName(line->dir, static_cast<int>(*nodes), error);
  if (!name) return Fail(kFileFault, "serve: " + error);
  settings.boardName = *name;
  const std::optional<std::string> dosDir = DosDirOf(line->dir, error);
  if (!dosDir) return Fail(kUsageFault, "serve: " + error);
  settings.dosDir = *dosDir;

  const int listenFd = Listen(*where, line->Value("--allow-remote").has_value(), error);
  if (listenFd < 0) return Fail(kUsageFault, "serve: " + error);

  // Has to exist before the handlers that write to it. Non-blocking serves both ends: the handler
  // cannot hang on a full pipe, and the loop below can read until it is empty.
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return Fail(kFileFault, "serve: no pipe");
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);

  Log("answering callers on port " + std::to_string(LocalPort(listenFd)) + " with nodes 1 to " +
      std::to_string(*nodes) + (settings.fossil ? " through the FOSSIL" : ""));
  Nodes sessions(static_cast<int>(*nodes));
  for (;;) {
    pollfd p[2] = {{listenFd, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
    // SIGCHLD only wakes the loop for Reap; one of the other three signals stops the board. The
    // pipe is drained whole, or poll would return at once again.
    bool stop = false;
    char signal;
    while (::read(signalPipe[0], &signal, 1) == 1) stop = stop || signal != SIGCHLD;
    // Done before a call is accepted, so that a node just freed can go to the caller now waiting.
    sessions.Reap();
    if (stop) break;
    if (!(p[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listenFd, nullptr, nullptr, 0);
    if (fd < 0) continue;
    // Echoes are often a single byte; without this they could be held back to be joined with later
    // ones.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const int node = sessions.Take();
    if (node == 0) {
      // Sent by the parent itself, with no telnet options and no reply awaited.
      const std::string busy = "\r\nAll nodes are busy; please call again later.\r\n";
      [[maybe_unused]] const ssize_t n = ::send(fd, busy.data(), busy.size(), MSG_NOSIGNAL);
      ::close(fd);
      Log("a caller found every node busy");
      continue;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(listenFd);
      ::close(signalPipe[0]);
      ::close(signalPipe[1]);
      // The pipe is closed in the child, so the inherited SIGCHLD handler must go before the
      // session starts a door, whose end would set it off.
      std::signal(SIGCHLD, SIG_DFL);
      // RunSession comes back when the call is over. The _exit after it keeps the child out of the
      // accept loop and from flushing output buffers copied from the parent.
      RunSession(settings, node, fd);
      ::_exit(0);
    }
    ::close(fd);
    // The parent's copy of the socket is closed either way, or the line would stay open after the
    // session. If fork failed, that hangs up on the caller and the node stays free.
    if (pid > 0) sessions.Add(pid, node);
  }
  // Returns once the sessions are gone, so "stopped" is logged after their last lines.
  sessions.StopAll();
  ::close(listenFd);
  Log("stopped");
  return kDone;
}

}  // namespace board
