/*
 * Cuts a drop file's bytes into lines and reads single lines, counted from 1, as numbers or code
 * page 437 texts. The readers fetch through Raw, so a line past the end reads as empty instead of
 * out of bounds. Number and LeadingNumber leave a failed parse to Refuse, which fills the caller's
 * error string; Text reports nothing. DropLines keeps references to the lines and the error, so
 * both must outlive it.
 */
#include "droplines.h"

#include <cctype>

#include "args.h"
#include "pc/host/hostoutput.h"
#include "text.h"

namespace bridge {

namespace {

// As much of a faulty line as a message shows: a board's line may be any
// length, the sysop's message stays one line of a terminal.
constexpr size_t kShownMax = 40;

std::string Cp437Of(const std::string& text) {
  return board::ToCp437(text).value_or(text);
}

// Raw returns a reference, so the empty line it gives for a missing one must outlive the call.
const std::string kNoLine;

}  // namespace

// Empty lines are kept, since fields are found by line number: "A\r\n\r\nB" gives "A", "" and "B".
// A final LF adds no line.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

const std::string& DropLines::Raw(size_t n) const {
  return n >= 1 && n <= lines_.size() ? lines_[n - 1] : kNoLine;
}

std::string DropLines::Text(size_t n) const {
  return Cp437Of(Raw(n));
}

void DropLines::Refuse(size_t n, const char* what, const std::string& expected) {
  const std::string& line = Raw(n);
  // The board's bytes are shown, never let act on the sysop's terminal.
  std::string shown = pc::LogText(Cp437Of(line.substr(0, kShownMax)), pc::HostLocaleIsUtf8());
  if (line.size() > kShownMax) shown += "...";
  error_ = std::string(kind_) + " line " + std::to_string(n) + " (" + what + "): \"" + shown +
           "\" is not " + expected;
}

std::optional<long> DropLines::Number(size_t n, long min, long max, const char* what) {
  const std::optional<int64_t> v = board::ParseNumber(Raw(n), min, max);
  if (!v) {
    Refuse(n, what, "a number from " + std::to_string(min) + " to " + std::to_string(max));
    return std::nullopt;
  }
  return static_cast<long>(*v);
}

std::optional<long> DropLines::LeadingNumber(size_t n, long max, const char* what) {
  const std::string& line = Raw(n);
  size_t digits = 0;
  while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
  // "38400 BAUD,N,8,1" has five leading digits and gives 38400; a line starting with no digit is
  // refused.
  const std::optional<int64_t> v =
      digits > 0 ? board::ParseNumber(line.substr(0, digits), 0, max) : std::nullopt;
  if (!v) {
    Refuse(n, what, "a speed from 0 to " + std::to_string(max));
    return std::nullopt;
  }
  return static_cast<long>(*v);
}

}  // namespace bridge
