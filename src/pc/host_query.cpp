/*
 * Answers questions put through a multiplex interrupt: AH picks this handler, AL the question, and
 * the answer goes back in registers and the program's memory. A call with another AH goes on to
 * the handler that held the vector before. When a question comes back with carry set, nothing was
 * written to the program's buffer.
 */
#include "pc/host_query.h"

#include <string>

#include "pc/abi/com.h"
#include "pc/abi/host_query.h"
#include "pc/host/hostoutput.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "pc/uart.h"

namespace pc {

namespace {
namespace Fn = host_query::Fn;

// Byte by byte, so that a buffer at the top of memory wraps as the CPU's would.
void Put(Memory& mem, uint16_t segment, uint16_t offset, const std::string& bytes) {
  for (const char c : bytes) {
    mem.Write8(FarPtr{offset++, segment}.Linear(), static_cast<uint8_t>(c));
  }
}

void CallerTerminalOf(Machine& m, Regs& r) {
  Uart* uart = r.dx < com::kPorts ? m.Com(r.dx) : nullptr;
  SerialLine* line = uart ? uart->Line() : nullptr;
  const CallerTerminal terminal = line ? line->Terminal() : CallerTerminal();
  r.SetCarry(!terminal.Known());
  if (!terminal.Known()) return;
  // The buffer at ES:DI must hold kTypeMax + 1 bytes: a longer type is cut, and the NUL follows.
  Put(m.Mem(), r.es, r.di, terminal.type.substr(0, CallerTerminal::kTypeMax) + '\0');
  r.cx = terminal.width;
  r.bx = terminal.height;
}

// DS:SI and CX the code page 437 text, ES:DI and DX the buffer for what the
// host makes of it.
template <class Convert>
void TextOf(Machine& m, Regs& r, Convert convert) {
  std::string bytes;
  for (uint16_t i = 0; i < r.cx; ++i) {
    bytes +=
        static_cast<char>(m.Mem().Read8(FarPtr{static_cast<uint16_t>(r.si + i), r.ds}.Linear()));
  }
  // The input is copied out in full before Put runs, so the two buffers may overlap.
  const std::string text = convert(bytes, m.Config().utf8Messages);
  // An exact fit passes: with DX = 10, 10 bytes are written, while 11 set carry and leave CX
  // alone. The size therefore fits 16 bits below.
  r.SetCarry(text.size() > r.dx);
  if (text.size() > r.dx) return;
  Put(m.Mem(), r.es, r.di, text);
  r.cx = static_cast<uint16_t>(text.size());
}
}  // namespace

void StartHostQuery(Machine& m) {
  Interrupts& ints = m.Ints();
  // Read before SetVector replaces it; read afterwards, the chain would lead back into this
  // handler without end.
  const FarPtr chained = ints.Vector(host_query::kInt);
  ints.SetVector(host_query::kInt, ints.RegisterNative([&m, chained](Regs& r) {
    if (r.Ah() != host_query::kId) {
      m.Ints().Call(chained, r);
      return;
    }
    switch (r.Al()) {
      case Fn::InstallCheck:
        r.SetAl(host_query::kInstalled);
        break;
      case Fn::CallerTerminal:
        CallerTerminalOf(m, r);
        break;
      case Fn::HostText:
        TextOf(m, r, [](const std::string& bytes, bool utf8) {
          return HostText(bytes.data(), bytes.size(), utf8);
        });
        break;
      case Fn::LogText:
        TextOf(m, r, [](const std::string& bytes, bool utf8) { return LogText(bytes, utf8); });
        break;
      default:
        r.SetCarry(true);
        break;
    }
  }));
}

}  // namespace pc
