// The report of a run-time error, shown to both sides from the exit
// procedure, after which the program ends with exit code 0 so that the
// board carries on.
#pragma once
#include <cstdint>

namespace door {

// Sends "  CLASS: message at SSSS:OOOO" for the run-time system's error address.
void RuntimeErrorLine(uint8_t number);
// The whole report; afterwards the exit code is 0 and no error is set.
void ReportRuntimeError();

}  // namespace door
