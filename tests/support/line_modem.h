// A scripted Hayes-compatible modem for tests, on the UART's connector: in
// command state it echoes and answers AT commands (E, V, Q, X, H, O, A, D,
// Z, S registers, &C, &D, A/), verbally or by number; a dial or an answer
// connects at the speed the test chose, or ends as the test chose (BUSY, NO
// DIALTONE, ...); online, the bytes pass to and from the far end, and "+++"
// between two guard times of silence returns to command state.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "pc/uart.h"

namespace pc {

// The Hayes result codes, by number.
namespace ModemResult {
constexpr int Ok = 0, Connect = 1, Ring = 2, NoCarrier = 3, Error = 4, NoDialTone = 6, Busy = 7,
              NoAnswer = 8;
}

class ModemLine : public SerialLine {
 public:
  // What the next dial or answer does.
  struct Outcome {
    int result = ModemResult::Connect;
    uint32_t speed = 2400;
    std::string suffix;  // after the speed in words, such as "/ARQ"
  };
  struct DtrChange {
    bool dtr;
    int64_t atUs;
  };

  ModemLine();

  bool Take(uint8_t& byte, uint8_t& errors) override;
  bool Pending() const override;
  void Transmit(uint8_t byte) override;
  void SetModemControl(bool dtr, bool rts) override;
  uint8_t ModemLines() const override;
  int64_t DeadlineUs() const override;
  void Pump(int64_t nowUs) override;

  // The far end: bytes it sends arrive while online; a ring comes in.
  void FarEndSends(std::string_view bytes);
  void IncomingRing();
  // Bytes sent before the answer to a command, as a noisy line would.
  void Noise(std::string_view bytes);

  Outcome next;
  int64_t connectDelayUs = 2000000;   // from the dial or answer to the result
  bool connected = false;             // a call is up (the carrier)
  bool online = false;                // and the bytes pass to the far end
  std::vector<std::string> commands;  // each command line, without AT and CR
  std::string farEndReceived;         // what reached the far end while online
  std::vector<uint8_t> sent;          // every byte the UART sent
  std::vector<int64_t> sentAtUs;      // and when
  std::vector<DtrChange> dtrChanges;
  int hangUps = 0;

  // Settings as the commands leave them.
  bool echo = true, verbal = true, quiet = false;
  int extended = 4;    // X: 0 gives CONNECT without a speed
  int dcdMode = 1;     // &C: 0 carrier always on, 1 carrier follows the connection
  int dtrMode = 2;     // &D: 2 hangs up when DTR drops, 0 ignores it
  uint8_t s[32] = {};  // S registers

  // DTR low at least this long hangs up (S25 in hundredths as most modems).
  static constexpr int64_t kDtrHoldUs = 50000;

 private:
  struct Out {
    uint8_t byte;
    int64_t atUs;
  };
  void Reset();
  void Send(std::string_view bytes, int64_t atUs);
  void Result(int code, int64_t atUs = -1, uint32_t speed = 0, const std::string& suffix = "");
  void Command(const std::string& line);
  bool Execute(const std::string& body);
  void Dial(int64_t atUs);
  void Drop();
  void CheckDtr();
  int64_t GuardUs() const { return s[12] * 20000; }  // fiftieths of a second

  std::deque<Out> toDte_;
  std::string lineBuffer_;
  std::string lastCommand_;
  int64_t nowUs_ = 0;
  bool dtr_ = false;
  int64_t dtrLowSinceUs_ = -1;
  int64_t lastFromDteUs_ = -1000000000;
  int plusses_ = 0;
  int64_t connectAtUs_ = -1;  // a dial or answer under way
  int rings_ = 0;
};

}  // namespace pc
