// The CON device: output through the BIOS teletype onto the screen and to the
// host's standard output; input a line at a time from the BIOS keyboard,
// echoed as it is typed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pc {

class Machine;

class ConDevice {
 public:
  explicit ConDevice(Machine& machine) : machine_(machine) {}
  void Write(const uint8_t* bytes, size_t count);
  // Returns up to count bytes of the line being read; a new line is read
  // only when the last one has been handed out whole (it ends in CR LF).
  size_t Read(uint8_t* out, size_t count);
  // Ctrl-C typed into a line: true when the program is to end (the read
  // then gives nothing); false starts the line afresh, as DOS does.
  void SetBreakHandler(std::function<bool()> handler) { break_ = std::move(handler); }

 private:
  uint8_t ReadKey();
  void Echo(const std::string& bytes);
  void ReadLine();

  Machine& machine_;
  std::string pending_;
  std::function<bool()> break_;
};

}  // namespace pc
