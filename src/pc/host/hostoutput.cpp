#include "pc/host/hostoutput.h"

#include <unistd.h>

#include <cerrno>

namespace pc {

bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

void StandardOutputRelay::Write(const char* bytes, size_t count) {
  if (holding_) {
    held_.append(bytes, count);
  } else {
    WriteAll(fd_, bytes, count);
  }
}

void StandardOutputRelay::Release() {
  holding_ = false;
  WriteAll(fd_, held_.data(), held_.size());
  held_.clear();
}

}  // namespace pc
