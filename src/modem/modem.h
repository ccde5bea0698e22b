// Hayes modem control on an open port: commands built from a table of
// command letters and sent with guard pauses, the modem's answers read in
// words or as numbers and classified into result codes and a connect speed,
// and hanging up by DTR or by the escape and the hang-up command.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"
#include "serial/port.h"

namespace modem {

// CommStatus values of the modem layer; errors are reported with
// serial::Status::Reported added.
namespace ModemStatus {
constexpr uint16_t OtherResult = 9940;  // an answer without a status of its own
constexpr uint16_t Connect = 9941;
constexpr uint16_t Ring = 9942;
constexpr uint16_t NoCarrier = 9943;
constexpr uint16_t NoDialTone = 9944;
constexpr uint16_t Busy = 9945;
constexpr uint16_t NoAnswer = 9947;
constexpr uint16_t Error = 9950;
constexpr uint16_t Unreadable = 19940;  // OtherResult, reported
}  // namespace ModemStatus

// Result codes of the response and numeric-answer tables.
namespace Result {
constexpr uint8_t Ok = 0, Connect = 1, Ring = 2, NoCarrier = 3, Error = 4, NoDialTone = 6, Busy = 7,
                  NoAnswer = 8, Unknown = 99;
}

// Flags of a command-table entry.
namespace CommandFlag {
constexpr uint16_t Prefix = 0x01;    // Prefix goes before the command
constexpr uint16_t End = 0x02;       // CommandEnd goes after it, unless it holds a CR
constexpr uint16_t LongWait = 0x04;  // the answer is waited for LongTimeout
constexpr uint16_t Dial = 0x08;      // marks the dial command only
}  // namespace CommandFlag

// Codes of the built-in command table that the layer itself uses.
namespace CommandCode {
constexpr uint8_t HangUp = 7, Escape = 21;
}

constexpr size_t kPrefixMax = 10;

struct ModemRecord {
  serial::SerialPort* Port = nullptr;
  rtl::PString Buffer;
  bool Verbal = false;
  bool WaitResponse = true;
  uint8_t LineEnd = 13;
  uint8_t LineFeed = 10;
  uint8_t SpeedEnd = '/';
  uint16_t ShortTimeout = 182;  // ticks: 10 s
  uint16_t LongTimeout = 1092;  // 60 s, for answer and dial
  uint16_t GuardTicks = 2;
  rtl::PString Prefix{"AT"};  // at most kPrefixMax characters
  uint8_t CommandEnd = 13;
  uint16_t CommandFlags = 0;
  rtl::PString ResponseText;
  uint16_t ResultNumber = 65535;
  int32_t ConnectSpeed = 0;
  const uint8_t* Commands = nullptr;
  const uint8_t* Responses = nullptr;
  const uint8_t* Codes = nullptr;
};

// The built-in tables, in their byte layouts: the command table (length,
// flags, characters, code; 0 ends it), the response table (length, text,
// result; 0 ends it) and the numeric-answer table (answer, speed bits high,
// low, result; an answer 0 after the first ends it).
extern const uint8_t kCommandTable[];
extern const uint8_t kResponseTable[];
extern const uint8_t kNumericTable[];

// The speed of the speed bits of a numeric answer, 0 for none.
int32_t SpeedOfBits(uint16_t bits);

void NewModem(ModemRecord*& modem, serial::SerialPort* port);
void DisposeModem(ModemRecord*& modem);
void HangUp(ModemRecord& modem, int16_t parameter, bool byDtr);
void SendCommand(ModemRecord& modem, uint8_t code, int16_t parameter);
void ModemExecute(ModemRecord& modem, const rtl::PString& text);
void SendModemText(ModemRecord& modem, const rtl::PString& text);
void ModemEscape(ModemRecord& modem);
void ReadModemAnswer(ModemRecord& modem, rtl::PString& text, int32_t& number, uint16_t ticks);
void GetModemResult(ModemRecord& modem, uint16_t ticks);
int32_t ConnectSpeed(ModemRecord& modem, const rtl::PString& text);

}  // namespace modem
