/*
 * Turns the screen into text and writes it to a file. The text is built whole before the file is
 * opened, and a failure passes up as a message until DumpScreenIfAsked prints it and carries on.
 */
#include "pc/host/screendump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/host/cp437.h"
#include "pc/host/hostoutput.h"
#include "pc/video.h"

namespace pc {

std::string FormatScreenDump(const Video& video) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int rows = video.Rows(), columns = video.Columns();
  std::string out;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) AppendUtf8(out, Cp437Glyph(video.CharAt(r, c)));
    out += '\n';
  }
  out += "--\n";
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const uint8_t attr = video.AttrAt(r, c);
      // The high digit comes first: attribute 1Fh is written as "1F".
      out += kHex[attr >> 4];
      out += kHex[attr & 0x0F];
    }
    out += '\n';
  }
  const CursorState cursor = video.Cursor();
  // The cursor is kept from 0, so the top left corner reads "cursor 1,1".
  out +=
      "cursor " + std::to_string(cursor.column + 1) + "," + std::to_string(cursor.row + 1) + "\n";
  return out;
}

bool WriteScreenDump(const Video& video, const std::string& path, std::string* error) {
  const std::string text = FormatScreenDump(video);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Saved because fclose may change errno. The close is checked too, as buffered data may fail to
  // reach the file only then; if both fail, the write's reason is told.
  const int writeErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) *error = std::strerror(written ? errno : writeErrno);
  return written && closed;
}

void DumpScreenIfAsked(const Video& video, const std::string& path) {
  if (path.empty()) return;
  std::string error;
  if (WriteScreenDump(video, path, &error)) return;
  const std::string line = "DOORPC_SCREEN_DUMP: " + path + ": " + error + "\n";
  WriteAll(2, line.data(), line.size());
}

}  // namespace pc
