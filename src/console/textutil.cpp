/*
 * Formats numbers, times, dates and padded text as Pascal strings, and reaches DOS and the BIOS
 * through software interrupts for the clock, the cursor and file attributes. TimeText and DateText
 * fetch the clock registers and pass them to FormatTime and FormatDate, which build their results
 * from IntToText and TwoDigits. The one piece of state kept between calls is the last visible
 * cursor shape: SetCursorShape records it, RestoreCursor replays it, and StartTextUtil puts it
 * back to 'U' without touching the hardware.
 */
#include "console/textutil.h"

#include <array>
#include <charconv>

#include "pc/abi/bda.h"
#include "pc/abi/dos.h"
#include "pc/abi/keyboard.h"
#include "pc/abi/vectors.h"
#include "pc/abi/video.h"
#include "pc/cpu.h"
#include "rtl/dataseg.h"

namespace console {

namespace {

// Start line bit 5 turns the cursor off.
constexpr uint8_t kHiddenStartLine = 0x20;
constexpr size_t kMaxFileName = 79;
// The longest names in the tables, "Wednesday" and "September", just fit.
constexpr size_t kMaxNameLength = 9;

struct CursorShape {
  char letter;
  uint8_t startLine, endLine;
};
// Letters must be upper case here, because SetCursorShape compares them with the upper-cased
// request.
constexpr std::array<CursorShape, 4> kShapes = {{
    {'B', 0, 7},
    {'H', 4, 7},
    {'U', 6, 7},
    {'N', kHiddenStartLine, 0},
}};

constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

struct TextUtilState {
  // Never 'N', so RestoreCursor always has a visible shape to go back to.
  char cursorShape = 'U';
};
TextUtilState state;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

rtl::PString Name(const char* name) {
  rtl::PString text(name);
  text.Truncate(kMaxNameLength);
  return text;
}

// Days count from 0 for Sunday but months from 1; a number outside the table gives an empty
// string.
rtl::PString DayName(uint8_t day) {
  return day < kDayNames.size() ? Name(kDayNames[day]) : "";
}

rtl::PString MonthName(uint8_t month) {
  return month >= 1 && month <= kMonthNames.size() ? Name(kMonthNames[month - 1]) : "";
}

// Two digits, a leading "0" below 10.
rtl::PString TwoDigits(uint32_t value) {
  rtl::PString text = IntToText(value, 0);
  return text.Length() < 2 ? "0" + text : text;
}

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void StartTextUtil() {
  state = TextUtilState();
}

rtl::PString IntToText(int32_t value, uint8_t width) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const size_t length = static_cast<size_t>(end - digits);
  rtl::PString text;
  // Pads on the left only: 5 in width 2 gives " 5", while a number wider than the field is kept
  // whole.
  for (size_t i = length; i < width; ++i) text.Append(' ');
  return text.Append(std::string_view(digits, length));
}

// The run-time library's conversion into a long integer: leading blanks, a
// sign, decimal or "$" hexadecimal digits and nothing after them; a value out
// of the long integer's range is not a number. The caller keeps 16 bits.
int16_t TextToInt(const rtl::PString& text) {
  size_t i = 0;
  const size_t n = text.Length();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  // The sign may also precede "$", so "-$10" gives -16.
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  if (i < n && text[i] == '$') {
    if (++i == n) return 0;
    for (; i < n; ++i) {
      const int digit = HexDigit(text[i]);
      if (digit < 0) return 0;
      value = value * 16 + static_cast<uint64_t>(digit);
      // Checked after every digit, so the 64-bit value cannot overflow however long the text is.
      if (value > UINT32_MAX) return 0;
    }
  } else {
    if (i == n) return 0;
    // The negative range reaches one further, to -2147483648.
    const uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    for (; i < n; ++i) {
      if (text[i] < '0' || text[i] > '9') return 0;
      value = value * 10 + (text[i] - '0');
      if (value > limit) return 0;
    }
  }
  const uint32_t low = static_cast<uint32_t>(value);
  // Negating as unsigned keeps the lowest long integer well defined. Only the low 16 bits survive:
  // "40000" comes back as -25536. Text that is no number gives 0, which a caller can't tell from
  // "0".
  return static_cast<int16_t>(static_cast<uint16_t>(negative ? 0u - low : low));
}

rtl::PString PadRight(const rtl::PString& text, uint8_t width, char fill) {
  rtl::PString result = text.Copy(0, width);
  while (result.Length() < width) result += fill;
  return result;
}

rtl::PString CentreText(const rtl::PString& text, uint8_t width, char fill) {
  const size_t n = text.Length();
  // Text that is too long keeps its middle: "abcdef" in width 3 starts at index 1 and gives "bcd".
  if (n > width) return text.Copy((n - width) / 2, width);
  rtl::PString result = rtl::PString::Of(static_cast<uint8_t>(fill), width);
  // An odd blank goes to the right: "abc" in width 6 gets one fill character before it and two
  // after.
  const size_t start = (width - n) / 2;
  for (size_t i = 0; i < n; ++i) result[start + i] = text[i];
  return result;
}

rtl::PString UpperCase(const rtl::PString& text) {
  rtl::PString result = text;
  for (size_t i = 0; i < result.Length(); ++i) result[i] = static_cast<uint8_t>(Upper(result[i]));
  return result;
}

rtl::PString FormatTime(uint8_t hour, uint8_t minute, uint8_t second, char style) {
  const rtl::PString tail = ":" + TwoDigits(minute) + ":" + TwoDigits(second);
  if (Upper(style) != 'U') return IntToText(hour, 0) + tail;
  // Afternoon hours take two columns, so hour 13 shows as " 1"; noon falls through to the next
  // line and stays 12 p.m.
  if (hour > 12) return IntToText(hour - 12, 2) + tail + " p.m.";
  return IntToText(hour, 0) + tail + (hour == 12 ? " p.m." : " a.m.");
}

// Styles match in either case, and a letter other than L, M or U selects the short year-first
// form. Where the year is shortened, its first two characters are dropped: 1994 becomes "94".
rtl::PString FormatDate(uint16_t year, uint8_t month, uint8_t day, uint8_t dayOfWeek, char style) {
  const rtl::PString yearText = IntToText(year, 0);
  switch (Upper(style)) {
    case 'L':
      return DayName(dayOfWeek) + " " + MonthName(month) + " " + IntToText(day, 0) + ", " +
             yearText;
    case 'M':
      return DayName(dayOfWeek).Copy(0, 3) + " " + yearText + "-" + TwoDigits(month) + "-" +
             TwoDigits(day);
    case 'U':
      return TwoDigits(month) + "/" + TwoDigits(day) + "/" + yearText.Copy(2, rtl::PString::kMax);
    default:
      return yearText.Copy(2, rtl::PString::kMax) + "-" + TwoDigits(month) + "-" + TwoDigits(day);
  }
}

rtl::PString TimeText(char style) {
  pc::Regs r;
  r.SetAh(pc::DosFn::GetTime);
  pc::Intr(pc::kDosInt, r);
  // DOS also returns hundredths in DL, which are dropped.
  return FormatTime(r.Ch(), r.Cl(), r.Dh(), style);
}

rtl::PString DateText(char style) {
  pc::Regs r;
  r.SetAh(pc::DosFn::GetDate);
  pc::Intr(pc::kDosInt, r);
  // DOS numbers the weekday in AL from 0 for Sunday, the order of kDayNames.
  return FormatDate(r.cx, r.Dh(), r.Dl(), r.Al(), style);
}

void SetCursorShape(char shape) {
  for (const CursorShape& s : kShapes) {
    // A letter that matches no shape leaves both the cursor and the remembered shape unchanged.
    if (s.letter != Upper(shape)) continue;
    pc::Regs r;
    r.SetAh(pc::VideoFn::SetCursorShape);
    r.SetCh(s.startLine);
    r.SetCl(s.endLine);
    pc::Intr(pc::kVideoInt, r);
    // Hiding is not remembered; otherwise RestoreCursor after HideCursor would hide the cursor
    // again.
    if (s.letter != 'N') state.cursorShape = shape;
    return;
  }
}

void HideCursor() {
  SetCursorShape('N');
}

void RestoreCursor() {
  SetCursorShape(state.cursorShape);
}

// Takes 1-based screen coordinates, while the BIOS counts from 0. Both must be at least 1, since 0
// would wrap to 255.
void SetHardwareCursor(uint8_t column, uint8_t row) {
  pc::Regs r;
  r.SetAh(pc::VideoFn::SetCursorPosition);
  r.SetBh(0);
  r.SetDh(static_cast<uint8_t>(row - 1));
  r.SetDl(static_cast<uint8_t>(column - 1));
  pc::Intr(pc::kVideoInt, r);
}

bool ShiftPressed() {
  const uint8_t flags = pc::Peek(pc::kBiosDataSegment, pc::bda::KeyboardFlags);
  return flags & (pc::ShiftBit::RightShift | pc::ShiftBit::LeftShift);
}

bool FileExists(const rtl::PString& name) {
  const rtl::PString cut = name.Copy(0, kMaxFileName);
  // DOS takes the name as a zero-terminated string at DS:DX, so it is copied into the emulated
  // data segment, replacing what the path area held.
  uint8_t* path = rtl::DataAt(rtl::DataArea::Path);
  for (size_t i = 0; i < cut.Length(); ++i) path[i] = cut[i];
  path[cut.Length()] = 0;
  pc::Regs r;
  r.SetAh(pc::DosFn::Attributes);
  r.SetAl(pc::DosSub::GetAttributes);
  r.ds = rtl::DataSegment();
  r.dx = rtl::DataArea::Path;
  pc::Intr(pc::kDosInt, r);
  // Carry reports a failed call, and CX holds attributes only when it is clear. Directories and
  // volume labels do not count as files.
  return !r.Carry() && !(r.cx & (pc::Attribute::Directory | pc::Attribute::VolumeLabel));
}

}  // namespace console
