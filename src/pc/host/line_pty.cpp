#include "pc/host/line_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pc/host/hangup.h"

namespace pc {

namespace {
// The master reports a hang-up while no process has the slave open.
bool SlaveOpen(int master) {
  pollfd p{master, POLLIN, 0};
  ::poll(&p, 1, 0);
  return !(p.revents & POLLHUP);
}
}  // namespace

std::unique_ptr<PtyLine> PtyLine::Create(const std::string& link, std::string* error) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (error) *error = std::string("cannot create a pty: ") + std::strerror(errno);
    if (master >= 0) ::close(master);
    return nullptr;
  }
  termios t{};
  ::tcgetattr(master, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(master, TCSANOW, &t);
  const char* slave = ::ptsname(master);
  // Opened and closed once, the slave counts as closed: the master reports a
  // hang-up until a caller opens it.
  if (slave) {
    const int once = ::open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (once >= 0) ::close(once);
  }
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(link.c_str());
  if (!slave || ::symlink(slave, link.c_str()) != 0) {
    if (error) *error = "cannot link " + link + ": " + std::strerror(errno);
    ::close(master);
    return nullptr;
  }
  return std::unique_ptr<PtyLine>(new PtyLine(master, link));
}

void PtyLine::AwaitCaller() {
  // An open of the slave is watched for, so the wait costs nothing; should
  // the watch fail, the slave is looked at every kLookUs.
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  const char* slave = ::ptsname(master_);
  const bool watching = watch >= 0 && slave && ::inotify_add_watch(watch, slave, IN_OPEN) >= 0;
  while (!SlaveOpen(master_) && !HangUpSignalled()) {
    if (watching) {
      WaitReadableUnlessHungUp(watch, -1);
      char events[4096];
      while (::read(watch, events, sizeof events) > 0) {
      }
    } else {
      WaitReadableUnlessHungUp(-1, static_cast<int>(kLookUs / 1000));
    }
  }
  if (watch >= 0) ::close(watch);
}

PtyLine::~PtyLine() {
  Drop();
  ::unlink(link_.c_str());
  ::close(master_);
}

int64_t PtyLine::DeadlineUs() const {
  const int64_t d = FdLine::DeadlineUs();
  return Connected() ? d : std::min(d, lastUs_ + kLookUs);
}

void PtyLine::Poll(int64_t nowUs) {
  lastUs_ = nowUs;
  const bool open = SlaveOpen(master_);
  if (!open) cutOff_ = false;
  if (open && !cutOff_ && !Connected()) Attach(master_, master_, false);
  if (!open && Connected()) Drop();
}

void PtyLine::HangUp() {
  cutOff_ = true;
  Drop();
}

}  // namespace pc
