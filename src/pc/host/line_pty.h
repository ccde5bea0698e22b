// A line on a pseudo-terminal: the door holds the master, a link names the
// slave for the caller's program. Carrier is "the slave is open"; a hang-up
// cuts the caller off until it closes the slave and opens it again.
#pragma once
#include <string>

#include "pc/host/line_fd.h"

namespace pc {

class PtyLine : public FdLine {
 public:
  ~PtyLine() override;
  // Creates the pty in raw mode and the link to its slave; none on failure.
  static std::unique_ptr<PtyLine> Create(const std::string& link, std::string* error);

  // Waits until a caller's program opens the slave, as a listening line
  // waits for its first caller, or until a hang-up signal.
  void AwaitCaller();

  int64_t DeadlineUs() const override;

 protected:
  void Poll(int64_t nowUs) override;
  void HangUp() override;

 private:
  PtyLine(int master, std::string link) : FdLine(false), master_(master), link_(std::move(link)) {}
  static constexpr int64_t kLookUs = 20000;  // how often an unused slave is looked at
  int master_;
  std::string link_;
  bool cutOff_ = false;  // hung up: wait for the slave to be closed
  int64_t lastUs_ = 0;
};

}  // namespace pc
