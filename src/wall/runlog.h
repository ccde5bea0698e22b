// The run log: one line per run appended to a file the sysop chooses
// (SCRAWLER_LOG, a DOS name; SCRAWLER.LOG in the wall's directory without
// it): the date and time, the node, the caller, how the run ended with its
// exit code, what the caller's terminal told of itself, and the posted text;
// in the host's character set.
#pragma once
#include "rtl/pstring.h"

namespace wall {

inline constexpr char kRunLogVariable[] = "SCRAWLER_LOG";
inline constexpr char kDefaultRunLog[] = "SCRAWLER.LOG";

// Start-up routine: nothing known of the run's end.
void StartRunLog();
// Installs the exit procedure that writes the line, ahead of the door
// core's, so that it sees a run-time error before the report clears it.
void InstallRunLog();
// The wall's own ends: the caller posted (the text) or answered no.
void LogPosted(const rtl::PString& text);
void LogAnsweredNo();

}  // namespace wall
