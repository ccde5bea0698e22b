/*
 * Answers the BIOS time service by moving values between the registers and the Clock. The handler,
 * put on its vector at start-up, picks the work by AH. The tick calls work through the count and
 * midnight flag in the BIOS data area, while the time and date calls go to the Clock alone, carry
 * BCD digits and report through the carry flag. An unknown function changes no register.
 */
#include "pc/abi/bda.h"
#include "pc/abi/vectors.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/regs.h"

namespace pc {

namespace {

constexpr uint32_t kTickCount = bda::At(bda::TickCount);
constexpr uint32_t kMidnightFlag = bda::At(bda::MidnightFlag);

namespace Int1A {
constexpr uint8_t ReadTicks = 0x00;
constexpr uint8_t SetTicks = 0x01;
constexpr uint8_t ReadRtcTime = 0x02;
constexpr uint8_t SetRtcTime = 0x03;
constexpr uint8_t ReadRtcDate = 0x04;
constexpr uint8_t SetRtcDate = 0x05;
}  // namespace Int1A

uint8_t ToBcd(unsigned v) {
  return static_cast<uint8_t>((v / 10) << 4 | (v % 10));
}
// -1 for a byte that is no BCD number.
int FromBcd(uint8_t v) {
  // Each half is checked by itself: 59h gives 5 * 10 + 9 = 59, while 5Ah has a low half of 10 and
  // gives -1.
  if ((v >> 4) > 9 || (v & 0x0F) > 9) return -1;
  return (v >> 4) * 10 + (v & 0x0F);
}

void Serve(Machine& machine, Regs& r) {
  Clock& clock = machine.Clk();
  Memory& mem = machine.Mem();
  switch (r.Ah()) {
    case Int1A::ReadTicks: {
      // Must come before both reads below, since it stores the count and may raise the midnight
      // flag.
      clock.RefreshBiosTicks();
      const uint32_t ticks = mem.Read32(kTickCount);
      // The last tick of the day, 1573039 or 1800AFh, gives CX 0018h and DX 00AFh.
      r.cx = static_cast<uint16_t>(ticks >> 16);
      r.dx = static_cast<uint16_t>(ticks);
      r.SetAl(mem.Read8(kMidnightFlag));
      mem.Write8(kMidnightFlag, 0);  // the reader takes the day's change
      break;
    }
    case Int1A::SetTicks:
      clock.SetTicks(uint32_t{r.cx} << 16 | r.dx);
      mem.Write8(kMidnightFlag, 0);
      break;
    case Int1A::ReadRtcTime: {
      const TimeOfDay t = clock.Time();
      r.SetCh(ToBcd(t.hour));
      r.SetCl(ToBcd(t.minute));
      r.SetDh(ToBcd(t.second));
      r.SetDl(0);  // no daylight saving
      r.SetCarry(false);
      break;
    }
    case Int1A::SetRtcTime: {
      const int h = FromBcd(r.Ch()), m = FromBcd(r.Cl()), s = FromBcd(r.Dh());
      r.SetCarry(h < 0 || m < 0 || s < 0 ||
                 !clock.SetTime({static_cast<uint8_t>(h), static_cast<uint8_t>(m),
                                 static_cast<uint8_t>(s), 0}));
      break;
    }
    case Int1A::ReadRtcDate: {
      const CalendarDate d = clock.Today();
      r.SetCh(ToBcd(d.year / 100));
      r.SetCl(ToBcd(d.year % 100));
      r.SetDh(ToBcd(d.month));
      r.SetDl(ToBcd(d.day));
      r.SetCarry(false);
      break;
    }
    case Int1A::SetRtcDate: {
      const int c = FromBcd(r.Ch()), y = FromBcd(r.Cl()), m = FromBcd(r.Dh()), d = FromBcd(r.Dl());
      // The sign tests must come first: century 20 with a bad year byte would make 20 * 100 - 1 =
      // 1999, a year SetDate can accept. On a refusal the date stays as it was.
      r.SetCarry(c < 0 || y < 0 || m < 0 || d < 0 ||
                 !clock.SetDate(static_cast<uint16_t>(c * 100 + y), static_cast<uint8_t>(m),
                                static_cast<uint8_t>(d)));
      break;
    }
    default:
      break;
  }
}

}  // namespace

void StartBiosClock(Machine& m) {
  InstallBiosService(m, kClockInt, &Serve);
}

}  // namespace pc
