#include "door/lineedit.h"

#include "door/keys.h"
#include "door/output.h"

namespace door {

namespace {
constexpr char kCursorLeft[] = "\x1b[1D";

// The field being edited. The editor cannot see the terminal: it knows only
// how many characters stand left of the cursor.
struct Field {
  rtl::PString buffer;  // never longer than maxLen
  uint8_t cursor = 0;   // 0 .. buffer length
  uint8_t maxLen = 0;
  uint8_t fill = ' ';
};

void SendByte(uint8_t c) {
  SendText(rtl::PString::Of(c));
}
void SendTimes(uint8_t c, size_t count) {
  for (size_t i = 0; i < count; ++i) SendByte(c);
}
void MoveLeft(size_t count) {
  for (size_t i = 0; i < count; ++i) SendText(kCursorLeft);
}
// The characters from index on, one send each.
void SendEach(const rtl::PString& text, size_t index) {
  for (size_t i = index; i < text.Length(); ++i) SendByte(text[i]);
}

bool IsEditingKey(uint8_t key) {
  if (key < ' ') return true;
  switch (key) {
    case Key::Home:
    case Key::Up:
    case Key::Left:
    case Key::Right:
    case Key::End:
    case Key::Down:
    case Key::Del:
      return true;
    default:
      return false;
  }
}

// The editor always overtypes; only at the end of the text does it grow.
void TypeCharacter(Field& f, uint8_t key) {
  rtl::PString& b = f.buffer;
  if (f.maxLen == 0) return;
  if (b.Length() < f.maxLen && f.cursor == b.Length()) {
    b.Append(key);
    ++f.cursor;
  } else if (f.cursor < f.maxLen) {
    b[f.cursor] = key;
    ++f.cursor;
  } else {
    // A full field with the cursor at its end: the last character is retyped.
    MoveLeft(1);
    b[f.maxLen - 1] = key;
  }
  SendByte(key);
}

void Backspace(Field& f) {
  rtl::PString& b = f.buffer;
  if (f.cursor == 0) return;
  if (f.cursor == b.Length()) {
    b.SetLength(b.Length() - 1);
    --f.cursor;
    rtl::PString rubOut(kCursorLeft);
    rubOut.Append(f.fill);
    rubOut += kCursorLeft;
    SendText(rubOut);
    return;
  }
  b.Delete(f.cursor - 1, 1);
  --f.cursor;
  MoveLeft(f.cursor + 1);
  SendText(b);
  SendTimes(f.fill, f.maxLen - b.Length());
  MoveLeft(f.maxLen - f.cursor);
}

void Delete(Field& f) {
  rtl::PString& b = f.buffer;
  if (b.Empty()) return;
  if (f.cursor == 0) {
    b.Delete(0, 1);
    SendEach(b, 0);
    SendByte(f.fill);
    MoveLeft(b.Length() + 1);
    return;
  }
  b.Delete(f.cursor, 1);  // nothing at the end of the text
  MoveLeft(1);
  SendEach(b, f.cursor - 1);
  SendByte(f.fill);
  MoveLeft(b.Length() - f.cursor + 1);
}

void EditKey(Field& f, uint8_t key) {
  switch (key) {
    case Key::Backspace:
      Backspace(f);
      break;
    case Key::Left:
      if (f.cursor > 0) {
        --f.cursor;
        MoveLeft(1);
      }
      break;
    case Key::Right:
      if (f.cursor < f.buffer.Length()) {
        ++f.cursor;
        SendByte(f.buffer[f.cursor - 1]);
      }
      break;
    case Key::Del:
      Delete(f);
      break;
    case Key::Home:
      MoveLeft(f.cursor);
      f.cursor = 0;
      break;
    case Key::End:
      SendEach(f.buffer, f.cursor);
      f.cursor = static_cast<uint8_t>(f.buffer.Length());
      break;
    default:
      break;  // Up, Down and the other control codes do nothing
  }
}
}  // namespace

void InputLine(rtl::PString& S, uint8_t MaxLen, bool ClearFirst, bool ForceUpper, char Fill) {
  Field f;
  f.maxLen = MaxLen;
  f.fill = static_cast<uint8_t>(Fill);
  if (ClearFirst) S = rtl::PString();
  S.Truncate(MaxLen);
  if (!S.Empty()) {
    f.buffer = S;
    f.cursor = static_cast<uint8_t>(S.Length());
    SendText(S);
  }
  SendTimes(f.fill, MaxLen - S.Length());
  MoveLeft(MaxLen - S.Length());

  uint8_t key;
  do {
    key = GetKey();
    if (IsEditingKey(key)) {
      EditKey(f, key);
    } else {
      TypeCharacter(f, ForceUpper ? UpperCaseKey(key) : key);
    }
  } while (key != Key::Enter && key != Key::Esc);

  if (key == Key::Enter) {
    S = f.buffer;
    SendEach(f.buffer, f.cursor);
    SendTimes(' ', MaxLen - f.buffer.Length());
  } else {
    // The typed text is dropped: the field shows S again, blanked after it.
    MoveLeft(f.cursor);
    SendText(S);
    SendTimes(' ', MaxLen - S.Length());
  }
  NewLine();
}

}  // namespace door
