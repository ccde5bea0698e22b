// Who may reach a node's console socket. The socket is made readable and
// writable by the door's user alone (or by a group the sysop names, too), in
// a directory that is that user's own and that nobody else may write to; and
// each process that connects is checked by its credentials, not only by the
// file's mode: the door's user, or a member of the group.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

namespace pc {

struct ConsoleListener {
  int fd = -1;
  std::optional<gid_t> group;  // its members may attach too
};

// Listens at path. A socket left there by a node that has gone is replaced;
// a live one, anything that is not a socket, or an unsafe directory is
// refused with the reason.
ConsoleListener ListenForConsoles(const std::string& path, const std::string& group,
                                  std::string* error);
// Whether the process at the other end of a connection may attach; who
// names it for a refusal.
bool PeerMayAttach(int fd, const ConsoleListener& listener, std::string* who);

// The console program's side: a connection to the node at path.
int ConnectToConsole(const std::string& path, std::string* error);

// Sends bytes, with a descriptor passed along when passed >= 0.
bool SendWithDescriptor(int fd, const std::string& bytes, int passed);
// Reads what has arrived without waiting; a descriptor passed with it is
// kept in *passed (the caller closes it), others are closed. The result is
// as read(2)'s.
ssize_t ReceiveWithDescriptor(int fd, char* buffer, size_t size, int* passed);

}  // namespace pc
