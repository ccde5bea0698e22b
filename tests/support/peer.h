// Another DOS process on the host for the tests of file sharing: the
// share_peer program (tests/pc/peer), which opens a file with a DOS mode and
// holds it until it is released or killed.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

// Where the programs are built: DOOR_BUILD_DIR, or beside this test program.
inline std::string BuildDir() {
  if (const char* dir = std::getenv("DOOR_BUILD_DIR")) return dir;
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.find_last_of('/'));
}

// Another process on the host, holding a file open with a DOS mode.
class Peer {
 public:
  Peer(const char* verb, uint8_t mode, const std::string& hostPath) {
    const std::string program = BuildDir() + "/share_peer";
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char modeText[8];
    std::snprintf(modeText, sizeof modeText, "%x", mode);
    std::vector<std::string> args = {program, verb, modeText, hostPath};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toPeer_ = in[1];
    fromPeer_ = out[0];
  }
  ~Peer() {
    if (toPeer_ >= 0) ::close(toPeer_);
    if (fromPeer_ >= 0) ::close(fromPeer_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  // What DOS answered the peer: "ok" or "error N" (or why there is nothing).
  std::string Answer() {
    if (pid_ <= 0) return "not started";
    std::string line;
    char c;
    while (line.empty() || line.back() != '\n') {
      pollfd p{fromPeer_, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0 || ::read(fromPeer_, &c, 1) != 1) return "no answer: " + line;
      line += c;
    }
    line.pop_back();
    return line;
  }
  // Lets the peer close its file and end, and waits for it.
  void Release() {
    ::close(toPeer_);
    toPeer_ = -1;
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int toPeer_ = -1;
  int fromPeer_ = -1;
};
