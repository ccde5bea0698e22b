// A record of a board's host file, kept as the bytes that were read, with
// typed access to its fields by offset. Only the fields the door knows are
// ever changed, so every other byte goes back to the file as it came.
// Integers are little-endian; a string is a length byte and its characters.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "rtl/pstring.h"

namespace door {

struct ByteField {
  uint32_t offset;
};
struct WordField {
  uint32_t offset;
};
struct SignedWordField {
  uint32_t offset;
};
struct LongIntField {
  uint32_t offset;
};
// room: the bytes the field takes, its length byte included.
struct StringField {
  uint32_t offset;
  uint32_t room;
};

// A field that does not lie wholly inside the record reads as 0 (or empty)
// and is not written.
template <size_t N>
class HostRecord {
 public:
  static constexpr size_t kSize = N;

  uint8_t* Bytes() { return bytes_.data(); }
  const uint8_t* Bytes() const { return bytes_.data(); }

  uint8_t Get(ByteField f) const { return Inside(f.offset, 1) ? bytes_[f.offset] : 0; }
  uint16_t Get(WordField f) const { return static_cast<uint16_t>(Little(f.offset, 2)); }
  int16_t Get(SignedWordField f) const { return static_cast<int16_t>(Little(f.offset, 2)); }
  int32_t Get(LongIntField f) const { return static_cast<int32_t>(Little(f.offset, 4)); }
  // The stored length, cut at the room the field has.
  rtl::PString Get(StringField f) const {
    rtl::PString s;
    if (f.room == 0 || !Inside(f.offset, f.room)) return s;
    const size_t length = bytes_[f.offset];
    for (size_t i = 0; i < length && i + 1 < f.room; ++i) s.Append(bytes_[f.offset + 1 + i]);
    return s;
  }

  void Set(ByteField f, uint8_t v) {
    if (Inside(f.offset, 1)) bytes_[f.offset] = v;
  }
  void Set(WordField f, uint16_t v) { SetLittle(f.offset, 2, v); }
  void Set(SignedWordField f, int16_t v) { SetLittle(f.offset, 2, static_cast<uint16_t>(v)); }
  void Set(LongIntField f, int32_t v) { SetLittle(f.offset, 4, static_cast<uint32_t>(v)); }
  // Writes the length byte and the characters that fit; the bytes after
  // them are left as they are.
  void Set(StringField f, const rtl::PString& s) {
    if (f.room == 0 || !Inside(f.offset, f.room)) return;
    const size_t length = s.Length() < f.room ? s.Length() : f.room - 1;
    bytes_[f.offset] = static_cast<uint8_t>(length);
    for (size_t i = 0; i < length; ++i) bytes_[f.offset + 1 + i] = s[i];
  }

  friend bool operator==(const HostRecord&, const HostRecord&) = default;

 private:
  static bool Inside(uint32_t offset, uint32_t size) { return offset <= N && size <= N - offset; }
  uint32_t Little(uint32_t offset, uint32_t size) const {
    if (!Inside(offset, size)) return 0;
    uint32_t v = 0;
    for (uint32_t i = size; i-- > 0;) v = (v << 8) | bytes_[offset + i];
    return v;
  }
  void SetLittle(uint32_t offset, uint32_t size, uint32_t v) {
    if (!Inside(offset, size)) return;
    for (uint32_t i = 0; i < size; ++i, v >>= 8) bytes_[offset + i] = static_cast<uint8_t>(v);
  }

  std::array<uint8_t, N> bytes_{};
};

}  // namespace door
