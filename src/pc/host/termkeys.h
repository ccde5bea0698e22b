// The keys of a terminal: the bytes it sends (characters in UTF-8, control
// codes, ESC sequences of the xterm, rxvt and Linux console families, ESC as
// an Alt prefix) turned into the PC keys they stand for. Input may arrive
// split at any byte; an ESC is the Esc key once a short delay has passed
// without a further byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/host/cp437.h"
#include "pc/host/keytable.h"

namespace pc {

class TerminalKeyDecoder {
 public:
  static constexpr int64_t kEscDelayUs = 50'000;

  void Feed(uint8_t byte, int64_t nowUs, std::vector<KeyStroke>& out);
  // Ends what a lone ESC began once the delay has passed.
  void Expire(int64_t nowUs, std::vector<KeyStroke>& out);
  // When Expire has something to end; INT64_MAX for nothing.
  int64_t DeadlineUs() const;

 private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFunction };
  static constexpr size_t kMaxParams = 32;

  void Ground(uint8_t byte, std::vector<KeyStroke>& out);
  void Escape(uint8_t byte, std::vector<KeyStroke>& out);
  void Csi(uint8_t byte, std::vector<KeyStroke>& out);
  void Ss3(uint8_t byte, std::vector<KeyStroke>& out);
  void LinuxFunction(uint8_t byte, std::vector<KeyStroke>& out);
  void StartEscape();
  void FinishCsi(uint8_t final, std::vector<KeyStroke>& out);

  State state_ = State::Ground;
  int64_t lastByteUs_ = 0;
  std::string params_;    // a CSI's parameter bytes
  bool notAKey_ = false;  // too long, or with intermediates: dropped at its end
  uint8_t ss3Modifier_ = 1;
  Utf8Decoder utf8_;
};

}  // namespace pc
