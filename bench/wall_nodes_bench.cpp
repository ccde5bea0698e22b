// Nodes posting to one wall at once, through the door's own save, beside the
// same save written plainly in C with a blocking lock, in the same run:
//   - one node alone: the time and the processor time of a save;
//   - N nodes at once (32 and 128 by default), each a process that posts a
//     number of entries one after the other: entries a second in all, and
//     the wait for the wall of each save, median, 99th percentile and
//     largest (the door and the plain save in turn, three rounds each, the
//     median round of each shown);
//   - that nothing was lost: every save read, under the lock, the wall the
//     save before it wrote (the newest entry it read is the previous save's),
//     and the saves form one chain from the seed wall to the wall left.
// The door's save is wall::SaveWall on a machine of the node's own; its wait
// is timed from the call to the first DOS open in it that succeeds (the lock
// file's deny-all open), seen by a hook on int 21h. The plain save: the lock file
// locked with F_OFD_SETLKW, the wall read, the new wall written under its
// temporary name and put on the disk, the old wall stepped aside, the new
// one renamed into its place with the directory put on the disk after each
// rename (as a DOS rename is), the old wall removed, the lock let go.
// Usage: wall_nodes_bench [POSTS_PER_NODE (10) [NODES...]]; figures go to the
// standard output.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "door/startup.h"
#include "pc/config.h"
#include "pc/cpu.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "rtl/system.h"
#include "support.h"
#include "wall/wall.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 15;
constexpr int kLonePosts = 200;
constexpr int kRounds = 3;

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// One save as a node saw it.
struct Save {
  std::string entry;
  std::string previous;  // the newest entry of the wall the save read
  double waitMs = 0;     // from the call until the lock was taken
  double totalMs = 0;    // from the call until the save was done
};

std::string SeedLine(int i) {
  return "seed " + std::to_string(i);
}

void Seed() {
  fs::remove("SCRAWLER.NEW");
  fs::remove("SCRAWLER.OLD");
  std::ofstream wall("SCRAWLER.DAT", std::ios::binary | std::ios::trunc);
  for (int i = 0; i < kEntries; ++i) wall << SeedLine(i) << "\r\n";
}

using SaveFn = bool (*)(const std::string& entry, Save& save);

// ---- the door's save ----

constexpr uint8_t kDosOpen = 0x3D;
// When the first DOS open since it was cleared succeeded; 0 until then.
int64_t firstOpenNs = 0;

void WatchOpens() {
  pc::Interrupts& ints = pc::TheMachine().Ints();
  const pc::FarPtr dos = pc::GetIntVec(0x21);
  pc::SetIntVec(0x21, ints.RegisterNative([dos](pc::Regs& r) {
    const bool open = r.Ah() == kDosOpen;
    pc::TheMachine().Ints().Call(dos, r);
    if (open && !r.Carry() && firstOpenNs == 0) firstOpenNs = NowNs();
  }));
}

bool DoorSave(const std::string& entry, Save& save) {
  firstOpenNs = 0;
  const int64_t start = NowNs();
  wall::SaveWall(rtl::PString(entry));
  const int64_t end = NowNs();
  save.waitMs = static_cast<double>(firstOpenNs - start) / 1e6;
  save.totalMs = static_cast<double>(end - start) / 1e6;
  save.previous = wall::Wall().WallTable[kEntries - 1].Str();
  return firstOpenNs != 0;
}

// ---- the plain save ----

bool WriteAllTo(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SyncDir() {
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::vector<std::string> ReadLines(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line) && lines.size() < kEntries;) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  lines.resize(kEntries);
  return lines;
}

bool PlainSave(const std::string& entry, Save& save) {
  const int64_t start = NowNs();
  const int lock = ::open("SCRAWLER.LCK", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock < 0) return false;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(lock, F_OFD_SETLKW, &whole) != 0) return false;
  save.waitMs = static_cast<double>(NowNs() - start) / 1e6;
  struct stat st {};
  bool ok = ::stat("SCRAWLER.DAT", &st) == 0;
  std::vector<std::string> lines = ReadLines("SCRAWLER.DAT");
  save.previous = lines.back();
  lines.erase(lines.begin());
  lines.push_back(entry);
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  ::unlink("SCRAWLER.NEW");
  const int fresh = ::open("SCRAWLER.NEW", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  ok = ok && fresh >= 0 && WriteAllTo(fresh, bytes) && ::fsync(fresh) == 0;
  if (fresh >= 0) ::close(fresh);
  ok = ok && ::rename("SCRAWLER.DAT", "SCRAWLER.OLD") == 0 && SyncDir();
  ok = ok && ::rename("SCRAWLER.NEW", "SCRAWLER.DAT") == 0 && SyncDir();
  ::unlink("SCRAWLER.OLD");
  ::close(lock);
  save.totalMs = static_cast<double>(NowNs() - start) / 1e6;
  return ok;
}

// ---- the nodes ----

struct Side {
  const char* name;
  SaveFn save;
  bool machine;  // the save runs on a booted machine
};

// Runs body on a machine of this process's own, as the door's node does.
bool OnMachine(const std::function<void()>& body) {
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.clock.virtualTime = false;
  pc::Boot(config);
  door::StartSubsystems();
  wall::StartWall();
  WatchOpens();
  const int code = rtl::RunProgram(body);
  pc::PowerOff();
  return code == 0;
}

// A node: waits for the start, posts its entries, writes what it saw to out,
// one save a line (entry, previous, wait, total), and ends.
[[noreturn]] void Node(const Side& side, int node, int posts, int start, const fs::path& out) {
  std::vector<Save> saves;
  auto run = [&] {
    char go = 0;
    if (::read(start, &go, 1) < 0) return;
    for (int k = 0; k < posts; ++k) {
      Save save;
      save.entry = "node " + std::to_string(node) + " post " + std::to_string(k);
      if (!side.save(save.entry, save)) return;
      saves.push_back(save);
    }
  };
  const bool ok = side.machine ? OnMachine(run) : (run(), true);
  {
    std::ofstream o(out);
    for (const Save& s : saves) {
      o << s.entry << '\t' << s.previous << '\t' << s.waitMs << '\t' << s.totalMs << '\n';
    }
  }
  _exit(ok && static_cast<int>(saves.size()) == posts ? 0 : 1);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Whether the saves form one chain from the seed's newest line to the wall
// left: every entry read as the newest by exactly one save, except the
// newest of the wall left, and the seed's newest read once.
std::string ChainFault(const std::vector<Save>& saves) {
  std::map<std::string, int> readAsNewest;
  std::set<std::string> entries;
  for (const Save& s : saves) {
    ++readAsNewest[s.previous];
    entries.insert(s.entry);
  }
  const std::vector<std::string> left = ReadLines("SCRAWLER.DAT");
  std::string previous = SeedLine(kEntries - 1);
  for (size_t i = 0; i < saves.size(); ++i) {
    const auto it = readAsNewest.find(previous);
    if (it == readAsNewest.end() || it->second != 1) {
      return "\"" + previous + "\" read as the newest by " +
             std::to_string(it == readAsNewest.end() ? 0 : it->second) + " saves";
    }
    const auto next = std::find_if(saves.begin(), saves.end(),
                                   [&](const Save& s) { return s.previous == previous; });
    previous = next->entry;
  }
  if (previous != left.back()) return "the wall left ends in \"" + left.back() + "\"";
  return "";
}

struct Result {
  double entriesPerSecond = 0;
  std::vector<double> waits;
  std::string fault;
};

// Runs nodes processes posting posts entries each, all let go at once.
Result Contend(const Side& side, int nodes, int posts, const fs::path& results) {
  Seed();
  int go[2];
  if (::pipe(go) != 0) return {0, {}, "no pipe"};
  std::vector<pid_t> pids;
  for (int n = 0; n < nodes; ++n) {
    const pid_t pid = fork();
    if (pid == 0) {
      ::close(go[1]);
      Node(side, n, posts, go[0], results / std::to_string(n));
    }
    pids.push_back(pid);
  }
  ::close(go[0]);
  // Every node booted and waiting on the pipe: let them go at once.
  usleep(static_cast<useconds_t>(100'000 + nodes * 2'000));
  const int64_t start = NowNs();
  ::close(go[1]);
  bool allOk = true;
  for (const pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    allOk = allOk && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  const double seconds = static_cast<double>(NowNs() - start) / 1e9;
  Result r;
  std::vector<Save> saves;
  for (int n = 0; n < nodes; ++n) {
    std::ifstream in(results / std::to_string(n));
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      Save s;
      std::getline(fields, s.entry, '\t');
      std::getline(fields, s.previous, '\t');
      fields >> s.waitMs >> s.totalMs;
      r.waits.push_back(s.waitMs);
      saves.push_back(s);
    }
  }
  r.entriesPerSecond = static_cast<double>(saves.size()) / seconds;
  if (!allOk) r.fault = "a node failed";
  if (static_cast<int>(saves.size()) != nodes * posts) {
    r.fault = std::to_string(nodes * posts - static_cast<int>(saves.size())) + " saves missing";
  }
  if (r.fault.empty()) r.fault = ChainFault(saves);
  return r;
}

// The round of the median entries a second; a round with a fault, first.
Result MedianRound(std::vector<Result> rounds) {
  for (const Result& r : rounds) {
    if (!r.fault.empty()) return r;
  }
  std::sort(rounds.begin(), rounds.end(), [](const Result& a, const Result& b) {
    return a.entriesPerSecond < b.entriesPerSecond;
  });
  return rounds[rounds.size() / 2];
}

// One node alone: the median time of a save and its processor time.
struct Alone {
  double ms = 0;
  double cpuMs = 0;
};
Alone Lone(const Side& side) {
  Seed();
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<double> times;
    int64_t cpu = 0;
    auto run = [&] {
      for (int k = 0; k < kLonePosts; ++k) {
        Save save;
        const int64_t before = bench::CpuUs();
        if (!side.save("alone " + std::to_string(k), save)) return;
        cpu += bench::CpuUs() - before;
        times.push_back(save.totalMs);
      }
    };
    if (side.machine) {
      OnMachine(run);
    } else {
      run();
    }
    const Alone a{bench::Median(times.empty() ? std::vector<double>{0} : times),
                  static_cast<double>(cpu) / 1e3 / kLonePosts};
    if (::write(report[1], &a, sizeof a) != sizeof a) _exit(1);
    _exit(0);
  }
  ::close(report[1]);
  Alone a;
  if (::read(report[0], &a, sizeof a) != sizeof a) a = {};
  ::close(report[0]);
  ::waitpid(pid, nullptr, 0);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  const int posts = argc > 1 ? std::atoi(argv[1]) : 10;
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {32, 128};
  char tmpl[] = "/tmp/wnbXXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path wallDir = dir / "wall";
  const fs::path results = dir / "results";
  fs::create_directories(wallDir);
  fs::create_directories(results);
  fs::current_path(wallDir);

  const Side door{"door", DoorSave, true};
  const Side plain{"plain C", PlainSave, false};
  const Alone doorAlone = Lone(door);
  const Alone plainAlone = Lone(plain);
  std::printf("one node alone, median of %d saves (wall time; processor time of the node):\n",
              kLonePosts);
  std::printf("  door's save            %8.3f ms  %8.3f ms CPU\n", doorAlone.ms, doorAlone.cpuMs);
  std::printf("  plain C, blocking lock %8.3f ms  %8.3f ms CPU\n", plainAlone.ms, plainAlone.cpuMs);
  for (const int nodes : counts) {
    // The two in turn, a few rounds: a spell of a busy disk or processor on
    // the machine falls on one round, and the median round is shown.
    std::vector<Result> doorRounds, plainRounds;
    for (int round = 0; round < kRounds; ++round) {
      doorRounds.push_back(Contend(door, nodes, posts, results));
      plainRounds.push_back(Contend(plain, nodes, posts, results));
    }
    const Result d = MedianRound(doorRounds);
    const Result p = MedianRound(plainRounds);
    std::printf("%d nodes at once, %d posts each, median of %d rounds:\n", nodes, posts, kRounds);
    for (const auto& [name, r] : {std::pair{"door's save", &d}, std::pair{"plain C", &p}}) {
      std::printf(
          "  %-12s %8.0f entries/s; lock wait p50 %7.2f ms, p99 %7.2f ms, max %7.2f ms; %s\n", name,
          r->entriesPerSecond, Percentile(r->waits, 0.5), Percentile(r->waits, 0.99),
          Percentile(r->waits, 1.0), r->fault.empty() ? "none lost" : r->fault.c_str());
    }
    std::printf("  door / plain C: %.2f x the entries a second (target >= 0.6)%s\n",
                d.entriesPerSecond / p.entriesPerSecond,
                nodes == 128 ? "; door's p99 wait target < 150 ms" : "");
  }
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
