// The screen as a text file: one line per row with the glyphs in UTF-8 (all
// columns, trailing blanks kept), a line "--", one line per row of attributes
// as two hex digits a cell, and "cursor COL,ROW" (1-based).
#pragma once
#include <string>

namespace pc {

class Video;

std::string FormatScreenDump(const Video& video);
// False (with the reason in *error) if the file could not be written whole.
bool WriteScreenDump(const Video& video, const std::string& path, std::string* error);

// Writes the dump if a file is configured; a failure is told on the standard error.
void DumpScreenIfAsked(const Video& video, const std::string& path);

}  // namespace pc
