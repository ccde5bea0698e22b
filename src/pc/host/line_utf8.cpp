/*
 * Puts a transcoder between a caller's line and the door. Outgoing bytes are expanded and passed
 * on at once; incoming ones are decoded into a queue that Pending and Take share, since one wire
 * byte may yield no door byte, one or two.
 */
#include "pc/host/line_utf8.h"

#include <string>

namespace pc {

namespace {
constexpr uint8_t kNoForm = '?';
}

size_t Utf8Transcoder::Encode(uint8_t byte, uint8_t out[3]) {
  std::string utf8;
  AppendTextAsUtf8(utf8, byte);
  for (size_t i = 0; i < utf8.size(); ++i) out[i] = static_cast<uint8_t>(utf8[i]);
  return utf8.size();
}

size_t Utf8Transcoder::Decode(uint8_t byte, uint8_t out[2]) {
  size_t n = 0;
  // A byte that cannot continue the open sequence ends it: E2h then 41h gives "?" and "A", while
  // C3h A9h gives nothing and then 82h.
  if (decoder_.Pending() && (byte & 0xC0) != 0x80) {
    decoder_.Reset();
    out[n++] = kNoForm;
  }
  char32_t codePoint = 0;
  switch (decoder_.Take(byte, &codePoint)) {
    case Utf8Decoder::Result::Incomplete:
      break;
    case Utf8Decoder::Result::Malformed:
      out[n++] = kNoForm;
      break;
    case Utf8Decoder::Result::Complete:
      if (codePoint < 0x80) {
        out[n++] = static_cast<uint8_t>(codePoint);
      } else {
        // The glyphs of the control range (a smiley for 01h) stay text.
        const std::optional<uint8_t> cp437 = Cp437FromUnicode(codePoint);
        out[n++] = cp437 && *cp437 >= 0x80 ? *cp437 : kNoForm;
      }
      break;
  }
  return n;
}

void Utf8Line::Fill() const {
  uint8_t byte = 0, errors = 0;
  // Stops at the first door byte and leaves the rest in the inner line. Each queued byte carries
  // the errors of the wire byte that completed it.
  while (decoded_.empty() && inner_->Take(byte, errors)) {
    uint8_t out[2];
    const size_t n = transcoder_.Decode(byte, out);
    for (size_t i = 0; i < n; ++i) decoded_.push_back({out[i], errors});
  }
}

bool Utf8Line::Pending() const {
  Fill();
  return !decoded_.empty();
}

bool Utf8Line::Take(uint8_t& byte, uint8_t& errors) {
  if (!Pending()) return false;
  byte = decoded_.front().byte;
  errors = decoded_.front().errors;
  decoded_.pop_front();
  return true;
}

void Utf8Line::Transmit(uint8_t byte) {
  uint8_t out[3];
  const size_t n = Utf8Transcoder::Encode(byte, out);
  for (size_t i = 0; i < n; ++i) inner_->Transmit(out[i]);
}

}  // namespace pc
