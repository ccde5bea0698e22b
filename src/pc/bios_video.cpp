/*
 * Answers the BIOS video service: the handler, put on its vector at start-up, picks the work by AH
 * and passes the registers on to Video as arguments. Some answers come from the BIOS data area
 * instead. The font, alternate select and display combination calls look at the adapter first and
 * leave the registers alone on one that lacks them, so a program can tell the adapters apart by
 * what comes back.
 */
#include "pc/abi/bda.h"
#include "pc/abi/vectors.h"
#include "pc/abi/video.h"
#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "pc/video.h"

namespace pc {

namespace {

// AH 11h: the EGA and VGA fonts; a CGA or MDA has none.
void Font(Video& video, Memory& mem, Regs& r) {
  if (!video.IsEgaOrBetter()) return;
  switch (r.Al()) {
    case FontFn::Load8x14:
      video.LoadFont(14);
      break;
    case FontFn::Load8x8:
      video.LoadFont(8);
      break;
    case FontFn::Load8x16:
      video.LoadFont(16);
      break;
    case FontFn::Info:
      r.cx = mem.Read16(bda::At(bda::CharacterHeight));
      // One less than the number of rows: a 25-row screen gives 24.
      r.SetDl(mem.Read8(bda::At(bda::VideoRowsMinusOne)));
      break;
    default:
      break;
  }
}

// AH 12h: the EGA's information and the VGA's scan lines for the next mode set.
void AlternateSelect(Video& video, Memory& mem, Regs& r) {
  if (!video.IsEgaOrBetter()) return;  // a CGA or MDA answers nothing
  if (r.Bl() == AltSelect::EgaInfo) {
    const uint8_t switches = mem.Read8(bda::At(bda::EgaSwitches));
    r.SetBh(mem.Read16(bda::At(bda::CrtcPort)) == kMonoCrtc ? 1 : 0);
    // BL held the subfunction and now takes the memory size bits, brought down from bit 5. A
    // program that finds BL unchanged knows that no EGA answered.
    r.SetBl((mem.Read8(bda::At(bda::EgaMisc)) & EgaMisc::Memory256K) >> 5);
    // The switch byte is split in halves: F9h gives CH 0Fh and CL 09h.
    r.SetCh(switches >> 4);
    r.SetCl(switches & 0x0F);
  } else if (r.Bl() == AltSelect::ScanLines && video.Adapter() == VideoAdapter::Vga &&
             r.Al() <= 2) {
    // Indexed by AL, which the test above holds to 0..2. The 0 in the middle is the choice with
    // neither flag set.
    static constexpr uint8_t kLines[] = {VgaFlag::Lines200, 0, VgaFlag::Lines400};
    const uint32_t flags = bda::At(bda::VgaFlags);
    // Both line flags are cleared before the new one goes in; otherwise going from 400 lines to
    // 200 would leave both set. The other bits of the byte are kept.
    mem.Write8(flags,
               static_cast<uint8_t>((mem.Read8(flags) & ~(VgaFlag::Lines200 | VgaFlag::Lines400)) |
                                    kLines[r.Al()]));
    // Comes last, as it overwrites the AL that picked the entry.
    r.SetAl(AltSelect::Supported);
  }
}

// AH 1Ah: a VGA's display combination, one colour display.
void DisplayCombination(Video& video, Regs& r) {
  if (video.Adapter() != VideoAdapter::Vga) return;
  if (r.Al() == Dcc::Read) {
    r.bx = Dcc::VgaColor;  // no second display
    r.SetAl(Dcc::Supported);
  } else if (r.Al() == Dcc::Write) {
    r.SetAl(Dcc::Supported);
  }
}

void Serve(Machine& m, Regs& r) {
  Video& video = m.Vid();
  Memory& mem = m.Mem();
  switch (r.Ah()) {
    case VideoFn::SetMode:
      // The no-clear bit is not part of the mode number, so it is taken out and handed over,
      // inverted, as the second argument: 83h asks for mode 3 with that argument false.
      video.SetMode(r.Al() & ~VideoFn::ModeNoClearBit, !(r.Al() & VideoFn::ModeNoClearBit));
      break;
    case VideoFn::SetCursorShape:
      video.SetCursorShape(r.Ch(), r.Cl());
      break;
    case VideoFn::SetCursorPosition:
      video.SetCursorPosition(r.Bh(), r.Dh(), r.Dl());
      break;
    case VideoFn::GetCursor:
      r.dx = video.CursorPosition(r.Bh());
      r.cx = mem.Read16(bda::At(bda::CursorShape));
      break;
    case VideoFn::SelectPage:
      video.SetActivePage(r.Al());
      break;
    case VideoFn::ScrollUp:
    case VideoFn::ScrollDown:
      video.Scroll(r.Ah() == VideoFn::ScrollUp, r.Al(), r.Bh(), {r.Ch(), r.Cl(), r.Dh(), r.Dl()});
      break;
    case VideoFn::ReadCell:
      r.ax = video.ReadCell(r.Bh());
      break;
    case VideoFn::WriteCell:
      video.WriteCells(r.Bh(), r.Al(), r.Bl(), r.cx);
      break;
    case VideoFn::WriteChar:
      // No attribute is passed, rather than 0, because 0 is an attribute itself: black on black.
      video.WriteCells(r.Bh(), r.Al(), std::nullopt, r.cx);
      break;
    case VideoFn::Teletype:
      video.Teletype(r.Bh(), r.Al());
      break;
    case VideoFn::GetMode: {
      // Only an EGA or better has this flag joined to the mode in AL; on a CGA or MDA AL is the
      // bare mode.
      const uint8_t noClear =
          video.IsEgaOrBetter() ? mem.Read8(bda::At(bda::EgaMisc)) & EgaMisc::NoClear : 0;
      r.SetAl(video.Mode() | noClear);
      r.SetAh(static_cast<uint8_t>(video.Columns()));
      r.SetBh(mem.Read8(bda::At(bda::ActivePage)));
      break;
    }
    case VideoFn::Font:
      Font(video, mem, r);
      break;
    case VideoFn::AlternateSelect:
      AlternateSelect(video, mem, r);
      break;
    case VideoFn::DisplayCombination:
      DisplayCombination(video, r);
      break;
    default:
      break;
  }
}

}  // namespace

void StartBiosVideo(Machine& m) {
  InstallBiosService(m, kVideoInt, &Serve);
}

}  // namespace pc
