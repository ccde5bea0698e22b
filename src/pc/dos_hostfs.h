// The host file-system calls of the emulated DOS where a failure of the host
// must reach the program as a DOS error: a test can fail them (an EIO that a
// disk or a network share gives now and then) or watch them through a hook.
//
// A network file system answers a name whose file another host replaced
// with ESTALE until it looks the name up afresh: the calls on a name try it
// again, a few times. A rename never takes a flag a file system may refuse
// without a way around it.
//
// Where the file system may fall silent, the calls are bounded (pc/dos_bounded.h).
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "pc/dos_bounded.h"

namespace pc::hostfs {

enum class Call { Stat, Lstat, SyncDirectory, Open, Unlink, RenameNoReplace, Link, Rename };

// Sees each call on a name before it is made, on the call's thread: 0 lets
// it go on, an errno fails it (and a hook that waits is a share that does
// not answer).
using FaultHook = std::function<int(Call, const std::string& path)>;
// An empty hook removes it.
void SetFaultHook(FaultHook hook);

// As stat(2), lstat(2), open(2) and unlink(2): 0 (a descriptor for Open), or
// -1 with errno set.
int Stat(const std::string& path, struct stat& st);
int Lstat(const std::string& path, struct stat& st);
int Open(const std::string& path, int flags, mode_t perms);
int Unlink(const std::string& path);

// Gives a file a new name that nothing has, never replacing a file that has
// it (EEXIST). Where the file system refuses rename flags, a hard link makes
// the new name and the old one goes; where it takes no hard links either, a
// plain rename follows a look-up that found the name free. 0 or an errno.
int RenameNoReplace(const std::string& from, const std::string& to);

// Puts a directory's entries on the disk (after a rename in it). 0 or an
// errno; a file system that cannot sync a directory is no failure.
int SyncDirectory(const std::string& dir);

// As access(2), and each name in a directory (none where it cannot be read).
int Access(const std::string& path, int mode);
void EachName(const std::string& dir, const std::function<void(std::string_view)>& visit);

// Another description of an open file (a lock on it meets the file's own).
int Reopen(int fd, int flags);

// The calls on a descriptor, as fstat(2), pread(2), pwrite(2), fsync(2),
// ftruncate(2), fcntl(2) with a lock and close(2).
int Fstat(int fd, struct stat& st);
ssize_t Pread(int fd, void* data, size_t count, off_t at);
ssize_t Pwrite(int fd, const void* data, size_t count, off_t at);
int Fsync(int fd);
int Ftruncate(int fd, off_t length);
int Lock(int fd, int command, struct flock& lock);
int Close(int fd);

// The directory a host path is in.
std::string ParentOf(const std::string& path);

}  // namespace pc::hostfs
