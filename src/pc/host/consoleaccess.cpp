/*
 * Sets up the Unix stream socket a console attaches to, decides who may use it, and carries bytes
 * and descriptors across it. ListenForConsoles checks the path, the directory and the group before
 * it touches a socket left at the path, and binds last. The listener it returns is then what
 * PeerMayAttach judges each connection by. ConnectToConsole is the other end, and the last two
 * functions work on a connected socket of either side. Functions that take error or who write
 * through it without a null test, so callers must pass a string.
 */
#include "pc/host/consoleaccess.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace pc {

namespace {

// The path must be shorter than sun_path so that a zero from the clearing above the copy still
// ends it: with an array of 108 bytes, 107 is the longest path.
bool Address(const std::string& path, sockaddr_un& address, std::string* error) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    *error =
        "a socket's path must have 1 to " + std::to_string(sizeof address.sun_path - 1) + " bytes";
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// "run/node" gives "run", "/node" gives "/", and a bare "node" gives ".", the current directory.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Nobody but the door's user may make or swap names in the directory.
bool SafeDirectory(const std::string& directory, std::string* error) {
  struct stat st;
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = directory + " is no directory";
    return false;
  }
  // The sticky bit makes no difference: a shared directory of mode 1777 is refused because others
  // can write to it.
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *error = directory + " must be the door's user's own, writable by nobody else";
    return false;
  }
  return true;
}

// What lies at path may go: a socket of ours that nobody answers on.
bool ClearStale(const std::string& path, const sockaddr_un& address, std::string* error) {
  struct stat st;
  // lstat looks at the name itself, so a symbolic link is judged as a link and refused below,
  // wherever it points. ENOENT means there is nothing to clear.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
    *error = path + " is there and is no console socket of the door's user";
    return false;
  }
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A listening node accepts the connection into its queue even before it calls accept, while a
  // socket file whose process has gone refuses it.
  const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address),
                                            sizeof address) == 0;
  if (probe >= 0) ::close(probe);
  if (live) {
    *error = "another node's console is at " + path;
    return false;
  }
  // A name that vanished in the meantime is as good as one removed here.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// peer.gid is only the process's effective group; its supplementary groups have to be asked for
// separately.
bool InGroup(const ucred& peer, int fd, gid_t group) {
  if (peer.gid == group) return true;
  std::vector<gid_t> groups(64);
  socklen_t size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) != 0) {
    if (errno != ERANGE) return false;
    // The kernel has put the size it needs into size: for 100 groups of 4 bytes that is 400, so
    // the list grows to 100 entries for the second try.
    groups.resize(size / sizeof(gid_t));
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) != 0) return false;
  }
  // Cut down to what the kernel filled in; otherwise the zeros left over would pass for membership
  // of group 0.
  groups.resize(size / sizeof(gid_t));
  for (gid_t g : groups) {
    if (g == group) return true;
  }
  return false;
}

}  // namespace

// The result's fd stays -1 until every step has succeeded. group may already be set by then, so fd
// is what tells success from failure.
ConsoleListener ListenForConsoles(const std::string& path, const std::string& group,
                                  std::string* error) {
  ConsoleListener listener;
  sockaddr_un address;
  if (!Address(path, address, error) || !SafeDirectory(DirectoryOf(path), error)) return listener;
  if (!group.empty()) {
    const struct group* found = ::getgrnam(group.c_str());
    if (!found) {
      *error = "no group " + group;
      return listener;
    }
    listener.group = found->gr_gid;
  }
  if (!ClearStale(path, address, error)) return listener;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = std::strerror(errno);
    return listener;
  }
  // Made with no permission for anyone else from its first moment.
  const mode_t saved = ::umask(0177);
  // bind creates the socket file, and the umask of 0177 leaves it mode 0600.
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(saved);
  bool ready = bound && ::listen(fd, 8) == 0;
  if (ready && listener.group) {
    // The group changes before the mode opens up, so the file's former group never gets access. An
    // owner of -1 leaves the owner as it is.
    ready = ::chown(path.c_str(), static_cast<uid_t>(-1), *listener.group) == 0 &&
            ::chmod(path.c_str(), 0660) == 0;
  }
  // The reason is taken from errno before unlink and close can overwrite it.
  if (!ready) {
    *error = std::strerror(errno);
    // The name is removed only if this bind made it; after a failed bind, whatever is there
    // belongs to someone else.
    if (bound) ::unlink(path.c_str());
    ::close(fd);
    return listener;
  }
  listener.fd = fd;
  return listener;
}

// who is filled in for a peer that is let in as well as for one refused.
bool PeerMayAttach(int fd, const ConsoleListener& listener, std::string* who) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    *who = "a process whose credentials cannot be read";
    return false;
  }
  *who = "user " + std::to_string(peer.uid) + " (process " + std::to_string(peer.pid) + ")";
  return peer.uid == ::geteuid() || (listener.group && InGroup(peer, fd, *listener.group));
}

int ConnectToConsole(const std::string& path, std::string* error) {
  sockaddr_un address;
  if (!Address(path, address, error)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    *error = path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// On a stream socket a descriptor needs at least one byte to travel with, so bytes must not be
// empty when one is passed. After false, part of the bytes may already have gone, and sending them
// again would repeat that part.
bool SendWithDescriptor(int fd, const std::string& bytes, int passed) {
  iovec part{const_cast<char*>(bytes.data()), bytes.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (passed >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &passed, sizeof(int));
  }
  ssize_t sent;
  do {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
    // process.
    sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(bytes.size());
}

// *passed must be negative on entry for a descriptor to be kept. With a null passed, every one
// received is closed.
ssize_t ReceiveWithDescriptor(int fd, char* buffer, size_t size, int* passed) {
  iovec part{buffer, size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (n < 0) return n;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // The header's own length is taken off first: where CMSG_LEN(0) is 16, a cmsg_len of 24 means
    // two descriptors.
    const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int received;
      std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      // Received descriptors are already open in this process, so those not kept must be closed or
      // they would leak.
      if (passed && *passed < 0) {
        *passed = received;
      } else {
        ::close(received);
      }
    }
  }
  return n;
}

}  // namespace pc
