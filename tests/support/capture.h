// Catches what the code under test writes to a file descriptor (standard
// output or error) until Release gives the descriptor back.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <string>

class FdCapture {
 public:
  explicit FdCapture(int fd) : fd_(fd), saved_(::dup(fd)) {
    if (::pipe(pipe_) == 0) {
      ::fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
      ::dup2(pipe_[1], fd_);
    }
  }
  ~FdCapture() { Release(); }
  FdCapture(const FdCapture&) = delete;
  FdCapture& operator=(const FdCapture&) = delete;

  // What was written so far, taken out of the pipe.
  std::string Take() {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
  }
  // Puts the descriptor back and returns what was written and not yet taken.
  std::string Release() {
    if (saved_ < 0) return "";
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
    std::string out = Take();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
    return out;
  }

 private:
  int fd_;
  int saved_;
  int pipe_[2] = {-1, -1};
};
