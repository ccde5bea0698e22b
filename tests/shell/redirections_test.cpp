/*
 * Checks how redirections are taken out of a command line. The caller finds the first < or >, and
 * ParseRedirections cuts the parameters there and fills in up to three file names.
 */
#include "shell/redirections.h"

#include <gtest/gtest.h>

namespace {

using shell::ParseRedirections;
using shell::Redirections;

// A name that begins with > means append: ">>OUT.TXT" gives ">OUT.TXT". Text after a redirection's
// file name is dropped, as "trailing" shows.
struct RedirectCase {
  const char* parameters;
  bool ok;
  const char* rest;
  const char* in;
  const char* out;
  const char* err;
};

TEST(ParseRedirections, HandlesAppendsAndFailures) {
  const RedirectCase cases[] = {
      {"X >OUT.TXT", true, "X ", "", "OUT.TXT", ""},
      {"X >>OUT.TXT", true, "X ", "", ">OUT.TXT", ""},
      {"X <IN.TXT >OUT.TXT", true, "X ", "IN.TXT", "OUT.TXT", ""},
      {"X < IN.TXT > OUT.TXT trailing", true, "X ", "IN.TXT", "OUT.TXT", ""},
      {"X >&ERR.TXT", true, "X ", "", "", "ERR.TXT"},
      {"X >&>ERR.TXT", true, "X ", "", "", ">ERR.TXT"},
      {"/C DIR >D:\\OUT.TXT|MORE", true, "/C DIR ", "", "D:\\OUT.TXT", ""},
      {"A >B >C", false, "", "", "", ""},
      {"A <B <C", false, "", "", "", ""},
      {"A >", false, "", "", "", ""},
      {"A > |", false, "", "", "", ""},
  };
  for (const RedirectCase& c : cases) {
    rtl::PString parameters = c.parameters;
    const size_t first = parameters.View().find_first_of("<>");
    Redirections r;
    ASSERT_EQ(ParseRedirections(parameters, first, r), c.ok) << c.parameters;
    // After a failure, such as two outputs or a missing name, the results are not examined.
    if (!c.ok) continue;
    EXPECT_EQ(parameters, c.rest) << c.parameters;
    // The index is the DOS handle number: 0 input, 1 output, 2 error.
    EXPECT_EQ(r.names[0], c.in) << c.parameters;
    EXPECT_EQ(r.names[1], c.out) << c.parameters;
    EXPECT_EQ(r.names[2], c.err) << c.parameters;
  }
}

}  // namespace
