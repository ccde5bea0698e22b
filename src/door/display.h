// The board's text screens shown to the caller and on the local screen, one
// character per SendText call: ANSI sequences in them pass unchanged, the
// board's codes and macros reach the caller as their plain characters. A
// name given without an extension takes .ANS for an ANSI caller, .ASC
// otherwise. Several nodes may show a file at once, so it is opened with
// deny-none sharing, and the open is retried.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "rtl/pstring.h"

namespace door {

constexpr size_t kDisplayNameMax = 79;
constexpr int kDisplayOpenAttempts = 101;

using FileTest = bool (*)(const rtl::PString& name);

// The name DisplayFile shows for name (already cut), or none: the name as
// given always wins; then .ANS (only for an ANSI caller), then .ASC.
std::optional<rtl::PString> DisplayName(const rtl::PString& name, bool ansi, FileTest exists);
// After a counted line of a paged display: the lines counted since the last
// prompt have reached the screen length less one, in 16 bits, so that a
// screen length of 0 never stops.
bool MorePromptDue(uint8_t linesCounted, uint16_t screenLines, bool paged);

// Shows the first of the names that exists; nothing when none does or none
// can be opened.
void DisplayFile(const rtl::PString& name, bool paged);
// Shows the file; a paged one stops after each screenful at "More [Y/n] >".
void ShowTextFile(const rtl::PString& name, bool paged);

}  // namespace door
