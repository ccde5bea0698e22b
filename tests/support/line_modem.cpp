/*
 * Simulates a modem at the end of a serial line, run entirely by the clock value that Pump passes
 * in. Bytes from the port enter through Transmit: while online they go to the far end, otherwise
 * they build up a command line that Command and Execute carry out. Answers go into one queue, each
 * byte with the time it falls due, and leave through Pending and Take. Dialling, the escape
 * sequence and a lowered DTR take effect only once time has passed, so DeadlineUs reports when
 * Pump next has something to do.
 */
#include "support/line_modem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace pc {

namespace {

// S registers that the modem uses.
namespace Sreg {
constexpr int AutoAnswer = 0, Escape = 2, LineEnd = 3, LineFeed = 4, Backspace = 5, Guard = 12;
}

// The cast to unsigned char matters: toupper is undefined for negative values, which line noise
// above 7Fh would give where char is signed.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The numbers of the connect results by speed, as the common modems give them.
int ConnectNumber(uint32_t speed) {
  struct Code {
    uint32_t speed;
    int number;
  };
  constexpr Code kCodes[] = {{1200, 5},  {2400, 10},  {4800, 11}, {9600, 12},
                             {7200, 13}, {12000, 14}, {14400, 15}};
  for (const Code& c : kCodes) {
    if (c.speed == speed) return c.number;
  }
  // A speed without a number of its own falls back to the plain connect code.
  return ModemResult::Connect;
}

const char* ResultWords(int code) {
  switch (code) {
    case ModemResult::Ok:
      return "OK";
    case ModemResult::Connect:
      return "CONNECT";
    case ModemResult::Ring:
      return "RING";
    case ModemResult::NoCarrier:
      return "NO CARRIER";
    case ModemResult::Error:
      return "ERROR";
    case ModemResult::NoDialTone:
      return "NO DIALTONE";
    case ModemResult::Busy:
      return "BUSY";
    case ModemResult::NoAnswer:
      return "NO ANSWER";
    default:
      return "ERROR";
  }
}

}  // namespace

ModemLine::ModemLine() {
  Reset();
}

// Restores settings and registers only; a connection, the online state and queued bytes survive,
// so ATZ does not hang up.
void ModemLine::Reset() {
  echo = verbal = true;
  quiet = false;
  extended = 4;
  dcdMode = 1;
  dtrMode = 2;
  std::fill(std::begin(s), std::end(s), 0);
  s[Sreg::Escape] = '+';
  s[Sreg::LineEnd] = '\r';
  s[Sreg::LineFeed] = '\n';
  s[Sreg::Backspace] = 8;
  s[Sreg::Guard] = 50;
}

// Only the front of the queue is looked at, so bytes leave in the order sent: one that is due
// later holds back those behind it.
bool ModemLine::Pending() const {
  return !toDte_.empty() && toDte_.front().atUs <= nowUs_;
}

bool ModemLine::Take(uint8_t& byte, uint8_t& errors) {
  if (!Pending()) return false;
  byte = toDte_.front().byte;
  errors = 0;
  toDte_.pop_front();
  return true;
}

void ModemLine::Send(std::string_view bytes, int64_t atUs) {
  for (char c : bytes) toDte_.push_back({static_cast<uint8_t>(c), atUs});
}

// A negative time means now. For a connect at 9600 the verbal form is CONNECT 9600 plus the suffix
// between line ends; the numeric form is 12 and a carriage return, without the suffix. With X0 the
// speed is left out of both.
void ModemLine::Result(int code, int64_t atUs, uint32_t speed, const std::string& suffix) {
  if (quiet) return;
  if (atUs < 0) atUs = nowUs_;
  const bool withSpeed = code == ModemResult::Connect && extended > 0 && speed;
  if (!verbal) {
    const int number = withSpeed ? ConnectNumber(speed) : code;
    Send(std::to_string(number) + static_cast<char>(s[Sreg::LineEnd]), atUs);
    return;
  }
  std::string words = ResultWords(code);
  if (withSpeed) words += " " + std::to_string(speed) + suffix;
  const std::string end{static_cast<char>(s[Sreg::LineEnd]), static_cast<char>(s[Sreg::LineFeed])};
  Send(end + words + end, atUs);
}

void ModemLine::Transmit(uint8_t byte) {
  sent.push_back(byte);
  sentAtUs.push_back(nowUs_);
  const int64_t now = nowUs_;
  if (online) {
    farEndReceived += static_cast<char>(byte);
    // "+++" counts only after a guard time of silence, each "+" within one
    // guard time of the last.
    if (byte == s[Sreg::Escape]) {
      if (plusses_ > 0 && now - lastFromDteUs_ <= GuardUs()) {
        ++plusses_;
      } else {
        // With a guard time of G, a "+" sent less than G after other data counts as 0, and one
        // after G or more of silence starts at 1. A fourth quick "+" makes 4, which Pump does not
        // take as an escape.
        plusses_ = now - lastFromDteUs_ >= GuardUs() ? 1 : 0;
      }
    } else {
      plusses_ = 0;
    }
    lastFromDteUs_ = now;
    return;
  }
  lastFromDteUs_ = now;
  // The echo is queued before the byte is acted on, so it precedes any answer, and the line that
  // turns echo off is still echoed itself.
  if (echo) Send(std::string_view(reinterpret_cast<const char*>(&byte), 1), now);
  if (byte == s[Sreg::Backspace]) {
    if (!lineBuffer_.empty()) lineBuffer_.pop_back();
    return;
  }
  if (byte == s[Sreg::LineEnd]) {
    const std::string line = lineBuffer_;
    lineBuffer_.clear();
    Command(line);
    return;
  }
  lineBuffer_ += static_cast<char>(byte);
  // A/ repeats the last command at once, without waiting for a line end.
  if (Upper(lineBuffer_) == "A/") {
    lineBuffer_.clear();
    Command(lastCommand_);
  }
}

void ModemLine::Command(const std::string& line) {
  // Anything before "AT" is noise the modem does not hear.
  const std::string upper = Upper(line);
  const size_t at = upper.find("AT");
  if (at == std::string::npos) return;
  // On a repeat, line refers to lastCommand_ itself, so it must not be read after this assignment;
  // upper was copied beforehand.
  lastCommand_ = line.substr(at);
  const std::string body = upper.substr(at + 2);
  commands.push_back(body);
  if (Execute(body)) Result(ModemResult::Ok);
}

// Runs the commands of one line; false when it answered already (or will).
bool ModemLine::Execute(const std::string& body) {
  size_t i = 0;
  // Without digits the value is 0, so "E" means the same as "E0".
  auto number = [&]() {
    int n = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
      n = n * 10 + (body[i++] - '0');
    }
    return n;
  };
  while (i < body.size()) {
    const char c = body[i++];
    switch (c) {
      case ' ':
        break;
      case 'A':
      case 'D':
        // The rest of the line is skipped as the number to dial, and false keeps Command from
        // adding an OK to the dial result.
        Dial(nowUs_ + connectDelayUs);
        return false;
      case 'E':
        echo = number() != 0;
        break;
      case 'V':
        verbal = number() != 0;
        break;
      case 'Q':
        quiet = number() != 0;
        break;
      case 'X':
        extended = number();
        break;
      case 'H':
        if (number() == 0 && connected) Drop();
        break;
      case 'O':
        number();
        if (!connected) {
          Result(ModemResult::NoCarrier);
          return false;
        }
        online = true;
        Result(ModemResult::Connect, nowUs_, next.speed, next.suffix);
        return false;
      case 'Z':
        number();
        Reset();
        break;
      case 'M':
      case 'L':
      case 'B':
      case 'P':
      case 'T':
        number();
        break;
      case 'S': {
        const int reg = number();
        // The register number is checked before it indexes s, and a line that ends right after it
        // is an error.
        if (reg >= static_cast<int>(sizeof s) || i >= body.size()) {
          Result(ModemResult::Error);
          return false;
        }
        if (body[i] == '=') {
          ++i;
          s[reg] = static_cast<uint8_t>(number());
        } else if (body[i] == '?') {
          ++i;
          char value[8];
          std::snprintf(value, sizeof value, "%03d", s[reg]);
          const std::string end{static_cast<char>(s[Sreg::LineEnd]),
                                static_cast<char>(s[Sreg::LineFeed])};
          // The value goes out ahead of the final OK: ATS2? with the defaults gives 043, the code
          // of "+".
          Send(verbal ? end + value + end : std::string(value) + end, nowUs_);
        }
        break;
      }
      case '&': {
        const char what = i < body.size() ? body[i++] : '\0';
        const int n = number();
        if (what == 'C') {
          dcdMode = n;
        } else if (what == 'D') {
          dtrMode = n;
        } else if (what == 'F') {
          Reset();
        } else if (what == '\0') {
          Result(ModemResult::Error);
          return false;
        }
        break;
      }
      default:
        Result(ModemResult::Error);
        return false;
    }
  }
  return true;
}

// The answer is queued now but due at atUs; the connected state follows when Pump reaches the same
// time.
void ModemLine::Dial(int64_t atUs) {
  connectAtUs_ = atUs;
  if (next.result == ModemResult::Connect) {
    Result(ModemResult::Connect, atUs, next.speed, next.suffix);
  } else {
    Result(next.result, atUs);
  }
}

// Queues no result of its own; ATH gets its OK from Command.
void ModemLine::Drop() {
  connected = online = false;
  plusses_ = 0;
  ++hangUps;
}

void ModemLine::FarEndSends(std::string_view bytes) {
  if (online) Send(bytes, nowUs_);
}

void ModemLine::Noise(std::string_view bytes) {
  Send(bytes, nowUs_);
}

void ModemLine::IncomingRing() {
  Result(ModemResult::Ring);
  ++rings_;
  // Zero in the register turns auto-answer off; with 2, the first ring is only reported and the
  // second also answers.
  if (s[Sreg::AutoAnswer] && rings_ >= s[Sreg::AutoAnswer]) {
    rings_ = 0;
    Dial(nowUs_ + connectDelayUs);
  }
}

void ModemLine::CheckDtr() {
  if (dtr_ || dtrLowSinceUs_ < 0 || nowUs_ - dtrLowSinceUs_ < kDtrHoldUs) return;
  // Clearing the start time makes one low period count once, however long it lasts.
  dtrLowSinceUs_ = -1;
  if (dtrMode == 2 && connected) Drop();
}

void ModemLine::SetModemControl(bool dtr, bool rts) {
  (void)rts;
  if (dtr == dtr_) return;
  // A low period that is already long enough must be acted on before its start time is overwritten
  // below.
  CheckDtr();
  dtr_ = dtr;
  dtrChanges.push_back({dtr, nowUs_});
  dtrLowSinceUs_ = dtr ? -1 : nowUs_;
}

uint8_t ModemLine::ModemLines() const {
  uint8_t lines = uart::Msr::Cts | uart::Msr::Dsr;
  // Carrier follows the connection, not the online state, so it stays up after an escape to
  // command mode.
  if (connected || dcdMode == 0) lines |= uart::Msr::Dcd;
  return lines;
}

// Each case here matches a timed check in Pump, CheckDtr or Pending; a new timed event needs its
// own. INT64_MAX means nothing is scheduled.
int64_t ModemLine::DeadlineUs() const {
  // Only what falls due later: what is due now waits for the UART's room.
  int64_t d = INT64_MAX;
  auto later = [&](int64_t at) {
    if (at > nowUs_) d = std::min(d, at);
  };
  if (!toDte_.empty()) later(toDte_.front().atUs);
  if (connectAtUs_ >= 0) later(connectAtUs_);
  if (plusses_ == 3) later(lastFromDteUs_ + GuardUs());
  if (dtrLowSinceUs_ >= 0) later(dtrLowSinceUs_ + kDtrHoldUs);
  return d;
}

void ModemLine::Pump(int64_t nowUs) {
  nowUs_ = nowUs;
  CheckDtr();
  if (connectAtUs_ >= 0 && nowUs_ >= connectAtUs_) {
    connectAtUs_ = -1;
    if (next.result == ModemResult::Connect) connected = online = true;
  }
  if (online && plusses_ == 3 && nowUs_ - lastFromDteUs_ >= GuardUs()) {
    plusses_ = 0;
    // Only the online state ends; the connection remains, so ATO can resume it.
    online = false;
    Result(ModemResult::Ok);
  }
}

}  // namespace pc
