// Reading the modem's answers and classifying them.

#include "modem/modem.h"
#include "serial/portio.h"

namespace modem {

namespace {

constexpr size_t kAnswerMax = 30;  // a verbal answer is cut here before it is matched
constexpr uint8_t kCr = 13;
constexpr uint16_t kSpeedMask = 0x03FE;
constexpr uint8_t kNumericEntry = 4;

serial::TerminatorSet Only(uint8_t b) {
  serial::TerminatorSet set{};
  serial::AddToSet(set, b);
  return set;
}

bool Failed() {
  return serial::GetCommStatus() != serial::Status::Success;
}

void Report(ModemRecord& modem, uint16_t code) {
  serial::Driver().ReportError(*modem.Port, code);
}

// Bytes of value 32 and below removed at both ends.
rtl::PString Trimmed(const rtl::PString& text) {
  size_t first = 0, last = text.Length();
  while (first < last && text[first] <= ' ') ++first;
  while (last > first && text[last - 1] <= ' ') --last;
  return text.Copy(first, last - first);
}

rtl::PString Upper(rtl::PString text) {
  for (size_t i = 0; i < text.Length(); ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<uint8_t>(text[i] - 32);
  }
  return text;
}

// The decimal value of a text of digits only.
bool Decimal(const rtl::PString& text, int32_t& value) {
  // Nine digits give at most 999999999, which fits 32 bits; a tenth could overflow. On failure
  // value is left untouched.
  if (text.Empty() || text.Length() > 9) return false;
  int32_t v = 0;
  for (size_t i = 0; i < text.Length(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = v;
  return true;
}

bool IsBlank(const ModemRecord& modem, const rtl::PString& line) {
  // A line holding only its CR, with or without the kept line feed.
  return line == "\r" || (line.Length() == 2 && line[0] == kCr && line[1] == modem.LineFeed);
}

// The longest table text found anywhere in the answer wins; of two equally long ones the earlier
// stays. "VOICE OK" holds VOICE (5) and OK (2) and gives 9. The entry for CONNECT begins with 8:
// seven characters, the result at offset 8, the next entry at offset 9.
uint8_t VerbalResult(const uint8_t* table, const rtl::PString& answer) {
  uint8_t result = Result::Unknown;
  size_t best = 0;
  for (const uint8_t* e = table; *e != 0; e += *e + 1) {
    const size_t length = e[0] - 1u;
    const std::string_view text(reinterpret_cast<const char*>(e + 1), length);
    if (length <= best || answer.View().find(text) == std::string_view::npos) continue;
    best = length;
    result = e[e[0]];
    // The match covers the whole answer, so no later entry can be longer.
    if (length == answer.Length()) break;
  }
  return result;
}

uint8_t NumericResult(const uint8_t* table, int32_t number, uint16_t& speedBits) {
  speedBits = 0;
  // Answer 0 is the first entry and also the end mark, so the end test must pass over the first
  // entry, or a plain 0 would come out as Unknown.
  for (const uint8_t* e = table; e == table || e[0] != 0; e += kNumericEntry) {
    if (e[0] == number) {
      speedBits = static_cast<uint16_t>(e[1] << 8 | e[2]);
      return e[3];
    }
  }
  return Result::Unknown;
}

void SetResultStatus(ModemRecord& modem, uint8_t result) {
  struct Status {
    uint8_t result;
    uint16_t status;
    bool error;
  };
  constexpr Status kStatuses[] = {
      {Result::Ok, serial::Status::Success, false},
      {Result::Connect, ModemStatus::Connect, false},
      {Result::Ring, ModemStatus::Ring, false},
      {Result::NoCarrier, ModemStatus::NoCarrier, true},
      {Result::Error, ModemStatus::Error, true},
      {Result::NoDialTone, ModemStatus::NoDialTone, true},
      {Result::Busy, ModemStatus::Busy, true},
      {Result::NoAnswer, ModemStatus::NoAnswer, true},
  };
  for (const Status& s : kStatuses) {
    if (s.result != result) continue;
    if (s.error) {
      Report(modem, s.status + serial::Status::Reported);
    } else {
      serial::SetCommStatus(s.status);
    }
    return;
  }
  // Results without a row, such as 9 for VOICE or Unknown, end here. The status is set after the
  // report, so that the caller finds OtherResult.
  Report(modem, ModemStatus::Unreadable);
  serial::SetCommStatus(ModemStatus::OtherResult);
}

}  // namespace

// Answer, speed bits high and low, result.
const uint8_t kNumericTable[] = {0, 0, 0, 0,  1,    0, 0x02, 1, 2,   0, 0, 2, 3, 0, 0, 3, 4, 0,
                                 0, 4, 5, 0,  0x08, 1, 6,    0, 0,   6, 7, 0, 0, 7, 8, 0, 0, 8,
                                 9, 0, 0, 99, 10,   0, 0x10, 1, 255, 0, 0, 0, 0, 0, 0, 0};

// L (the text + 1), the text, the result.
const uint8_t kResponseTable[] = {
    8,   'C', 'O', 'N', 'N', 'E', 'C', 'T', 1,   11,  'N', 'O', ' ', 'C', 'A', 'R', 'R',
    'I', 'E', 'R', 3,   6,   'E', 'R', 'R', 'O', 'R', 4,   8,   'N', 'O', ' ', 'D', 'I',
    'A', 'L', 6,   8,   'N', 'O', ' ', 'T', 'O', 'N', 'E', 6,   5,   'B', 'U', 'S', 'Y',
    7,   10,  'N', 'O', ' ', 'A', 'N', 'S', 'W', 'E', 'R', 8,   6,   'V', 'O', 'I', 'C',
    'E', 9,   5,   'R', 'I', 'N', 'G', 2,   3,   'O', 'K', 0,   0};

int32_t SpeedOfBits(uint16_t bits) {
  // Needs exactly one bit within the mask: numeric answer 10 carries 0x0010, hence 2400. Bits
  // outside the mask are ignored; two bits inside it fall to the default.
  switch (bits & kSpeedMask) {
    case 0x0004:
      return 600;
    case 0x0008:
      return 1200;
    case 0x0010:
      return 2400;
    case 0x0020:
      return 4800;
    case 0x0040:
      return 7200;
    case 0x0080:
      return 9600;
    case 0x0100:
      return 12000;
    case 0x0200:
      return 14400;
    default:
      return 0;
  }
}

// The first waiting byte tells the form of the answer: LineEnd for words, a digit for a number,
// the prefix's first character for an echo. The outcome is left in the comm status; after a failed
// read text is empty and number is -1.
void ReadModemAnswer(ModemRecord& modem, rtl::PString& text, int32_t& number, uint16_t ticks) {
  serial::SerialPort& port = *modem.Port;
  text = rtl::PString();
  number = -1;
  serial::DrainOutput(port, ticks);
  if (Failed()) return;
  for (;;) {
    uint8_t b;
    // A peek leaves the byte in the input, so the chosen branch reads its line whole.
    serial::PeekCharWait(port, b, 1, ticks);
    if (Failed()) return;
    if (!modem.Prefix.Empty() && b == modem.Prefix[0]) {
      // The modem's echo of the command.
      serial::ReadStringWait(port, modem.Buffer, 0, Only(modem.LineEnd), ticks);
      if (Failed()) return;
      continue;
    }
    if (b == modem.LineEnd) {
      modem.Verbal = true;
      // With CR LF, OK, CR LF coming in, the first read takes the leading pair and the second
      // takes OK with its line end. If a blank line stands between them, the second read gets that
      // and a third fetches the words.
      serial::ReadStringWait(port, modem.Buffer, 0, Only(modem.LineFeed), ticks);
      if (Failed()) return;
      serial::ReadStringWait(port, modem.Buffer, 0, Only(modem.LineFeed), ticks);
      if (Failed()) return;
      if (IsBlank(modem, modem.Buffer)) {
        serial::ReadStringWait(port, modem.Buffer, 0, Only(modem.LineFeed), ticks);
        if (Failed()) return;
      }
      text = Trimmed(modem.Buffer);
      return;
    }
    if (b >= '0' && b <= '9') {
      modem.Verbal = false;
      serial::ReadStringWait(port, modem.Buffer, 0, Only(modem.LineEnd), ticks);
      if (Failed()) return;
      modem.Buffer = Trimmed(modem.Buffer);
      text = modem.Buffer;
      // An answer such as "1A" starts with a digit but is no number: it is reported, number stays
      // -1 and text is kept.
      if (!Decimal(modem.Buffer, number)) Report(modem, ModemStatus::Unreadable);
      return;
    }
    Report(modem, ModemStatus::Unreadable);
    // The rest of an unreadable answer is dropped, so that it is not taken for the next one.
    serial::FlushInput(port);
    return;
  }
}

void GetModemResult(ModemRecord& modem, uint16_t ticks) {
  // Cleared before reading, so that a failure leaves no earlier command's answer behind.
  // ConnectSpeed is not cleared here: it stays until a connect answer or HangUp sets it.
  modem.ResponseText = rtl::PString();
  modem.ResultNumber = 65535;
  rtl::PString text;
  int32_t number;
  ReadModemAnswer(modem, text, number, ticks);
  if (Failed()) return;
  uint8_t result;
  if (modem.Verbal) {
    text.Truncate(kAnswerMax);
    text = Upper(text);
    result = VerbalResult(modem.Responses, text);
    if (result == Result::Connect) modem.ConnectSpeed = ConnectSpeed(modem, text);
    modem.ResponseText = Trimmed(text);
  } else {
    modem.ResultNumber = static_cast<uint16_t>(number);
    uint16_t speedBits;
    result = NumericResult(modem.Codes, number, speedBits);
    if (result == Result::Connect) modem.ConnectSpeed = SpeedOfBits(speedBits);
  }
  SetResultStatus(modem, result);
}

// The speed is what stands between CONNECT and the first LineEnd or SpeedEnd: "CONNECT 9600/ARQ"
// gives 9600. A bare CONNECT, or other words after the digits, gives 0 because Decimal takes
// digits only.
int32_t ConnectSpeed(ModemRecord& modem, const rtl::PString& text) {
  const rtl::PString upper = Upper(text);
  const size_t at = upper.View().find("CONNECT");
  if (at == std::string_view::npos) return 0;
  const size_t start = at + 7;
  size_t end = start;
  while (end < upper.Length() && upper[end] != modem.LineEnd && upper[end] != modem.SpeedEnd) ++end;
  int32_t speed = 0;
  return Decimal(Trimmed(upper.Copy(start, end - start)), speed) ? speed : 0;
}

}  // namespace modem
