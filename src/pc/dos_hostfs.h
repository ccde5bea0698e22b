// The host file-system calls of the emulated DOS where a failure of the host
// must reach the program as a DOS error: a test can fail them (an EIO that a
// disk or a network share gives now and then) or watch them through a hook.
//
// A network file system answers a name whose file another host replaced
// with ESTALE until it looks the name up afresh: the calls on a name try it
// again, a few times. A rename never takes a flag a file system may refuse
// without a way around it.
#pragma once
#include <sys/stat.h>

#include <functional>
#include <string>

namespace pc::hostfs {

enum class Call { Stat, Lstat, SyncDirectory, Open, Unlink, RenameNoReplace, Link, Rename };

// Sees each call before it is made: 0 lets it go on, an errno fails it.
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

// The directory a host path is in.
std::string ParentOf(const std::string& path);

}  // namespace pc::hostfs
