// A call site in another source file, for the error addresses.
#include "rtl/site.h"

rtl::Site SiteInAnotherFile() {
  return rtl::Site::current();
}
