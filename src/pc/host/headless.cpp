// The console of a machine without a screen: keys come from the key script,
// the program's standard output goes straight to the real one, and the screen
// can be dumped to a file when the machine stops.
#include "pc/host/headless.h"

#include "pc/host/hostoutput.h"
#include "pc/host/keyscript.h"
#include "pc/host/screendump.h"
#include "pc/machine.h"

namespace pc {

namespace {

class Headless : public HostConsole {
 public:
  Headless(Machine& machine, const MachineConfig& config)
      : machine_(machine),
        typist_(MakeTypist(machine, config.keyScript)),
        dumpPath_(config.screenDump),
        output_(config.messageFd, config.utf8Messages),
        error_(2, config.utf8Messages) {
    // Without a key script there is nothing to pump at a delivery point.
    SetQuiet(!typist_);
  }

  int PollFd() const override { return -1; }
  void Pump() override {
    if (typist_) typist_->Pump();
  }
  int64_t DeadlineUs() const override { return typist_ ? typist_->DeadlineUs() : INT64_MAX; }
  void Start() override { stopped_ = false; }
  void Stop() override {
    if (stopped_) return;
    stopped_ = true;
    DumpScreenIfAsked(machine_.Vid(), dumpPath_);
  }
  void Present() override {}
  void Bell() override { ++bells_; }
  int BellsRung() const override { return bells_; }
  void StandardOutput(const char* bytes, size_t count) override { output_.Write(bytes, count); }
  void StandardError(const char* bytes, size_t count) override { error_.Write(bytes, count); }

 private:
  Machine& machine_;
  std::unique_ptr<Typist> typist_;
  std::string dumpPath_;
  StandardOutputRelay output_;
  StandardOutputRelay error_;
  int bells_ = 0;
  bool stopped_ = true;
};

}  // namespace

std::unique_ptr<HostConsole> MakeHeadlessConsole(Machine& machine, const MachineConfig& config) {
  return std::make_unique<Headless>(machine, config);
}

}  // namespace pc
