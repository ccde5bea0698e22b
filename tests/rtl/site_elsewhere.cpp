// A call site in another source file, for the error addresses.
#include <source_location>

std::source_location SiteInAnotherFile() {
  return std::source_location::current();
}
