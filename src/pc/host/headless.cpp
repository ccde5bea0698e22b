// Placeholder until the host consoles land: headless, no keys.
#include <unistd.h>

#include "pc/host/console.h"

namespace pc {
namespace {
class Headless : public HostConsole {
 public:
  int PollFd() const override { return -1; }
  void Pump() override {}
  void Start() override {}
  void Stop() override {}
  void Present() override {}
  void Bell() override {}
  void StandardOutput(const char* bytes, size_t count) override {
    if (::write(1, bytes, count) < 0) return;
  }
};
}  // namespace
std::unique_ptr<HostConsole> MakeHostConsole(Machine&, const MachineConfig&) {
  return std::make_unique<Headless>();
}
}  // namespace pc
