/*
 * Builds modem commands from a table, sends them at a slow pace and collects the answers, all
 * through one ModemRecord. SendCommand looks up and composes the text, ModemExecute flushes the
 * input, has SendModemText send it and then calls GetModemResult. CommandFlags carries one
 * command's needs from the lookup to the sending and the wait. Outcomes travel in the serial
 * layer's comm status, not in return values, so callers must look there.
 */
#include "modem/modem.h"

#include <new>

#include "serial/portio.h"
#include "serial/timers.h"
#include "serial/util.h"

namespace modem {

namespace {

// Fixed pauses: between command characters, DTR down for a hang-up, and on
// both sides of the escape sequence.
constexpr uint16_t kCharPauseMs = 10;
constexpr int32_t kDtrDropTicks = 8;
// At about 18.2 ticks a second this is 1.5 s, longer than the one second of silence a Hayes modem
// expects by default around the escape.
constexpr int32_t kEscapeGuardTicks = 27;
constexpr uint8_t kCr = 13;

// The characters and flags of the first entry with that code, if any.
bool FindCommand(const uint8_t* table, uint8_t code, rtl::PString& chars, uint16_t& flags) {
  for (const uint8_t* e = table; *e != 0; e += *e + 1) {
    // For the entry 3, 0x03, 'H', 7 the length 3 is also the offset of the code, and one character
    // starts at offset 2.
    const uint8_t length = e[0];
    if (e[length] != code) continue;
    chars = rtl::PString(std::string_view(reinterpret_cast<const char*>(e + 2), length - 2));
    flags = e[1];
    return true;
  }
  return false;
}

}  // namespace

// Each entry: L (the characters + 2), the flags, the characters, the code.
// There is no code 18; 11 and 12 are both S.
const uint8_t kCommandTable[] = {
    3,    0x07, 'A',  1,    4,    0x00, 'A',  '/',  2,    3,    0x03, 'C',  3,    3,    0x0F,
    'D',  4,    3,    0x03, 'E',  5,    3,    0x03, 'F',  6,    3,    0x03, 'H',  7,    3,
    0x03, 'M',  8,    3,    0x03, 'O',  9,    3,    0x03, 'Q',  10,   3,    0x03, 'S',  11,
    3,    0x03, 'S',  12,   3,    0x03, 'P',  13,   3,    0x03, 'V',  14,   3,    0x03, 'X',
    15,   3,    0x03, 'Z',  16,   3,    0x03, 'T',  17,   4,    0x03, '&',  'C',  19,   4,
    0x03, '&',  'D',  20,   5,    0x00, '+',  '+',  '+',  21,   0};

void NewModem(ModemRecord*& modem, serial::SerialPort* port) {
  serial::SetCommStatus(serial::Status::Success);
  modem = nullptr;
  void* block = nullptr;
  if (!serial::AllocBlock(block, sizeof(ModemRecord))) {
    // Without a port there is nowhere to report to; the null modem pointer still shows the
    // failure.
    if (port) serial::Driver().ReportError(*port, serial::Status::NoMemory);
    return;
  }
  modem = new (block) ModemRecord();
  modem->Port = port;
  modem->Commands = kCommandTable;
  modem->Responses = kResponseTable;
  modem->Codes = kNumericTable;
}

void DisposeModem(ModemRecord*& modem) {
  if (!modem) return;
  // The record was built in a raw block, so its destructor must run before the block is freed. The
  // port is not owned and stays open.
  modem->~ModemRecord();
  void* block = modem;
  serial::FreeBlock(block, sizeof(ModemRecord));
  modem = nullptr;
}

void HangUp(ModemRecord& modem, int16_t parameter, bool byDtr) {
  serial::SetCommStatus(serial::Status::Success);
  if (byDtr) {
    serial::SetDTR(*modem.Port, false);
    serial::DelayTicks(kDtrDropTicks);
    serial::SetDTR(*modem.Port, true);
  } else {
    // A connected modem passes commands on as data until the escape brings it back to command
    // mode.
    ModemEscape(modem);
    SendCommand(modem, CommandCode::HangUp, parameter);
  }
  modem.ConnectSpeed = 0;
}

void SendCommand(ModemRecord& modem, uint8_t code, int16_t parameter) {
  rtl::PString chars;
  uint16_t flags;
  if (!FindCommand(modem.Commands, code, chars, flags)) {
    serial::Driver().ReportError(*modem.Port, serial::Status::NoModemCommand);
    return;
  }
  modem.CommandFlags = flags;
  modem.Buffer = chars;
  // Hang-up with parameter 0 becomes "H", "ATH", then "ATH0"; a negative parameter adds no number.
  // SendModemText appends the CR.
  if (flags & CommandFlag::Prefix) modem.Buffer = modem.Prefix + modem.Buffer;
  if (parameter >= 0) modem.Buffer += std::to_string(parameter);
  ModemExecute(modem, modem.Buffer);
}

void ModemExecute(ModemRecord& modem, const rtl::PString& text) {
  serial::FlushInput(*modem.Port);
  SendModemText(modem, text);
  if (serial::GetCommStatus() != serial::Status::Success) return;
  if (modem.WaitResponse) {
    GetModemResult(modem, (modem.CommandFlags & CommandFlag::LongWait) ? modem.LongTimeout
                                                                       : modem.ShortTimeout);
  }
  // Cleared for the next text, which may come without a table lookup, as the escape does.
  modem.CommandFlags = 0;
}

void SendModemText(ModemRecord& modem, const rtl::PString& text) {
  serial::SerialPort& port = *modem.Port;
  if (modem.GuardTicks != 0) {
    serial::EventTimer timer;
    serial::StartTimer(timer, modem.GuardTicks);
    while (!serial::WaitEnded(port, timer)) {
    }
    // A normal end leaves WaitExpired until the first character clears it.
    if (serial::GetCommStatus() == serial::Status::WaitAborted) {
      serial::Driver().ReportError(port, serial::Status::Aborted);
      return;
    }
  }
  // Works on a copy, so the added CommandEnd does not get into the caller's text, which may be
  // modem.Buffer itself.
  rtl::PString line = text;
  if ((modem.CommandFlags & CommandFlag::End) && !line.Contains(kCr) &&
      line.Length() < rtl::PString::kMax) {
    line.Append(modem.CommandEnd);
  }
  for (size_t i = 0; i < line.Length(); ++i) {
    serial::DelayMs(kCharPauseMs);
    serial::Driver().PutChar(port, line[i]);
  }
}

void ModemEscape(ModemRecord& modem) {
  const bool waitResponse = modem.WaitResponse;
  // Keeps ModemExecute from reading an answer, which would come before the closing pause and
  // overwrite Buffer.
  modem.WaitResponse = false;
  rtl::PString chars;
  uint16_t flags;
  if (!FindCommand(modem.Commands, CommandCode::Escape, chars, flags)) {
    serial::Driver().ReportError(*modem.Port, serial::Status::NoModemCommand);
    modem.WaitResponse = waitResponse;
    return;
  }
  // The flags stay as the last command left them (cleared): no prefix, no CR.
  modem.Buffer = chars;
  serial::DelayTicks(kEscapeGuardTicks);
  ModemExecute(modem, modem.Buffer);
  serial::DelayTicks(kEscapeGuardTicks);
  // Buffer still holds the escape characters, so this waits for their echo before the answer is
  // read.
  serial::WaitForString(*modem.Port, modem.Buffer, modem.GuardTicks);
  GetModemResult(modem, modem.GuardTicks);
  modem.WaitResponse = waitResponse;
}

}  // namespace modem
