// Writing a wall file: the bytes of fifteen lines, a new wall made beside the
// old one, and the in-place rewrite of a wall file this node holds.
#pragma once
#include <array>
#include <cstdint>

#include "rtl/files.h"
#include "rtl/pstring.h"
#include "wall/wall.h"

namespace wall {

using Lines = std::array<rtl::PString, kEntries>;

inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kSharingViolation = 32;
inline constexpr uint16_t kFileExists = 80;

// Writes the new wall whole under its temporary name, in a file made for it
// (never one that was there), and puts it on the disk. Returns 0, or the
// code of the failed step with the unfinished new wall removed; 5 when no
// new wall can be made here.
uint16_t WriteNewWall(const Lines& lines);

void RemoveNewWall();

// A text record that reads a file through a handle its holder keeps open:
// it starts at the beginning of the file, and its close leaves the handle.
void AssignHeldText(rtl::TextRec& f, uint16_t handle);

// Overwrites the wall file held on handle with lines and puts it on the
// disk. The file grows to its new length before anything is overwritten, so
// a full disk leaves the old wall as it was. Returns 0 once the new wall is
// written over the old (a failure to cut the file to length or put it on the
// disk after that changes nothing a node reads), or the error (101 for a
// full disk).
uint16_t RewriteHeldWall(uint16_t handle, const Lines& lines);

}  // namespace wall
