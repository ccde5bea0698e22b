// The keys of a terminal: the bytes it sends (characters in UTF-8, control
// codes, ESC sequences of the xterm, rxvt and Linux console families, ESC as
// an Alt prefix) turned into the PC keys they stand for. Input may arrive
// split at any byte; an ESC is the Esc key once a short delay has passed
// without a further byte. Ctrl-S is a Shift prefix: the next key comes with
// Shift held, for terminals that keep a Shift key for themselves.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/cp437.h"
#include "pc/host/keytable.h"

namespace pc {

class TerminalKeyDecoder {
 public:
  // Shorter, an Alt key or a cursor key whose bytes a slow link splits
  // arrives as Esc and a letter; longer, the sysop's Esc feels late.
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
  // The key by its name, with Shift added after the Shift prefix.
  void Emit(std::vector<KeyStroke>& out, std::string_view name, uint8_t modifiers);
  // An ASCII byte as its key, with extra modifiers held (Alt from an ESC
  // prefix, or those a sequence names). DEL is what terminals send for Backspace.
  void EmitByte(std::vector<KeyStroke>& out, uint8_t byte, uint8_t modifiers);
  void FinishCsi(uint8_t final, std::vector<KeyStroke>& out);

  State state_ = State::Ground;
  int64_t lastByteUs_ = 0;
  std::string params_;    // a CSI's parameter bytes
  bool notAKey_ = false;  // too long, or with intermediates: dropped at its end
  uint8_t ss3Modifier_ = 1;
  bool shiftNext_ = false;  // the Shift prefix was typed
  Utf8Decoder utf8_;
};

}  // namespace pc
