// The lines of a board's drop file and its fields as the bridge takes them:
// numbers within a range, texts in code page 437. A faulty field's message
// names the file's kind and line and shows the board's bytes harmlessly.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace bridge {

// The file's lines, CR LF or LF ended, without trailing blanks.
std::vector<std::string> SplitLines(const std::string& bytes);

std::string Upper(std::string text);

class DropLines {
 public:
  DropLines(const std::vector<std::string>& lines, std::string& error, const char* kind)
      : lines_(lines), error_(error), kind_(kind) {}

  size_t Count() const { return lines_.size(); }
  // Line n (from 1) as it stands; empty where the file has no such line.
  const std::string& Raw(size_t n) const;
  // Line n as a number within min..max; none, with the error set, if not.
  std::optional<long> Number(size_t n, long min, long max, const char* what);
  // The leading digits of line n ("38400 BAUD,N,8,1") as a number.
  std::optional<long> LeadingNumber(size_t n, long max, const char* what);
  // Line n for the door's records: UTF-8 where it is, else the board's bytes.
  std::string Text(size_t n) const;

 private:
  void Refuse(size_t n, const char* what, const std::string& expected);

  const std::vector<std::string>& lines_;
  std::string& error_;
  const char* kind_;
};

}  // namespace bridge
