// The program's standard output on the host. While a full-screen console owns
// the terminal the text is on the screen already; a copy is kept and written
// out once the terminal is given back, so that the sysop loses none of it.
#pragma once
#include <cstddef>
#include <string>

namespace pc {

// Writes everything, going on after short writes and interrupted calls.
bool WriteAll(int fd, const char* bytes, size_t count);

class StandardOutputRelay {
 public:
  explicit StandardOutputRelay(int fd = 1) : fd_(fd) {}
  void Write(const char* bytes, size_t count);
  // From now on keep a copy instead of writing.
  void Hold() { holding_ = true; }
  // Writes the copy, then writes straight through again.
  void Release();

 private:
  int fd_;
  bool holding_ = false;
  std::string held_;
};

}  // namespace pc
