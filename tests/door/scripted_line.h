// A caller's line on the door's port, for tests: a port driver table whose
// operations read a scripted queue of received bytes and record what the door
// sends and flushes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serial/port.h"

struct ScriptedLine {
  struct Byte {
    uint8_t value;
    uint16_t status = 0;      // CommStatus that GetChar leaves for this byte
    uint32_t delayPolls = 0;  // CharReady answers false this often once it is next
  };
  std::deque<Byte> incoming;
  std::string sent;                            // every byte PutChar took
  std::vector<std::pair<bool, bool>> flushes;  // FlushBuffers (input, output)
  struct DtrChange {
    bool on;
    size_t sentBefore;  // how many bytes had been sent by then
    int64_t atUs;       // machine time
  };
  std::vector<DtrChange> dtrChanges;  // every SetModemLines that changed DTR
  uint64_t charReadyCalls = 0;
  // The carrier drops once this many bytes have been sent.
  size_t carrierUntilSent = SIZE_MAX;
  // While set and false, nothing has arrived yet.
  std::function<bool()> gate;
  // Runs when GetChar takes a byte, with that byte.
  std::function<void(uint8_t)> onTake;
  serial::SerialPort port;

  void Receive(std::string_view bytes) {
    for (char c : bytes) incoming.push_back({static_cast<uint8_t>(c)});
  }
  std::string Pending() const {
    std::string s;
    for (const Byte& b : incoming) s += static_cast<char>(b.value);
    return s;
  }
};

ScriptedLine& Line();

// The caller sends bytes once the machine time has passed atUs: a test whose
// keys get lost ends on them instead of waiting for ever.
void Backstop(int64_t atUs, std::string_view bytes);

// A fresh line becomes the door's port (remote mode, carrier present, the
// carrier check on) and its operations fill the driver table.
void AttachScriptedLine();
