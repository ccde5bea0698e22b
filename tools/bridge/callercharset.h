// The caller's character set under the bridge, before the door takes the
// line: asked as board serve asks, or told by the caller's terminal type.
#pragma once
#include "handover.h"

namespace bridge {

// True when the caller's terminal speaks UTF-8. With byType, a terminal type
// that tells (a telnet caller's, or TERM for a terminal handed over) is
// taken without asking; otherwise, and for a type that tells nothing, the
// caller is asked.
bool CallerSpeaksUtf8(const HandOver& caller, bool byType);

}  // namespace bridge
