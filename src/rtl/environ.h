// The program's DOS environment, read from the block its PSP names.
#pragma once
#include <string>
#include <vector>

#include "rtl/pstring.h"

namespace rtl {

// The entries NAME=value in the order of the block.
std::vector<std::string> EnvStrings();
// The value of the variable named exactly so, cut at 255 characters; empty
// when it is not set.
PString GetEnv(const PString& name);

}  // namespace rtl
