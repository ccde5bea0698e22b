// Fuzz target for the caller's keys: ESC-sequence decoding and the line
// editor. The first bytes pick the field (width, ClearFirst and ForceUpper,
// fill character, starting text); the rest is what the caller sends, and then
// Enter, again and again, until the line ends (a sequence the caller left open
// takes an Enter in). Every send is played on a model of the caller's screen
// line. Checked: the cursor never moves left of the field nor more than one
// column past it, the result fits the field, and when the line ends the field
// shows exactly the result, blanked after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/keys.h"
#include "door/lineedit.h"
#include "door/options.h"
#include "door/output.h"
#include "door/timelimit.h"
#include "door/watchdog.h"
#include "pc/config.h"
#include "pc/machine.h"
#include "serial/port.h"

namespace {

constexpr std::string_view kCursorLeft = "\x1b[1D";
constexpr std::string_view kNewLine = "\r\n";

std::string_view incoming;  // what the caller has yet to send
serial::SerialPort port;

bool CharReady(serial::SerialPort&) {
  return true;
}
void GetChar(serial::SerialPort&, uint8_t& ch) {
  ch = '\r';
  if (!incoming.empty()) {
    ch = static_cast<uint8_t>(incoming.front());
    incoming.remove_prefix(1);
  }
  // As the UART's receiver does: a byte taken keeps the machine awake, so
  // that the key wait's idle moves no time on while the caller types.
  pc::TheMachine().InputTaken();
  serial::SetCommStatus(serial::Status::Success);
}
bool TransmitReady(serial::SerialPort&) {
  return true;
}
void PutChar(serial::SerialPort&, uint8_t) {}

// The caller's screen line; column 0 is the first of the field.
struct ScreenLine {
  std::string cells;
  int column = 0;
  int maxLen = 0;
  bool ended = false;
} screen;

void Show(const rtl::PString& text) {
  std::string_view t = text.View();
  if (screen.ended) std::abort();  // nothing after the final new line
  if (t == kNewLine) {
    screen.ended = true;
    return;
  }
  while (!t.empty()) {
    if (t.substr(0, kCursorLeft.size()) == kCursorLeft) {
      if (screen.column == 0) std::abort();
      --screen.column;
      t.remove_prefix(kCursorLeft.size());
      continue;
    }
    if (screen.column > screen.maxLen) std::abort();
    if (static_cast<size_t>(screen.column) >= screen.cells.size()) {
      screen.cells.resize(screen.column + 1, '?');
    }
    screen.cells[screen.column++] = t.front();
    t.remove_prefix(1);
  }
}

// The field as the line ends: the text, then blanks to its width.
std::string Field(std::string_view text, int maxLen) {
  std::string f(text);
  f.resize(static_cast<size_t>(maxLen), ' ');
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool booted = [] {
    pc::Boot(pc::MachineConfig::ForTests());
    return true;
  }();
  (void)booted;
  if (size < 4) return 0;
  const uint8_t maxLen = data[0], flags = data[1];
  const char fill = static_cast<char>(data[2]);
  const size_t startLength = data[3] < size - 4 ? data[3] : size - 4;
  // A starting text with control codes would move the caller's cursor itself
  // when sent whole; the wall starts from an empty one.
  std::string start(reinterpret_cast<const char*>(data + 4), startLength);
  for (char& c : start) {
    if (static_cast<uint8_t>(c) < ' ') c = '.';
  }
  const std::string_view keys(reinterpret_cast<const char*>(data + 4 + startLength),
                              size - 4 - startLength);

  door::StartDoorRun();
  door::StartKeys();
  door::StartOutput();
  // The machine's clock runs on from input to input: a fresh call each time,
  // and no time limit, so the watchdog never speaks into the field.
  door::StartCallTime();
  door::StartWatchdog();
  door::DoorOptions& o = door::Options();
  o.LocalMode = false;
  o.CarrierCheck = false;
  o.TimeLimit = false;
  o.PipeCodes = o.MacroCodes = o.ColorCodes = false;  // every byte shows as it is
  door::Run().port = &port;
  serial::PortDriver& d = serial::Driver();
  serial::FillNotInstalled(d);
  d.CharReady = &CharReady;
  d.GetChar = &GetChar;
  d.TransmitReady = &TransmitReady;
  d.PutChar = &PutChar;
  door::Pipeline().echoTarget = &Show;
  incoming = keys;
  screen = ScreenLine();
  screen.maxLen = maxLen;

  rtl::PString s{start};
  const bool clearFirst = flags & 1;
  door::InputLine(s, maxLen, clearFirst, flags & 2, fill);

  if (!screen.ended || s.Length() > maxLen) std::abort();
  // Enter leaves the text typed, Esc the starting text: either way the field
  // shows the result.
  if (screen.cells.substr(0, maxLen) != Field(s.View(), maxLen)) std::abort();
  return 0;
}
