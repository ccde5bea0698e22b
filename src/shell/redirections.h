// The redirections of a command line: "<" for standard input, ">" and ">>"
// for standard output, ">&" and ">&>" for standard error.
#pragma once
#include <array>

#include "rtl/pstring.h"

namespace shell {

struct Redirections {
  // For handles 0, 1 and 2: the file name, with ">" in front when the file
  // is to be appended to; empty where the handle is not redirected.
  std::array<rtl::PString, 3> names;
};

// Parses the redirections from position first on and cuts them off the
// parameters. False for an empty file name or a handle redirected twice.
bool ParseRedirections(rtl::PString& parameters, size_t first, Redirections& out);

}  // namespace shell
