// The cost of a post where the wall lies: a local directory beside each
// directory given (a network share's mount), in the same run. A post is a
// whole run of build/scrawler, headless, its keys typed at once: start, the
// wall shown, the save under the lock, the end. Figures: the median and the
// 90th percentile of the wall time of a post with one node at a time, its
// processor time (user and system, by wait4), and posts a second with
// several nodes posting at once.
//   post_bench [--runs N] [--nodes N] DIR...
// With the tests' GlusterFS cluster (as root):
//   /usr/bin/python3 tests/cluster/cluster.py build/post_bench
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace fs = std::filesystem;

struct Post {
  pid_t pid = -1;
  bench::Clock::time_point start;
};

Post StartPost(const fs::path& door, const fs::path& dir, int n) {
  Post post{-1, bench::Clock::now()};
  post.pid = fork();
  if (post.pid == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(127);
    std::string keys = "DOORPC_KEYS=yentry " + std::to_string(n) + "<Enter>";
    char console[] = "DOORPC_CONSOLE=none";
    char path[] = "PATH=/usr/bin:/bin";
    char* env[] = {keys.data(), console, path, nullptr};
    char* argv[] = {const_cast<char*>(door.c_str()), nullptr};
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    execve(argv[0], argv, env);
    _exit(127);
  }
  return post;
}

// Waits for a post: its wall time in ms, and its processor time added to cpuMs.
double EndPost(const Post& post, double& cpuMs, bool& ok) {
  int status = 0;
  rusage used{};
  wait4(post.pid, &status, 0, &used);
  ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  cpuMs += (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1e3 +
           (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e3;
  return bench::MicrosecondsSince(post.start) / 1e3;
}

void Measure(const fs::path& door, const std::string& label, const fs::path& dir, int runs,
             int nodes) {
  fs::remove(dir / "SCRAWLER.DAT");
  bool ok = true;
  double cpuMs = 0;
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) ms.push_back(EndPost(StartPost(door, dir, i), cpuMs, ok));
  std::sort(ms.begin(), ms.end());
  const double p90 = ms[ms.size() * 9 / 10];
  const auto start = bench::Clock::now();
  std::vector<Post> posts;
  for (int i = 0; i < runs; ++i) {
    posts.push_back(StartPost(door, dir, i));
    if (static_cast<int>(posts.size()) == nodes || i == runs - 1) {
      double unused = 0;
      for (const Post& p : posts) EndPost(p, unused, ok);
      posts.clear();
    }
  }
  const double seconds = bench::MicrosecondsSince(start) / 1e6;
  std::printf(
      "%-28s one node: %7.1f ms a post (median; 90th percentile %.1f ms), %.1f ms of CPU; "
      "%d nodes at once: %.1f posts a second%s\n",
      label.c_str(), bench::Median(ms), p90, cpuMs / runs, nodes, runs / seconds,
      ok ? "" : " (some runs failed)");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 40;
  int nodes = 8;
  std::vector<fs::path> dirs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--nodes") == 0 && i + 1 < argc) {
      nodes = std::atoi(argv[++i]);
    } else {
      dirs.emplace_back(argv[i]);
    }
  }
  if (runs < 1 || nodes < 1) {
    std::fprintf(stderr, "usage: post_bench [--runs N] [--nodes N] DIR...\n");
    return 2;
  }
  const fs::path door = bench::BuildDir() / "scrawler";
  char local[] = "/tmp/post_bench.XXXXXX";
  if (!::mkdtemp(local)) return 1;
  Measure(door, "local directory", local, runs, nodes);
  for (const fs::path& dir : dirs) {
    const fs::path mine = dir / ("post_bench." + std::to_string(::getpid()));
    fs::create_directory(mine);
    Measure(door, dir.string(), mine, runs, nodes);
    fs::remove_all(mine);
  }
  fs::remove_all(local);
  return 0;
}
