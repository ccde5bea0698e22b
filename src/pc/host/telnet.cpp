#include "pc/host/telnet.h"

#include <libtelnet.h>

#include <string>

#include "pc/trace_events.h"
#include "pc/uart.h"

namespace pc {

namespace {
constexpr uint8_t kCr = 13, kLf = 10, kNul = 0;

// What a caller may ask for unasked. The terminal type and window size are
// taken only when asked for: a board that hands the caller over leaves them
// refused, so that the door's own question gets its answer.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

void TraceEvent(const telnet_event_t& ev) {
  switch (ev.type) {
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
    case TELNET_EV_DO:
    case TELNET_EV_DONT: {
      static constexpr const char* kVerbs[] = {"WILL", "WONT", "DO", "DONT"};
      trace::Emit<trace::Ev::TelnetOption>(kVerbs[ev.type - TELNET_EV_WILL], ev.neg.telopt);
      break;
    }
    case TELNET_EV_SUBNEGOTIATION:
      trace::Emit<trace::Ev::TelnetSubnegotiation>(ev.sub.telopt, ev.sub.size);
      break;
    case TELNET_EV_IAC:
      trace::Emit<trace::Ev::TelnetCommand>(ev.iac.cmd);
      break;
    case TELNET_EV_DATA:
      trace::Emit<trace::Ev::TelnetData>(
          trace::Hex{reinterpret_cast<const uint8_t*>(ev.data.buffer), ev.data.size});
      break;
    case TELNET_EV_ERROR:
    case TELNET_EV_WARNING:
      trace::Emit<trace::Ev::TelnetError>(ev.error.msg);
      break;
    default:
      break;
  }
}

// A terminal type as a caller named it, made fit for a log line.
std::string TerminalTypeOf(const uint8_t* name, size_t size) {
  // The caller's own words go into the sysop's log: no controls, no blanks
  // to pass for the log's own words, and a bounded length.
  std::string type;
  for (size_t i = 0; i < size && type.size() < CallerTerminal::kTypeMax; ++i) {
    if (name[i] > ' ' && name[i] < 0x7F) type += static_cast<char>(name[i]);
  }
  return type;
}
}  // namespace

TelnetFraming::TelnetFraming(ToHost toHost, ToUart toUart)
    : toHost_(std::move(toHost)), toUart_(std::move(toUart)) {
  telnet_ = telnet_init(kOptions, &TelnetFraming::OnEvent, 0, this);
}

TelnetFraming::~TelnetFraming() {
  telnet_free(telnet_);
}

void TelnetFraming::Start() {
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

void TelnetFraming::AskTerminal() {
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
}

void TelnetFraming::Follow(uint8_t byte) {
  switch (wire_) {
    case Wire::Data:
      if (byte == TELNET_IAC) wire_ = Wire::Iac;
      break;
    case Wire::Iac:
      if (byte == TELNET_SB) {
        wire_ = Wire::Sb;
      } else if (byte >= TELNET_WILL && byte <= TELNET_DONT) {
        wire_ = Wire::Option;
      } else {
        wire_ = Wire::Data;
      }
      break;
    case Wire::Option:
      wire_ = Wire::Data;
      break;
    case Wire::Sb:
      if (byte == TELNET_IAC) wire_ = Wire::SbIac;
      break;
    case Wire::SbIac:
      wire_ = byte == TELNET_IAC ? Wire::Sb : Wire::Data;
      if (wire_ == Wire::Data) skippingSb_ = false;
      break;
  }
}

void TelnetFraming::Receive(const uint8_t* bytes, size_t size) {
  // A byte at a time, so that a stream the parser began to inflate can be
  // taken up again by a fresh parser at the very next byte, and the rest of
  // a subnegotiation too long for its buffer is skipped from the next byte.
  for (size_t i = 0; i < size; ++i) {
    const bool skip = skippingSb_;
    Follow(bytes[i]);
    if (skip) continue;
    telnet_recv(telnet_, reinterpret_cast<const char*>(bytes + i), 1);
    if (!inflating_) continue;
    // Compression was never agreed: a caller's "IAC SB COMPRESS2 IAC SE" is
    // ignored instead of sending all that follows through the inflater.
    telnet_free(telnet_);
    telnet_ = telnet_init(kOptions, &TelnetFraming::OnEvent, 0, this);
    inflating_ = false;
  }
}

void TelnetFraming::Send(const uint8_t* bytes, size_t size) {
  // A CR not followed by LF goes as CR NUL while our direction is not binary.
  const char nul = static_cast<char>(kNul);
  size_t run = 0;  // the start of the bytes not yet handed to the framing
  for (size_t i = 0; i < size; ++i) {
    if (crPending_ && bytes[i] != kLf) {
      if (i > run) telnet_send(telnet_, reinterpret_cast<const char*>(bytes + run), i - run);
      telnet_send(telnet_, &nul, 1);
      run = i;
    }
    crPending_ = !binaryOut_ && bytes[i] == kCr;
  }
  if (size > run) telnet_send(telnet_, reinterpret_cast<const char*>(bytes + run), size - run);
}

void TelnetFraming::SendBreak() {
  telnet_iac(telnet_, TELNET_BREAK);
}

void TelnetFraming::Data(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = bytes[i];
    // A line end of the network terminal, CR NUL or CR LF, is one CR: the
    // Enter key of the caller.
    const bool framing = crIn_ && (b == kNul || b == kLf) && !binaryIn_;
    crIn_ = b == kCr;
    if (!framing) toUart_(b, 0);
  }
}

void TelnetFraming::Subnegotiation(uint8_t option, const uint8_t* bytes, size_t size) {
  if (option == TELNET_TELOPT_NAWS && size == 4) {
    terminal_.width = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    terminal_.height = static_cast<uint16_t>(bytes[2] << 8 | bytes[3]);
  } else if (option == TELNET_TELOPT_TTYPE && size > 0 && bytes[0] == TELNET_TTYPE_IS &&
             terminal_.type.empty()) {
    terminal_.type = TerminalTypeOf(bytes + 1, size - 1);
  }
}

void TelnetFraming::OnEvent(telnet_t*, telnet_event_t* ev, void* user) {
  auto& self = *static_cast<TelnetFraming*>(user);
  if (trace::On(trace::Telnet)) TraceEvent(*ev);
  switch (ev->type) {
    case TELNET_EV_DATA:
      self.Data(reinterpret_cast<const uint8_t*>(ev->data.buffer), ev->data.size);
      break;
    case TELNET_EV_SEND:
      self.toHost_(reinterpret_cast<const uint8_t*>(ev->data.buffer), ev->data.size);
      break;
    case TELNET_EV_COMPRESS:
      self.inflating_ = ev->compress.state == 1;
      break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      // The parser gives up on a subnegotiation past its buffer and would
      // take the rest for data: the rest is skipped up to its end.
      if (self.wire_ == Wire::Sb || self.wire_ == Wire::SbIac) self.skippingSb_ = true;
      break;
    case TELNET_EV_IAC:
      if (ev->iac.cmd == TELNET_BREAK) self.toUart_(0, uart::Lsr::Break);
      break;
    case TELNET_EV_SUBNEGOTIATION:
      self.Subnegotiation(ev->sub.telopt, reinterpret_cast<const uint8_t*>(ev->sub.buffer),
                          ev->sub.size);
      break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) self.binaryIn_ = ev->type == TELNET_EV_WILL;
      if (ev->neg.telopt == TELNET_TELOPT_TTYPE && ev->type == TELNET_EV_WILL) {
        telnet_ttype_send(self.telnet_);
      }
      break;
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) self.binaryOut_ = ev->type == TELNET_EV_DO;
      break;
    default:
      break;
  }
}

}  // namespace pc
