#include "pc/dos_con.h"

#include <algorithm>

#include "pc/abi/vectors.h"
#include "pc/cpu.h"
#include "pc/host/console.h"
#include "pc/machine.h"

namespace pc {

namespace {
constexpr uint8_t kTeletype = 0x0E;
constexpr uint8_t kReadKey = 0x00;
constexpr uint8_t kKeyReady = 0x01;
constexpr uint16_t kCursorColumn = 0x50;  // page 0, in the BIOS data area
constexpr uint8_t kTabWidth = 8;
constexpr size_t kLineLength = 127;  // DOS's 128-byte buffer with the CR

constexpr char kBackspace = 0x08;
constexpr char kTab = 0x09;
constexpr char kLineFeed = 0x0A;
constexpr char kReturn = 0x0D;
constexpr char kBell = 0x07;
constexpr char kControlC = 0x03;

void Teletype(uint8_t byte) {
  Regs r;
  r.SetAh(kTeletype);
  r.SetAl(byte);
  r.SetBh(0);
  r.SetBl(0x07);
  Intr(kVideoInt, r);
}
}  // namespace

void ConDevice::Write(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] == kTab) {
      // DOS expands a tab on CON to the next multiple of eight columns.
      const uint8_t column = Peek(kBiosDataSegment, kCursorColumn);
      // At column 10 this writes 8 - 2 = 6 spaces, up to column 16; at column 16 it writes a full
      // 8.
      for (int n = kTabWidth - column % kTabWidth; n > 0; --n) Teletype(' ');
    } else {
      Teletype(bytes[i]);
    }
  }
  machine_.Console().StandardOutput(reinterpret_cast<const char*>(bytes), count);
}

void ConDevice::Echo(const std::string& bytes) {
  Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Asks whether a key is ready before taking it, so that the wait is spent in Idle().
uint8_t ConDevice::ReadKey() {
  for (;;) {
    Regs r;
    r.SetAh(kKeyReady);
    Intr(kKeyboardInt, r);
    if (!r.Zero()) {
      r.SetAh(kReadKey);
      Intr(kKeyboardInt, r);
      if (r.Al() != 0) return r.Al();  // extended keys mean nothing to a line
    } else {
      machine_.Idle();
    }
  }
}

void ConDevice::ReadLine() {
  std::string line;
  for (;;) {
    const char c = static_cast<char>(ReadKey());
    if (c == kControlC) {
      Echo("^C\r\n");
      line.clear();
      // Leaves pending_ empty, which tells Read that the program is ending.
      if (break_ && break_()) return;
      continue;
    }
    if (c == kReturn) {
      Echo("\r\n");
      pending_ = line + "\r\n";
      return;
    }
    if (c == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        Echo("\b \b");
      }
    } else if (line.size() >= kLineLength - 1) {
      // The line is full at 126 characters; Return, Backspace and Ctrl-C are handled above and
      // still work.
      Echo(std::string(1, kBell));
    } else {
      line += c;
      // Control characters echo as ^X, as DOS shows them.
      const bool control = static_cast<unsigned char>(c) < 0x20 && c != kTab && c != kLineFeed;
      // Byte 0x01 plus '@' (0x40) is 'A', shown as ^A.
      Echo(control ? std::string{'^', static_cast<char>(c + '@')} : std::string(1, c));
    }
  }
}

// Typing AB leaves four bytes pending: a read of 3 takes A, B and CR, and the next gets the LF
// without waiting for a key.
size_t ConDevice::Read(uint8_t* out, size_t count) {
  if (count == 0) return 0;
  if (pending_.empty()) ReadLine();
  if (pending_.empty()) return 0;  // the program is ending
  const size_t n = std::min(count, pending_.size());
  std::copy_n(pending_.begin(), n, out);
  pending_.erase(0, n);
  return n;
}

}  // namespace pc
