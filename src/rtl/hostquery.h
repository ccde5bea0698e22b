// What the program asks of the host through the machine it runs on
// (pc/abi/host_query.h): the caller's terminal on a port's line, and text in
// the host's character set for what the program writes for the sysop.
#pragma once
#include <cstdint>
#include <string>

#include "pc/caller_terminal.h"
#include "rtl/pstring.h"

namespace rtl {

// Port 0 is COM1. Nothing known where the caller told nothing.
pc::CallerTerminal CallerTerminalOn(uint8_t port);
// UTF-8 under a UTF-8 host locale, the bytes as they are otherwise.
std::string HostText(const PString& text);
// A field of a log line that others wrote, in the host's character set with
// its controls, quotes and backslashes escaped; empty where no host answers.
std::string LogText(const PString& text);

}  // namespace rtl
