// Questions the program asks of the machine it runs on, on the multiplex
// interrupt (int 2Fh) under a number of the range left to resident programs:
// what only the host knows, asked for as a DOS program asks a resident one.
#pragma once
#include <cstdint>

#include "pc/abi/vectors.h"

namespace pc::host_query {

constexpr uint8_t kInt = kMultiplexInt;
constexpr uint8_t kId = 0xD7;  // AH

namespace Fn {  // AL
// Answers AL = FFh.
constexpr uint8_t InstallCheck = 0x00;
// DX = port (0 for COM1), ES:DI = a buffer of kTypeSize bytes. The carry is
// clear when the caller on the port's line told anything of its terminal:
// the type as a zero-terminated name (empty when untold) in the buffer, the
// window's width in CX and its height in BX (0 when untold).
constexpr uint8_t CallerTerminal = 0x01;
// DS:SI = CX bytes of code page 437 text, ES:DI = a buffer of DX bytes. The
// carry is clear when the text in the host's character set fitted the
// buffer: its length in CX.
constexpr uint8_t HostText = 0x02;
// As HostText, for a field of a log line: the text's control bytes, quotes
// and backslashes escaped (pc/host/hostoutput.h, LogText).
constexpr uint8_t LogText = 0x03;
}  // namespace Fn

constexpr uint8_t kInstalled = 0xFF;
constexpr uint16_t kTypeSize = 41;  // a type name of up to 40 characters and its zero

}  // namespace pc::host_query
