// The texts of the run-time error report: the class and the message of an
// error number.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"

namespace door {

// "DOS ERROR", "I/O ERROR", ... by error number.
rtl::PString ErrorClass(uint8_t number);
// The message of an error number; "Unkown." for one without a message.
rtl::PString ErrorMessage(uint8_t number);

}  // namespace door
