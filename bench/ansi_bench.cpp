// Throughput of the ANSI emulator into video memory, beside libvterm drawing
// the same streams into its screen buffer, and the emulator again on a
// machine with four idle COM ports beside one with none (a line with nothing
// to do must cost nothing per byte), and its parser alone on a screen that
// only counts. Reports bytes per second and ratios; it fails nothing.
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "console/ansi.h"
#include "console/ansi_parser.h"
#include "pc/config.h"
#include "pc/machine.h"
#include "rtl/crt.h"

namespace {

// A small deterministic generator, so that every run measures the same bytes.
struct Lcg {
  uint32_t state = 12345;
  uint32_t Next(uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % bound;
  }
};

std::string Words(Lcg& rng, size_t length) {
  static const char* const kWords[] = {"oneliner", "wall", "the", "caller", "board", "sysop",
                                       "door",     "node", "of",  "modem",  "line",  "hook"};
  std::string s;
  while (s.size() < length) {
    s += kWords[rng.Next(12)];
    s += ' ';
  }
  s.resize(length);
  return s;
}

// Text lines as a door writes them: mostly words, with CR LF.
std::string PlainStream(size_t size) {
  Lcg rng;
  std::string s;
  while (s.size() < size) s += Words(rng, 20 + rng.Next(59)) + "\r\n";
  return s;
}

// Colour changes, cursor moves, line and screen clears among the text.
std::string MixedStream(size_t size) {
  Lcg rng;
  std::string s;
  char buf[32];
  while (s.size() < size) {
    switch (rng.Next(8)) {
      case 0:
        std::snprintf(buf, sizeof buf, "\x1b[%u;%um", 30 + rng.Next(8), 40 + rng.Next(8));
        s += buf;
        break;
      case 1:
        s += rng.Next(2) ? "\x1b[1;33m" : "\x1b[0m";
        break;
      case 2:
        std::snprintf(buf, sizeof buf, "\x1b[%u;%uH", 1 + rng.Next(25), 1 + rng.Next(80));
        s += buf;
        break;
      case 3:
        std::snprintf(buf, sizeof buf, "\x1b[%u%c", 1 + rng.Next(5), "ABCD"[rng.Next(4)]);
        s += buf;
        break;
      case 4:
        s += rng.Next(16) ? "\x1b[K" : "\x1b[2J";
        break;
      default:
        s += Words(rng, 5 + rng.Next(40));
        if (rng.Next(3) == 0) s += "\r\n";
        break;
    }
  }
  return s;
}

// The stream in texts of at most 255 bytes, as the output path hands them over.
std::vector<rtl::PString> Texts(const std::string& stream) {
  std::vector<rtl::PString> texts;
  for (size_t i = 0; i < stream.size(); i += rtl::PString::kMax) {
    texts.emplace_back(std::string_view(stream).substr(i, rtl::PString::kMax));
  }
  return texts;
}

// One timed trial: rounds of the whole stream for at least a fifth of a second.
template <typename F>
double Trial(size_t bytes, F&& run) {
  using Clock = std::chrono::steady_clock;
  int rounds = 0;
  const auto start = Clock::now();
  double seconds = 0;
  do {
    run();
    ++rounds;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 0.2);
  return static_cast<double>(bytes) * rounds / seconds;
}

void Emulate(const std::vector<rtl::PString>& texts) {
  for (const rtl::PString& t : texts) console::AnsiWrite(t);
}

void Vterm(VTerm* vt, const std::string& stream) {
  for (size_t i = 0; i < stream.size(); i += rtl::PString::kMax) {
    vterm_input_write(vt, stream.data() + i, std::min(stream.size() - i, rtl::PString::kMax));
  }
}

struct Rates {
  double emulator = 0, vterm = 0;
};

// Trials of the two alternate and the best of each counts, so that a busy
// machine slows both alike and a stall spoils no figure.
Rates Measure(const std::string& stream) {
  const std::vector<rtl::PString> texts = Texts(stream);
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  vterm_screen_reset(vterm_obtain_screen(vt), 1);
  Emulate(texts);  // warm up
  Vterm(vt, stream);
  Rates best;
  for (int trial = 0; trial < 7; ++trial) {
    best.emulator = std::max(best.emulator, Trial(stream.size(), [&] { Emulate(texts); }));
    best.vterm = std::max(best.vterm, Trial(stream.size(), [&] { Vterm(vt, stream); }));
  }
  vterm_free(vt);
  return best;
}

// The emulator alone on a freshly booted machine with the given COM ports.
double EmulatorRate(const std::string& stream, const char* com) {
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  for (int i = 0; i < 4; ++i) config.com[i] = com;
  pc::Boot(config);
  rtl::crt::StartCrt();
  console::StartAnsi();
  const std::vector<rtl::PString> texts = Texts(stream);
  Emulate(texts);
  double best = 0;
  for (int trial = 0; trial < 7; ++trial) {
    best = std::max(best, Trial(stream.size(), [&] { Emulate(texts); }));
  }
  return best;
}

// A screen that draws nothing, so that only the parser's own work counts.
struct CountingScreen {
  size_t calls = 0;
  uint8_t attribute = 0x07;
  void Print(uint8_t) { ++calls; }
  void Print(const uint8_t*, size_t) { ++calls; }
  void LineFeed() { ++calls; }
  void Beep() { ++calls; }
  void Clear(console::ClearArea) { ++calls; }
  void MoveBy(int, int) { ++calls; }
  void MoveTo(int, int) { ++calls; }
  console::CursorPosition Cursor() { return {}; }
  uint8_t Attribute() { return attribute; }
  void SetAttribute(uint8_t a) { attribute = a; }
};

double ParserRate(const std::string& stream) {
  console::AnsiParser<CountingScreen> parser;
  const std::vector<rtl::PString> texts = Texts(stream);
  const auto parse = [&] {
    for (const rtl::PString& t : texts) parser.Write(t.Raw() + 1, t.Length());
  };
  double best = 0;
  for (int trial = 0; trial < 7; ++trial) best = std::max(best, Trial(stream.size(), parse));
  // The calls are counted so that the work cannot be left out.
  if (parser.Screen().calls == 0) std::printf("the parser reported nothing\n");
  return best;
}

}  // namespace

int main() {
  struct Stream {
    const char* name;
    std::string bytes;
  };
  const Stream streams[] = {{"mixed", MixedStream(1 << 20)}, {"plain", PlainStream(1 << 20)}};
  std::printf("%-6s %14s %14s %7s\n", "stream", "emulator B/s", "libvterm B/s", "ratio");
  for (const Stream& s : streams) {
    pc::Boot(pc::MachineConfig::ForTests());
    rtl::crt::StartCrt();
    console::StartAnsi();
    const Rates r = Measure(s.bytes);
    std::printf("%-6s %14.0f %14.0f %7.2f\n", s.name, r.emulator, r.vterm, r.emulator / r.vterm);
  }
  // Before: 62 MB/s with the ports none, 23 MB/s with four idle lines.
  std::printf("\n%-6s %14s %14s %7s (target >= 0.90)\n", "stream", "COM none B/s", "4 idle B/s",
              "ratio");
  for (const Stream& s : streams) {
    const double none = EmulatorRate(s.bytes, "none");
    const double idle = EmulatorRate(s.bytes, "idle");
    std::printf("%-6s %14.0f %14.0f %7.2f\n", s.name, none, idle, idle / none);
  }
  pc::PowerOff();
  std::printf("\n%-6s %14s\n", "stream", "parser B/s");
  for (const Stream& s : streams) std::printf("%-6s %14.0f\n", s.name, ParserRate(s.bytes));
  return 0;
}
