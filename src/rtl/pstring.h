// A length-prefixed string of code page 437: one length byte and up to 255
// characters, laid out as it is stored. Every operation that builds a text
// cuts it at 255 characters. Positions are 0-based.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

class PString {
 public:
  static constexpr size_t kMax = 255;
  static constexpr size_t npos = static_cast<size_t>(-1);

  PString() = default;
  PString(const char* text) : PString(std::string_view(text)) {}
  PString(std::string_view text) { Append(text); }
  static PString Of(uint8_t c, size_t count = 1) {
    PString s;
    for (size_t i = 0; i < count; ++i) s.Append(c);
    return s;
  }

  size_t Length() const { return bytes_[0]; }
  bool Empty() const { return bytes_[0] == 0; }
  void SetLength(size_t n) { bytes_[0] = static_cast<uint8_t>(n > kMax ? kMax : n); }
  // Cuts the text at a field's declared maximum.
  void Truncate(size_t max) {
    if (Length() > max) SetLength(max);
  }

  uint8_t operator[](size_t i) const { return bytes_[1 + i]; }
  uint8_t& operator[](size_t i) { return bytes_[1 + i]; }
  uint8_t Last() const { return bytes_[Length()]; }

  std::string_view View() const {
    return std::string_view(reinterpret_cast<const char*>(&bytes_[1]), Length());
  }
  std::string Str() const { return std::string(View()); }
  // The stored form: the length byte, then the characters.
  const uint8_t* Raw() const { return bytes_.data(); }
  uint8_t* Raw() { return bytes_.data(); }

  PString& Append(uint8_t c) {
    if (Length() < kMax) {
      bytes_[1 + Length()] = c;
      ++bytes_[0];
    }
    return *this;
  }
  PString& Append(std::string_view text) {
    for (char c : text) {
      if (Length() == kMax) break;
      Append(static_cast<uint8_t>(c));
    }
    return *this;
  }
  PString& Append(const PString& text) { return Append(text.View()); }
  PString& operator+=(const PString& text) { return Append(text); }
  PString& operator+=(std::string_view text) { return Append(text); }
  PString& operator+=(const char* text) { return Append(std::string_view(text)); }
  PString& operator+=(char c) { return Append(static_cast<uint8_t>(c)); }
  friend PString operator+(PString a, const PString& b) { return a += b; }
  friend PString operator+(PString a, const char* b) { return a += b; }
  friend PString operator+(PString a, char b) { return a += b; }

  // count characters from index; past the end gives what there is.
  PString Copy(size_t index, size_t count) const {
    if (index >= Length()) return PString();
    return PString(View().substr(index, count));
  }
  void Delete(size_t index, size_t count) {
    if (index >= Length()) return;
    *this = Copy(0, index) + Copy(index + count, kMax);
  }
  void Insert(size_t index, const PString& text) {
    if (index > Length()) index = Length();
    *this = Copy(0, index) + text + Copy(index, kMax);
  }
  size_t Find(uint8_t c, size_t from = 0) const {
    for (size_t i = from; i < Length(); ++i) {
      if ((*this)[i] == c) return i;
    }
    return npos;
  }
  bool Contains(uint8_t c) const { return Find(c) != npos; }

  friend bool operator==(const PString& a, const PString& b) { return a.View() == b.View(); }
  friend bool operator==(const PString& a, std::string_view b) { return a.View() == b; }
  friend bool operator==(const PString& a, const char* b) { return a.View() == b; }

 private:
  std::array<uint8_t, 256> bytes_{};
};

}  // namespace rtl
