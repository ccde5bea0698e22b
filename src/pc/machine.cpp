#include "pc/machine.h"

#include <poll.h>

#include <algorithm>
#include <cassert>

#include "pc/bios.h"
#include "pc/bios_serial.h"
#include "pc/clock.h"
#include "pc/comports.h"
#include "pc/dos.h"
#include "pc/ems.h"
#include "pc/fossil.h"
#include "pc/host/console.h"
#include "pc/host/hangup.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/pic.h"
#include "pc/portbus.h"
#include "pc/speaker.h"
#include "pc/uart.h"
#include "pc/video.h"
#include "pc/xms.h"

namespace pc {

namespace {
// The idle call waits at most this long for host input, so timed work in the
// door (the watchdog's one-second checks) goes on at a steady pulse; input
// and the sources' deadlines wake it sooner.
constexpr int kIdleTimeoutMs = 20;
// Idle calls after input or output that return without sleeping: the two of
// one pass of a key wait.
constexpr int kBusyIdleCalls = 2;
// At power-off what the serial devices still hold goes out for this long at
// most (of machine time).
constexpr int64_t kPowerOffSendUs = 3000000;

std::unique_ptr<Machine> theMachine;

}  // namespace

Machine::Machine(const MachineConfig& config) : config_(config) {
  memory_ = std::make_unique<Memory>();
  interrupts_ = std::make_unique<Interrupts>(*memory_);
  ports_ = std::make_unique<PortBus>();
}

Machine::~Machine() = default;

void Machine::AddPollSource(PollSource* source) {
  sources_.push_back(source);
}

void Machine::RemovePollSource(PollSource* source) {
  std::erase(sources_, source);
}

void Machine::PumpSources() {
  // Pump may add or remove sources: walk by index, without a copy, as this
  // runs at every delivery point (one moved up by a removal waits for the next).
  for (size_t i = 0; i < sources_.size(); ++i) sources_[i]->Pump();
}

void Machine::Service() {
  PumpSources();
  interrupts_->Deliver();
}

void Machine::Idle(int64_t deadlineUs) {
  // A program that has just read a key releases its time slice before it
  // even returns the key (twice: int 15h, then int 2Fh); sleeping there would
  // hold every key up by the idle pulse. Only idle calls that follow each
  // other with nothing taken in or sent out in between may sleep.
  if (console_) console_->Present();
  keyboard_->ReleaseKeys();
  if (++idleStreak_ <= kBusyIdleCalls) {
    if (clock_->IsVirtual()) clock_->Advance(1);
    Service();
    return;
  }
  for (PollSource* s : sources_) s->BeforeWait();
  const int64_t now = clock_->NowUs();
  int64_t waitUs = std::min<int64_t>(kIdleTimeoutMs * 1000, std::max<int64_t>(0, deadlineUs - now));
  for (PollSource* s : sources_)
    waitUs = std::min(waitUs, std::max<int64_t>(0, s->DeadlineUs() - now));

  std::vector<pollfd> fds;
  std::vector<PollSource*> polled;
  for (PollSource* s : sources_) {
    if (s->PollFd() >= 0) {
      fds.push_back({s->PollFd(), POLLIN, 0});
      polled.push_back(s);
    }
  }
  if (clock_->IsVirtual()) {
    // Virtual time: nothing real to wait for, the clock jumps instead.
    ::poll(fds.data(), fds.size(), 0);
    clock_->Advance(std::max<int64_t>(waitUs, 1));
  } else {
    ::poll(fds.data(), fds.size(), static_cast<int>((waitUs + 999) / 1000));
  }
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents) polled[i]->Readable();
  }
  Service();
}

bool Machine::SerialOutputLeft() {
  bool left = fossil_ && fossil_->PushOut();
  for (auto& uart : uarts_) left = (uart && uart->OutputLeft()) || left;
  return left;
}

void Machine::SendSerialOutputLeft() {
  const int64_t until = clock_->NowUs() + kPowerOffSendUs;
  while (SerialOutputLeft() && clock_->NowUs() < until) Idle(until);
}

Machine& Boot(const MachineConfig& config) {
  PowerOff();
  if (config.hangUpSignals) InstallHangUpSignals();
  theMachine = std::make_unique<Machine>(config);
  Machine& m = *theMachine;
  m.clock_ = std::make_unique<Clock>(m, config.clock);
  m.keyboard_ = std::make_unique<Keyboard>(m);
  m.video_ = std::make_unique<Video>(m, config.video);
  m.speaker_ = std::make_unique<Speaker>(m);
  m.pics_ = std::make_unique<Pics>(*m.ports_);
  m.interrupts_->SetController(m.pics_.get());
  m.uarts_ = BootComPorts(m, *m.pics_);
  StartBios(m);
  StartBiosSerial(m);
  if (config.fossil) m.fossil_ = std::make_unique<Fossil>(m);
  m.dos_ = std::make_unique<Dos>(m);
  if (config.emsKb > 0) m.ems_ = std::make_unique<Ems>(m, config.emsKb);
  if (config.xmsKb > 0) m.xms_ = std::make_unique<Xms>(m, config.xmsKb);
  m.console_ = MakeHostConsole(m, config);
  m.AddPollSource(m.console_.get());
  m.console_->Start();
  return m;
}

void PowerOff() {
  if (!theMachine) return;
  // The end of the last screen is not cut off: what the UARTs and the
  // resident FOSSIL hold still reaches a caller who is there.
  theMachine->SendSerialOutputLeft();
  theMachine->console_->Stop();
  theMachine.reset();
}

bool IsBooted() {
  return theMachine != nullptr;
}

Machine& TheMachine() {
  assert(theMachine && "the machine is not booted");
  return *theMachine;
}

}  // namespace pc
