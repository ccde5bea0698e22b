/*
 * Turns a setting string into a category mask and an output stream, then writes time-stamped lines
 * to that stream. Start sets up the stream, the time origin and the mask; Stop clears them. Write
 * and WriteBytes test neither mask nor stream, so callers check On first, as Emit does.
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
                           {"port", Port}, {"carrier", Carrier}, {"signal", Signal}, {"key", Key},
                           {"exec", Exec}, {"all", All}};

FILE* out = nullptr;
std::chrono::steady_clock::time_point started;

// Matches a whole value, so a mask of several categories other than All gives "?".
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

// The time, the category and the event's text.
__attribute__((format(printf, 2, 0))) void Text(Category c, const char* format, va_list args) {
  Stamp(c);
  std::vfprintf(out, format, args);
}

// Each line is out at once: the trace of a door that dies ends where it died.
void EndLine() {
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace

bool Start(const std::string& setting, std::string* error) {
  Stop();
  uint32_t categories = 0;
  std::string file;
  size_t at = 0;
  // With <=, a trailing comma is still seen: "line," has size 5, at becomes 5, and the empty item
  // fails. An empty setting fails likewise.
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
    // An unknown word is taken as the file name; the last one wins.
    if (!named) file = item;
  }
  if (file.empty()) {
    out = stderr;
  } else if ((out = std::fopen(file.c_str(), "a")) == nullptr) {
    *error = "DOORPC_TRACE: cannot open " + file;
    return false;
  }
  started = std::chrono::steady_clock::now();
  // Set last, once the stream is open, because a nonzero mask lets Emit write.
  enabled = categories ? categories : All;
  return true;
}

void Stop() {
  enabled = 0;
  // Standard error is not ours to close.
  if (out && out != stderr) std::fclose(out);
  out = nullptr;
}

void Write(Category c, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Text(c, format, args);
  va_end(args);
  EndLine();
}

void WriteBytes(Category c, const uint8_t* bytes, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Text(c, format, args);
  va_end(args);
  // Bytes 0d 0a append " 2: 0d 0a".
  std::fprintf(out, " %zu:", size);
  for (size_t i = 0; i < size; ++i) std::fprintf(out, " %02x", bytes[i]);
  EndLine();
}

}  // namespace pc::trace
