#include "door/output.h"

#include <string>

#include "console/ansi.h"
#include "door/ansicolor.h"
#include "door/colorcodes.h"
#include "door/core.h"
#include "door/doorinit.h"
#include "door/keys.h"
#include "door/macros.h"
#include "door/options.h"
#include "door/watchdog.h"
#include "rtl/files.h"
#include "rtl/system.h"
#include "serial/port.h"
#include "serial/portio.h"

namespace door {

namespace {
constexpr uint8_t kEsc = 27;
constexpr uint8_t kBel = 7;
// About 0.55 s for the last output to leave before the port falls quiet (a
// shell, the end): shorter, the caller misses the last line at low speeds;
// longer, a caller with flow control held keeps the sysop waiting.
constexpr uint16_t kDrainTicks = 10;

PipelineState state;

rtl::PString Csi() {
  return rtl::PString::Of(kEsc) + "[";
}

rtl::PString Decimal(unsigned value) {
  return rtl::PString(std::to_string(value));
}

// Two digits at least: "07", "40", "100".
rtl::PString TwoDigits(unsigned value) {
  return value < 10 ? "0" + Decimal(value) : Decimal(value);
}

// Steps 2 to 5 of SendText, on its own copy: the carrier test and the
// translations.
void Translate(rtl::PString& s) {
  const DoorOptions& o = Options();
  if (CarrierLost()) EndForLostCarrier();
  if (o.PipeCodes && s.Contains('|')) TranslatePipeCodes(s);
  if (o.MacroCodes && s.Contains('@')) ExpandMacros(s);
  if (o.ColorCodes && s.Contains('@')) TranslateColorCodes(s);
}

// Steps 6 and 7: the local echo, then the caller's port.
void Deliver(rtl::PString& s) {
  LocalEcho(s);
  if (Options().LocalMode) return;
  for (size_t i = 0; i < s.Length(); ++i) SendChar(s[i]);
}
}  // namespace

void LetOutputDrain() {
  serial::SerialPort* port = Run().port;
  if (port != nullptr && serial::CarrierDetect(*port) && !serial::TransmitterEmpty(*port)) {
    serial::DrainOutput(*port, kDrainTicks);
  }
}

bool CarrierLost() {
  serial::SerialPort* port = Run().port;
  return Options().CarrierCheck && port != nullptr && !serial::CarrierDetect(*port);
}

void EndForLostCarrier() {
  Core().ending = "lost carrier";
  rtl::WriteLn(rtl::Output(), "No carrier..., Exiting with error level 99.");
  rtl::Halt(ExitCode::NoCarrier);
}

PipelineState& Pipeline() {
  return state;
}

void StartOutput() {
  state.echoTarget = console::AnsiWrite;
}

void SendText(rtl::PString text) {
  Translate(text);
  Deliver(text);
}

void SendLine(rtl::PString text) {
  Translate(text);
  text += "\r\n";
  Deliver(text);
}

void SendChar(uint8_t ch) {
  serial::SerialPort* port = Run().port;
  if (port == nullptr) return;
  // The wait for room lasts only while a caller is there to take the bytes:
  // with the carrier gone the carrier test ends the program, and without
  // that test the byte is dropped. A caller who stops reading holds the
  // output as long as the inactivity timeout at most, then the call ends as
  // that timeout ends it.
  serial::EventTimer stalled;
  bool waiting = false;
  while (!serial::Driver().TransmitReady(*port)) {
    if (!serial::CarrierDetect(*port)) {
      if (Options().CarrierCheck) EndForLostCarrier();
      return;
    }
    if (!waiting) {
      serial::StartTimerSeconds(stalled, kInactivityTimeoutSeconds);
      waiting = true;
    } else if (serial::ElapsedSeconds(stalled) >= kInactivityTimeoutSeconds) {
      HangUpAndExit();
    }
    ReleaseTimeSlice();
  }
  serial::Driver().PutChar(*port, ch);
}

void NewLine() {
  SendText("\r\n");
}

void ClearScreen() {
  // xterm-family terminals clear without homing; ANSI-BBS ones home anyway.
  SendText(Csi() + "2J" + Csi() + "H");
}

void SaveCursorPosition() {
  SendText(Csi() + "s");
}

void RestoreCursorPosition() {
  SendText(Csi() + "u");
}

void GotoXY(uint8_t column, uint8_t row) {
  SendText(Csi() + Decimal(row) + ";" + Decimal(column) + "H");
}

void SetColor(uint8_t attribute) {
  if (Options().Ansi) SendText(AnsiForeground(attribute) + "m");
}

void SetPipeColors(uint8_t foreground, uint8_t background) {
  if (!Options().Ansi) return;
  bool& pipeCodes = Options().PipeCodes;
  const bool saved = pipeCodes;
  pipeCodes = true;
  SendText("|" + TwoDigits(foreground) + "|" + TwoDigits(background + 40u));
  pipeCodes = saved;
}

void LocalEcho(rtl::PString& text) {
  if (Options().Quiet) {
    for (size_t i = text.Length(); i-- > 0;) {
      if (text[i] == kBel) text.Delete(i, 1);
    }
  }
  if (text.Empty()) return;
  if (state.echoTarget != nullptr) state.echoTarget(text);
}

}  // namespace door
