/*
 * Writes screen updates as framed messages and reads them back from a byte stream. Each message is
 * a type byte, a four-byte length with the low byte first, and the payload. A Screen message
 * carries the whole frame and sets its size; a Cells message carries only chosen cells and relies
 * on the receiver's frame having that size already. Reader collects bytes in pieces of any length
 * and cuts them into whole messages, whose payloads ApplyScreen and ApplyCells check in full
 * before they change the frame.
 */
#include "pc/host/consolewire.h"

namespace pc::wire {

namespace {

constexpr size_t kHeader = 5;
constexpr size_t kScreenHead = 3 + 4;  // rows, columns, monochrome; the cursor
constexpr size_t kCursorBytes = 4;

void PutWord(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}
// Each byte goes through uint8_t because char may be signed: 0xB0 would otherwise widen to a
// negative number and spoil the other half of the word.
uint16_t WordAt(std::string_view in, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(in[at]) |
                               (static_cast<uint8_t>(in[at + 1]) << 8));
}
// A 25 by 80 screen has a payload of 7 + 2000 * 2 = 4007 bytes, 0x0FA7, so its length goes out as
// A7 0F 00 00.
void PutHeader(std::string& out, Type type, size_t length) {
  out.push_back(static_cast<char>(type));
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(length >> shift));
}
void PutCursor(std::string& out, const CursorState& cursor) {
  out.push_back(static_cast<char>(cursor.column));
  out.push_back(static_cast<char>(cursor.row));
  out.push_back(static_cast<char>(cursor.startLine));
  out.push_back(static_cast<char>(cursor.endLine));
}
CursorState CursorAt(std::string_view in, size_t at) {
  return {static_cast<uint8_t>(in[at]), static_cast<uint8_t>(in[at + 1]),
          static_cast<uint8_t>(in[at + 2]), static_cast<uint8_t>(in[at + 3])};
}

}  // namespace

void Append(std::string& out, Type type, std::string_view payload) {
  PutHeader(out, type, payload.size());
  out.append(payload);
}

// Rows and columns travel as one byte each, so neither may exceed 255, and cells must hold exactly
// rows * columns entries or ApplyScreen refuses the message.
void AppendScreen(std::string& out, const ScreenFrame& frame) {
  PutHeader(out, Type::Screen, kScreenHead + frame.cells.size() * 2);
  out.push_back(static_cast<char>(frame.rows));
  out.push_back(static_cast<char>(frame.columns));
  out.push_back(static_cast<char>(frame.monochrome ? 1 : 0));
  PutCursor(out, frame.cursor);
  for (uint16_t cell : frame.cells) PutWord(out, cell);
}

// Each index must lie within frame.cells and fit 16 bits; even 255 by 255 cells end at 65024. Two
// cells make a payload of 4 + 2 * 4 = 12 bytes, and an empty list still moves the cursor.
void AppendCells(std::string& out, const ScreenFrame& frame, const std::vector<int>& cells) {
  PutHeader(out, Type::Cells, kCursorBytes + cells.size() * 4);
  PutCursor(out, frame.cursor);
  for (int index : cells) {
    PutWord(out, static_cast<uint16_t>(index));
    PutWord(out, frame.cells[static_cast<size_t>(index)]);
  }
}

bool ApplyScreen(std::string_view payload, ScreenFrame& frame) {
  if (payload.size() < kScreenHead) return false;
  const int rows = static_cast<uint8_t>(payload[0]), columns = static_cast<uint8_t>(payload[1]);
  const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  // The size must match exactly, which also keeps every WordAt below inside the payload.
  if (payload.size() != kScreenHead + count * 2) return false;
  frame.rows = rows;
  frame.columns = columns;
  frame.monochrome = payload[2] != 0;
  frame.cursor = CursorAt(payload, 3);
  frame.cells.resize(count);
  for (size_t i = 0; i < count; ++i) frame.cells[i] = WordAt(payload, kScreenHead + i * 2);
  return true;
}

bool ApplyCells(std::string_view payload, ScreenFrame& frame) {
  if (payload.size() < kCursorBytes || (payload.size() - kCursorBytes) % 4 != 0) return false;
  // All indexes are checked in a pass of their own, so a message with one bad index leaves both
  // cells and cursor untouched.
  for (size_t at = kCursorBytes; at < payload.size(); at += 4) {
    if (WordAt(payload, at) >= frame.cells.size()) return false;
  }
  frame.cursor = CursorAt(payload, 0);
  for (size_t at = kCursorBytes; at < payload.size(); at += 4) {
    frame.cells[WordAt(payload, at)] = WordAt(payload, at + 2);
  }
  return true;
}

void Reader::Feed(const char* bytes, size_t count) {
  if (broken_) return;
  // What was taken is let go before the buffer grows.
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    // Waiting until at least half the buffer is used up means an erase never moves more bytes than
    // it drops: with 3000 of 4000 taken, 1000 move.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes, count);
}

// Returns one message per call, so it is to be called until it gives false. False means either
// that more bytes are needed or that the stream is broken. The type byte is not checked here, so
// the caller has to expect values that Type does not name.
bool Reader::Next(Type& type, std::string& payload) {
  if (broken_ || buffer_.size() - start_ < kHeader) return false;
  size_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length |= static_cast<size_t>(static_cast<uint8_t>(buffer_[start_ + 1 + i])) << (8 * i);
  }
  // Tested before waiting for the payload, so an oversized length cannot make the buffer grow
  // towards it. Without a believable length the next message's start cannot be found, so the
  // reader stays broken for good.
  if (length > kMaxMessage) {
    broken_ = true;
    buffer_.clear();
    return false;
  }
  if (buffer_.size() - start_ < kHeader + length) return false;
  type = static_cast<Type>(buffer_[start_]);
  payload.assign(buffer_, start_ + kHeader, length);
  // Only the start moves on; Feed drops the used bytes later, which spares an erase for every
  // small message.
  start_ += kHeader + length;
  return true;
}

}  // namespace pc::wire
