/*
 * Checks the class name and the message text that the door gives for a run-time error number, the
 * class over the whole range 0 to 255 and the message on chosen numbers.
 */
#include "door/errortext.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorTextTest, ClassByNumberRange) {
  // Ranges include both ends and leave no gap, so 149 is still an I/O ERROR and 150 is a CRITICAL
  // ERROR.
  const struct {
    int first, last;
    const char* name;
  } ranges[] = {
      {0, 0, "UNKNOWN ERROR"},      {1, 99, "DOS ERROR"},      {100, 149, "I/O ERROR"},
      {150, 199, "CRITICAL ERROR"}, {200, 249, "FATAL ERROR"}, {250, 255, "UNKNOWN ERROR"},
  };
  for (const auto& r : ranges) {
    for (int n = r.first; n <= r.last; ++n) {
      EXPECT_EQ(door::ErrorClass(n).Str(), r.name) << n;
    }
  }
}

// A number inside a class can still lack a message: 107 is an I/O ERROR by class but gets the
// fallback text.
TEST(ErrorTextTest, MessagesAndTheMissingOne) {
  const struct {
    int number;
    const char* text;
  } cases[] = {
      {2, "File not found"},
      {5, "File access denied"},
      {17, "Can't rename across drives"},
      {100, "Disk read error, read past eof on Typed File"},
      {101, "Disk write error"},
      {103, "File not open"},
      {106, "Bad numeric format"},
      {150, "Disk is write-protected"},
      {162, "Hardware failure"},
      {203, "Heap overflow (Not enough memory to run)"},
      {207, "Bad floating point operation"},
      {0, "Unkown."},
      {1, "Unkown."},
      {107, "Unkown."},
      {208, "Unkown."},
      {255, "Unkown."},
  };
  for (const auto& c : cases) EXPECT_EQ(door::ErrorMessage(c.number).Str(), c.text) << c.number;
}

}  // namespace
