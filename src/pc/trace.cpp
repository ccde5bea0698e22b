/*
 * Turns a setting into a category mask and an output stream, then writes stamped lines to that
 * stream. Start closes any earlier trace, parses, opens the output and sets the mask last. Event
 * and Bytes test neither mask nor stream, so a caller must have found On true first.
 */
#include "pc/trace.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace pc::trace {

uint32_t enabled = 0;

namespace {

struct Name {
  const char* name;
  Category category;
};
constexpr Name kNames[] = {{"line", Line}, {"telnet", Telnet},   {"uart", Uart},     {"irq", Irq},
                           {"port", Port}, {"carrier", Carrier}, {"signal", Signal}, {"all", All}};

FILE* out = nullptr;
std::chrono::steady_clock::time_point started;

// Matches whole values, so a mix such as Line | Irq gives "?".
const char* NameOf(Category c) {
  for (const Name& n : kNames) {
    if (n.category == c) return n.name;
  }
  return "?";
}

// The time since the trace started, and the category.
void Stamp(Category c) {
  const double s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::fprintf(out, "%12.6f %-7s ", s, NameOf(c));
}

}  // namespace

bool Start(const std::string& setting, std::string* error) {
  Stop();
  uint32_t categories = 0;
  std::string file;
  size_t at = 0;
  // at may equal the size, so a trailing comma fails: "line," yields "line", then an empty item at
  // 5.
  while (at <= setting.size()) {
    const size_t end = std::min(setting.find(',', at), setting.size());
    const std::string item = setting.substr(at, end - at);
    at = end + 1;
    if (item.empty()) {
      *error = "DOORPC_TRACE: an empty item in \"" + setting + "\"";
      return false;
    }
    bool named = false;
    for (const Name& n : kNames) {
      if (item == n.name) {
        categories |= n.category;
        named = true;
      }
    }
    // An item that names no category is taken as the file, and the last such item wins.
    if (!named) file = item;
  }
  if (file.empty()) {
    out = stderr;
  } else if ((out = std::fopen(file.c_str(), "a")) == nullptr) {
    *error = "DOORPC_TRACE: cannot open " + file;
    return false;
  }
  started = std::chrono::steady_clock::now();
  // Set once out is usable, because a set bit lets callers write. "line,irq" gives 1 | 8 = 9.
  enabled = categories ? categories : All;
  return true;
}

void Stop() {
  enabled = 0;
  // stderr was not opened here, so it stays open.
  if (out && out != stderr) std::fclose(out);
  out = nullptr;
}

void Event(Category c, const char* format, ...) {
  Stamp(c);
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fputc('\n', out);
  std::fflush(out);
}

void Bytes(Category c, const char* what, const uint8_t* bytes, size_t size) {
  Stamp(c);
  std::fprintf(out, "%s %zu:", what, size);
  for (size_t i = 0; i < size; ++i) std::fprintf(out, " %02x", bytes[i]);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace pc::trace
