// The oneliner wall: the last fifteen oneliners under the door's logo, the
// question "Hook up a oneliner?", and on "Y" one new line that becomes the
// newest entry of the wall file (the oldest drops off).
#pragma once
#include <array>
#include <cstddef>

#include "rtl/pstring.h"

namespace wall {

constexpr size_t kEntries = 15;
constexpr size_t kEntryMax = 77;     // characters kept of a wall line
constexpr size_t kNewEntryMax = 73;  // characters a caller may type
constexpr int kFatalDiskExit = 99;

inline constexpr char kWallFile[] = "SCRAWLER.DAT";
// The new wall is written here first, so the old one is only replaced once
// the new one is complete.
inline constexpr char kNewWallFile[] = "SCRAWLER.NEW";
// The old wall steps aside here while the new one takes its name, and comes
// back should the new one fail to.
inline constexpr char kOldWallFile[] = "SCRAWLER.OLD";

struct WallState {
  // Entry 1 (index 0) is the oldest.
  std::array<rtl::PString, kEntries> WallTable;
};
WallState& Wall();

// Start-up routine: an empty table.
void StartWall();

// The whole program after the subsystems' start-up; ends the program.
void RunWall();

// The banner line that the status bar shows.
rtl::PString MakeKitBanner();
// The line a new wall file is filled with.
rtl::PString DefaultWallLine();

// A rule of the box: a corner, 77 dashes and a corner (79 columns).
rtl::PString BoxLine(char left, char right);

void LoadWall();
void ShowLogo();
void DrawWallFrame();
void AddOneliner();

// Replaces the wall file by entries 2..15 and the new entry. A failure is a
// run-time error and leaves the old wall file as it was.
void SaveWall(const rtl::PString& newEntry);

}  // namespace wall
