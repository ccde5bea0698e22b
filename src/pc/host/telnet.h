// Telnet framing for a caller's connection: the negotiation a client expects
// from a board (the server echoes, no go-aheads, binary both ways), IAC
// doubling, CR NUL while a direction is not binary (a caller's CR NUL or CR LF
// is one CR), and BREAK as a line break; the caller's terminal type and
// window size when it tells them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "pc/caller_terminal.h"

struct telnet_t;
union telnet_event_t;

namespace pc {

class TelnetFraming {
 public:
  using ToHost = std::function<void(const uint8_t* bytes, size_t size)>;
  // A received byte with its line errors (a BREAK arrives as 0 with Break).
  using ToUart = std::function<void(uint8_t byte, uint8_t errors)>;

  TelnetFraming(ToHost toHost, ToUart toUart);
  ~TelnetFraming();
  TelnetFraming(const TelnetFraming&) = delete;
  TelnetFraming& operator=(const TelnetFraming&) = delete;

  // Offers the options at the start of a connection.
  void Start();
  // Asks for the caller's terminal type and window size. Nothing waits for
  // the answers: they are taken whenever they come.
  void AskTerminal();
  void Receive(const uint8_t* bytes, size_t size);
  void Send(uint8_t byte) { Send(&byte, 1); }
  void Send(const uint8_t* bytes, size_t size);
  void SendBreak();

  bool BinaryOut() const { return binaryOut_; }
  // The first type the caller named and the last window size it gave.
  const CallerTerminal& Terminal() const { return terminal_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Data(const uint8_t* bytes, size_t size);
  void Subnegotiation(uint8_t option, const uint8_t* bytes, size_t size);
  // Follows the stream's framing far enough to know where a subnegotiation ends.
  void Follow(uint8_t byte);

  ToHost toHost_;
  ToUart toUart_;
  telnet_t* telnet_ = nullptr;
  bool binaryIn_ = false, binaryOut_ = false;
  bool crIn_ = false;       // the last data byte received was CR
  bool crPending_ = false;  // a CR was sent and the next byte decides its partner
  bool inflating_ = false;  // the parser took a subnegotiation as the start of compression
  enum class Wire { Data, Iac, Option, Sb, SbIac };
  Wire wire_ = Wire::Data;   // where the last byte received left the framing
  bool skippingSb_ = false;  // in a subnegotiation too long for the parser
  CallerTerminal terminal_;
};

}  // namespace pc
