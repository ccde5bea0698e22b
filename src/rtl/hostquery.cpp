/*
 * Puts questions to the host by software interrupt, with text passing through the shared transfer
 * buffer: question in the lower half, answer in the upper. Carry is set before the call, and carry
 * still set afterwards counts as no answer, for which each public function has its own fallback.
 * The next request may overwrite an answer, so it is copied out before returning.
 */
#include "rtl/hostquery.h"

#include <cstring>
#include <optional>

#include "pc/abi/host_query.h"
#include "pc/cpu.h"
#include "rtl/dataseg.h"

namespace rtl {

namespace {
namespace Query = pc::host_query;

// The question and its answer pass through the transfer buffer.
constexpr uint16_t kQuestion = DataArea::Transfer;
constexpr uint16_t kAnswer = DataArea::Transfer + DataArea::TransferSize / 2;

pc::Regs Ask(uint8_t function, pc::Regs r) {
  r.SetAh(Query::kId);
  r.SetAl(function);
  r.es = DataSegment();
  r.di = kAnswer;
  pc::Intr(Query::kInt, r);
  return r;
}

// The host's form of a text, if it answers.
std::optional<std::string> TextOf(uint8_t function, const PString& text) {
  std::memcpy(DataAt(kQuestion), text.View().data(), text.Length());
  pc::Regs r;
  r.ds = DataSegment();
  r.si = kQuestion;
  r.cx = static_cast<uint16_t>(text.Length());
  r.dx = DataArea::TransferSize / 2;
  r.SetCarry(true);
  r = Ask(function, r);
  if (r.Carry()) return std::nullopt;
  // The length comes back in CX, so the answer needs no closing zero.
  return std::string(reinterpret_cast<const char*>(DataAt(kAnswer)), r.cx);
}
}  // namespace

pc::CallerTerminal CallerTerminalOn(uint8_t port) {
  pc::Regs r;
  r.dx = port;
  r.SetCarry(true);  // left so where nobody answers
  r = Ask(Query::Fn::CallerTerminal, r);
  pc::CallerTerminal terminal;
  if (r.Carry()) return terminal;
  const auto* type = reinterpret_cast<const char*>(DataAt(kAnswer));
  // The type ends at a zero or after kTypeMax bytes, whichever comes first.
  terminal.type.assign(type, strnlen(type, pc::CallerTerminal::kTypeMax));
  terminal.width = r.cx;
  terminal.height = r.bx;
  return terminal;
}

std::string HostText(const PString& text) {
  return TextOf(Query::Fn::HostText, text).value_or(text.Str());
}

std::string LogText(const PString& text) {
  return TextOf(Query::Fn::LogText, text).value_or("");
}

}  // namespace rtl
