// The host file-system calls of the emulated DOS where a failure of the host
// must reach the program as a DOS error: a test can fail them (an EIO that a
// disk or a network share gives now and then) or watch them through a hook.
#pragma once
#include <sys/stat.h>

#include <functional>
#include <string>

namespace pc::hostfs {

enum class Call { Stat, Lstat, SyncDirectory };

// Sees each call before it is made: 0 lets it go on, an errno fails it.
using FaultHook = std::function<int(Call, const std::string& path)>;
// An empty hook removes it.
void SetFaultHook(FaultHook hook);

// As stat(2) and lstat(2): 0, or -1 with errno set.
int Stat(const std::string& path, struct stat& st);
int Lstat(const std::string& path, struct stat& st);

// Puts a directory's entries on the disk (after a rename in it). 0 or an
// errno; a file system that cannot sync a directory is no failure.
int SyncDirectory(const std::string& dir);

// The directory a host path is in.
std::string ParentOf(const std::string& path);

}  // namespace pc::hostfs
