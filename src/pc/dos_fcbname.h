// int 21h AH=29h: a file name parsed into a file control block's drive,
// 8-character name and 3-character extension, as DOS does for the two
// control blocks of a command tail.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace pc {

namespace ParseFlags {
constexpr uint8_t SkipSeparators = 0x01;
constexpr uint8_t KeepDrive = 0x02;  // no drive given: the block's stays
constexpr uint8_t KeepName = 0x04;
constexpr uint8_t KeepExtension = 0x08;
}  // namespace ParseFlags

struct ControlBlockName {
  uint8_t drive = 0;  // 0 the current, 1 A:, ...
  std::array<uint8_t, 11> name{};
};

struct ParsedFcbName {
  uint8_t result = 0;   // 0, 1 with wildcards, FFh for an invalid drive
  size_t consumed = 0;  // characters up to the first after the name
};

// drive exists(n) tells whether drive n (0 = A:) is there.
template <class DriveExists>
ParsedFcbName ParseFcbName(std::string_view text, uint8_t flags, ControlBlockName& fcb,
                           DriveExists exists);

namespace fcbname_detail {
bool IsTerminator(uint8_t c);
uint8_t Upper(uint8_t c);
// Fills width characters of field from text at i; "*" fills the rest with
// "?". Returns whether anything was given.
bool Field(std::string_view text, size_t& i, uint8_t* field, size_t width, bool keep);
}  // namespace fcbname_detail

template <class DriveExists>
ParsedFcbName ParseFcbName(std::string_view text, uint8_t flags, ControlBlockName& fcb,
                           DriveExists exists) {
  using namespace fcbname_detail;
  ParsedFcbName out;
  size_t i = 0;
  auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  blanks();
  if ((flags & ParseFlags::SkipSeparators) && i < text.size() &&
      std::string_view(":.;,=+").find(text[i]) != std::string_view::npos) {
    ++i;
    blanks();
  }
  if (i + 1 < text.size() && text[i + 1] == ':') {
    const uint8_t letter = Upper(static_cast<uint8_t>(text[i]));
    if (letter < 'A' || letter > 'Z' || !exists(static_cast<uint8_t>(letter - 'A'))) {
      out.result = 0xFF;
    }
    fcb.drive = static_cast<uint8_t>(letter - 'A' + 1);
    i += 2;
  } else if (!(flags & ParseFlags::KeepDrive)) {
    fcb.drive = 0;
  }
  Field(text, i, fcb.name.data(), 8, flags & ParseFlags::KeepName);
  if (i < text.size() && text[i] == '.') {
    ++i;
    Field(text, i, fcb.name.data() + 8, 3, false);
  } else if (!(flags & ParseFlags::KeepExtension)) {
    for (size_t k = 8; k < 11; ++k) fcb.name[k] = ' ';
  }
  if (out.result != 0xFF) {
    for (uint8_t c : fcb.name) {
      if (c == '?') out.result = 1;
    }
  }
  out.consumed = i;
  return out;
}

}  // namespace pc
