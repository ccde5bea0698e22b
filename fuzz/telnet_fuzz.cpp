// Fuzz target for the telnet framing of a caller's line. The input is a list
// of steps: bytes from the network, bytes the door sends, a BREAK sent.
// Checked: the network bytes taken in one piece or one byte at a time give the
// same bytes to the UART and the same replies; a received byte carries no line
// error but a BREAK, and a BREAK is a 0; what goes out, read by a telnet peer,
// is the door's bytes exactly (CR NUL for a lone CR while not binary) and no
// command but the BREAKs sent.
// clang-format off
#include <cstddef>  // before libtelnet.h, which needs size_t
#include <libtelnet.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/host/telnet.h"
#include "pc/uart.h"

namespace {

constexpr uint8_t kCr = 13, kLf = 10;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Outcome {
  std::vector<uint8_t> toHost;  // everything sent on the network
  std::vector<std::pair<uint8_t, uint8_t>> toUart;
  std::vector<uint8_t> data;  // what the door's bytes should look like on the wire, decoded
  size_t breaks = 0;
  bool operator==(const Outcome& o) const { return toHost == o.toHost && toUart == o.toUart; }
};

Outcome Run(const uint8_t* in, size_t size, bool bytewise) {
  Outcome out;
  pc::TelnetFraming framing(
      [&](const uint8_t* bytes, size_t n) {
        out.toHost.insert(out.toHost.end(), bytes, bytes + n);
      },
      [&](uint8_t byte, uint8_t errors) { out.toUart.emplace_back(byte, errors); });
  if (size > 0 && in[0] & 1) framing.Start();
  bool crPending = false;
  auto send = [&](uint8_t byte) {
    if (crPending && byte != kLf) out.data.push_back(0);
    crPending = !framing.BinaryOut() && byte == kCr;
    out.data.push_back(byte);
    framing.Send(byte);
  };
  for (size_t i = 1; i < size;) {
    const uint8_t op = in[i++];
    switch (op & 3) {
      case 0: {  // bytes from the network
        const size_t n = std::min<size_t>((op >> 2) + 1, size - i);
        if (bytewise) {
          for (size_t k = 0; k < n; ++k) framing.Receive(in + i + k, 1);
        } else {
          framing.Receive(in + i, n);
        }
        i += n;
        break;
      }
      case 1:
        if (i < size) send(in[i++]);
        break;
      case 2:
        framing.SendBreak();
        ++out.breaks;
        break;
      case 3:
        send(kCr);
        break;
    }
  }
  for (const auto& [byte, errors] : out.toUart) {
    Check(errors == 0 || (errors == pc::uart::Lsr::Break && byte == 0));
  }
  return out;
}

// A telnet peer that reads what went out.
struct Peer {
  std::vector<uint8_t> data;
  size_t breaks = 0, otherCommands = 0;

  static void OnEvent(telnet_t*, telnet_event_t* ev, void* user) {
    auto& self = *static_cast<Peer*>(user);
    switch (ev->type) {
      case TELNET_EV_DATA:
        self.data.insert(self.data.end(), ev->data.buffer, ev->data.buffer + ev->data.size);
        break;
      case TELNET_EV_IAC:
        ++(ev->iac.cmd == TELNET_BREAK ? self.breaks : self.otherCommands);
        break;
      case TELNET_EV_SUBNEGOTIATION:
      case TELNET_EV_ERROR:
        ++self.otherCommands;
        break;
      default:
        break;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Outcome whole = Run(data, size, false);
  Check(Run(data, size, true) == whole);

  Peer peer;
  telnet_t* telnet = telnet_init(nullptr, &Peer::OnEvent, 0, &peer);
  telnet_recv(telnet, reinterpret_cast<const char*>(whole.toHost.data()), whole.toHost.size());
  telnet_free(telnet);
  Check(peer.data == whole.data);
  Check(peer.breaks == whole.breaks && peer.otherCommands == 0);
  return 0;
}
