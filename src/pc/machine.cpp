#include "pc/machine.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string>

#include "pc/bios.h"
#include "pc/bios_serial.h"
#include "pc/clock.h"
#include "pc/comports.h"
#include "pc/dos.h"
#include "pc/ems.h"
#include "pc/fossil.h"
#include "pc/host/console.h"
#include "pc/host/hangup.h"
#include "pc/host_backends.h"
#include "pc/host_query.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/pic.h"
#include "pc/portbus.h"
#include "pc/speaker.h"
#include "pc/trace_events.h"
#include "pc/uart.h"
#include "pc/video.h"
#include "pc/xms.h"

namespace pc {

namespace {
// A virtual clock moves on by at most this much in one idle call, so that
// scripted peers keep pace with the door's timers: in larger steps a peer's
// answer due within the step arrives after a door's timeout that should not
// have passed.
constexpr int64_t kVirtualStepUs = 20'000;
// At power-off what the serial devices still hold goes out for this long at
// most (of machine time): shorter, a caller on a slow line misses the door's
// last screen; without a bound, a line that never takes its output would
// keep the door from ending.
constexpr int64_t kPowerOffSendUs = 3000000;

}  // namespace

Machine::Machine(const MachineConfig& config) : config_(config) {
  memory_ = std::make_unique<Memory>();
  interrupts_ = std::make_unique<Interrupts>(*memory_);
  ports_ = std::make_unique<PortBus>();
}

Machine::~Machine() {
  // The UARTs go first (they are the last members), out of the sources the
  // boot put them in.
  for (auto& uart : uarts_) {
    if (uart) RemovePollSource(uart.get());
  }
}

void Machine::AddPollSource(PollSource* source) {
  sources_.push_back(source);
  source->busy_ = &busySources_;
  if (!source->Quiet()) ++busySources_;
}

void Machine::RemovePollSource(PollSource* source) {
  if (std::erase(sources_, source) == 0) return;
  if (!source->Quiet()) --busySources_;
  source->busy_ = nullptr;
}

void Machine::PumpSources(bool all) {
  if (quietPumpsIn_ <= 0) {
    quietPumpsIn_ = kQuietPumpEvery;
    all = true;
  }
  // Pump may add or remove sources: walk by index, without a copy, as this
  // runs at delivery points (one moved up by a removal waits for the next).
  // Once none is left busy the rest are quiet: a byte's pump ends there.
  for (size_t i = 0; i < sources_.size() && (all || busySources_ > 0); ++i) {
    if (all || !sources_[i]->Quiet()) sources_[i]->Pump();
  }
}

void Machine::Idle(int64_t deadlineUs) {
  BeforeSleep();
  if (awakeCalls_ > 0) {
    --awakeCalls_;
    if (clock_->IsVirtual()) clock_->Advance(1);
    Service();
    return;
  }
  Sleep(deadlineUs);
}

void Machine::Wait(int64_t deadlineUs) {
  BeforeSleep();
  Sleep(deadlineUs);
}

void Machine::BeforeSleep() {
  if (console_) console_->Present();
  keyboard_->ReleaseKeys();
  // The slice is given away: what the program sent goes out now.
  for (PollSource* s : sources_) s->BeforeWait();
}

void Machine::Sleep(int64_t deadlineUs) {
  int64_t until = deadlineUs;
  for (PollSource* s : sources_) until = std::min(until, s->DeadlineUs());
  // The program is woken when it must look at the time again (Clock::WakeUs):
  // at the end of the event wait it set, or, while it reads the clock, each
  // second of its time after its last read, so that what it times (the
  // watchdog's seconds, a time limit's minutes) goes on while nothing else
  // happens.
  const int64_t now = clock_->NowUs();
  const int64_t wakeUs = clock_->WakeUs(now);
  until = std::min(until, wakeUs);

  // Kept from sleep to sleep: a wake-up allocates nothing.
  std::vector<pollfd>& fds = pollFds_;
  std::vector<PollSource*>& polled = polled_;
  fds.clear();
  polled.clear();
  for (PollSource* s : sources_) {
    if (const int fd = s->PollFd(); fd >= 0) {
      fds.push_back({fd, POLLIN, 0});
      polled.push_back(s);
    }
  }

  const int64_t waitUs = std::max<int64_t>(0, until - now);
  if (clock_->IsVirtual()) {
    // Virtual time: nothing real to wait for, the clock jumps instead.
    ::poll(fds.data(), fds.size(), 0);
    clock_->Advance(std::clamp<int64_t>(waitUs, 1, kVirtualStepUs));
  } else {
    timespec timeout{waitUs / 1'000'000, waitUs % 1'000'000 * 1000};
    PollUnlessHungUp(fds.data(), fds.size(), until == INT64_MAX ? nullptr : &timeout);
  }
  ++sleeps_;
  for (size_t i = 0; i < polled.size(); ++i) {
    if (fds[i].revents) polled[i]->Readable();
  }
  if (HangUpSignalled() && !hangUpSeen_) {
    // Every line drops its caller at its next pump.
    hangUpSeen_ = true;
    trace::Emit<trace::Ev::SignalTaken>(HangUpSignal());
    for (PollSource* s : sources_) s->Readable();
    Changed();
  }
  // The program gets its look at the time before the machine sleeps again.
  const int64_t woke = clock_->NowUs();
  clock_->PostEventWaitAt(woke);
  if (woke >= wakeUs) Changed();
  // A deadline that ended the sleep is every source's to look at.
  PumpSources(true);
  if (interrupts_->Deliver()) Changed();
}

void Machine::HostProgramStarts() {
  // The FOSSIL would go on sending from its buffer while the program runs;
  // here it hands the UART what the line takes now, a byte or a FIFO at a
  // time, its whole buffer at most.
  for (int round = 0; fossil_ && round < Fossil::kOutSize && fossil_->PushOut(); ++round) {
    for (PollSource* s : sources_) s->BeforeWait();
  }
  for (PollSource* s : sources_) s->BeforeWait();
}

void Machine::HostProgramEnded() {
  for (PollSource* s : sources_) s->Resumed();
  Changed();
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
  return Boot(config, HostBackends());
}

Machine& Boot(const MachineConfig& config, const HostBackends& backends) {
  PowerOff();
  if (!config.trace.empty()) {
    std::string error;
    if (!trace::Start(config.trace, &error)) std::fprintf(stderr, "%s\n", error.c_str());
  }
  if (config.hangUpSignals) InstallHangUpSignals();
  detail::theMachine = std::make_unique<Machine>(config);
  Machine& m = *detail::theMachine;
  m.clock_ = std::make_unique<Clock>(*m.memory_, m, config.clock);
  StartBiosClock(m);
  m.keyboard_ = std::make_unique<Keyboard>(*m.memory_, m, [&m] { m.Console().Bell(); });
  StartBiosKeyboard(m);
  m.video_ = std::make_unique<Video>(*m.memory_, config.video, [&m] { m.Console().Bell(); });
  StartBiosVideo(m);
  m.speaker_ = std::make_unique<Speaker>(*m.ports_, *m.clock_, [&m] { m.Console().Bell(); });
  m.pics_ = std::make_unique<Pics>(*m.ports_);
  m.interrupts_->SetController(m.pics_.get());
  m.uarts_ = BootComPorts(m, *m.pics_, backends);
  StartBios(m);
  StartBiosSerial(m);
  StartHostQuery(m);
  if (config.fossil) m.fossil_ = std::make_unique<Fossil>(m);
  m.dos_ = std::make_unique<Dos>(m);
  if (config.emsKb > 0) m.ems_ = std::make_unique<Ems>(m, config.emsKb);
  if (config.xmsKb > 0) m.xms_ = std::make_unique<Xms>(m, config.xmsKb);
  m.console_ = backends.MakeConsole(m, config);
  m.AddPollSource(m.console_.get());
  m.console_->Start();
  return m;
}

void PowerOff() {
  if (!detail::theMachine) return;
  // The end of the last screen is not cut off: what the UARTs and the
  // resident FOSSIL hold still reaches a caller who is there.
  detail::theMachine->SendSerialOutputLeft();
  detail::theMachine->console_->Stop();
  detail::theMachine.reset();
  trace::Stop();
}

namespace detail {
std::unique_ptr<Machine> theMachine;
}  // namespace detail

}  // namespace pc
