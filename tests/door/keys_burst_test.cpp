// A caller's keys through a real UART model and its driver, the door's own
// or the resident FOSSIL: a burst on the line reaches the door in FIFO-sized
// pieces, one character time apart at the least, and a key sequence split
// between two pieces must still be one key.
#include <string>

#include "door/keys.h"
#include "door/options.h"
#include "serial/fossil.h"
#include "serial/serial_fixture.h"
#include "serial/uart.h"

namespace {

struct Path {
  bool fossil;
  int32_t baud;
  const char* name;
};

class KeyBurstTest : public SerialTest, public ::testing::WithParamInterface<Path> {
 protected:
  void SetUp() override {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.fossil = GetParam().fossil;
    Start(config);
    if (GetParam().fossil) {
      serial::InstallFossilDriver();
    } else {
      // As the door's port start-up leaves a UART.
      serial::SetFifo(0x3F8, true, 8);
    }
    door::StartDoorRun();
    door::StartKeys();
    serial::SerialPort*& port = door::Run().port;
    port = Open();
    ASSERT_NE(port, nullptr);
    serial::Driver().SetLine(*port, GetParam().baud, serial::Parity::None, 8, 1);
    door::Options().LocalMode = false;
  }
  void TearDown() override {
    if (door::Run().port) serial::Driver().ClosePort(door::Run().port);
    SerialTest::TearDown();
  }
  // The keys GetKey gives for one burst, shown as text; whatever is left
  // afterwards is dropped, so that a case starts on an empty line.
  std::string KeysOf(const std::string& burst, size_t count) {
    line->Queue(burst);
    std::string keys;
    for (size_t i = 0; i < count; ++i) keys += Shown(door::GetKey());
    Settle(8);
    if (door::KeyAvailable()) keys += "<more>";
    door::DiscardInput();
    return keys;
  }
  static std::string Shown(uint8_t key) {
    switch (key) {
      case door::Key::Left:
        return "<Left>";
      case door::Key::Esc:
        return "<Esc>";
      case door::Key::Enter:
        return "<Enter>";
      default:
        return std::string(1, static_cast<char>(key));
    }
  }
};

// Every position of a cursor key in a burst longer than the FIFO: the key
// falls on every place a piece can end, the first piece's and the later ones'.
TEST_P(KeyBurstTest, ACursorKeyIsOneKeyWhereverTheBurstIsSplit) {
  const std::string tail(24, 'b');
  for (size_t before = 0; before <= 40; ++before) {
    const std::string letters(before, 'a');
    EXPECT_EQ(KeysOf(letters + "\x1b[D" + tail, before + 1 + tail.size()),
              letters + "<Left>" + tail)
        << before << " letters before the key";
  }
}

// Eight Left keys and Enter in one write: the pieces end inside the keys.
TEST_P(KeyBurstTest, EightCursorKeysInOneWriteAreEightKeys) {
  std::string burst, keys;
  for (int i = 0; i < 8; ++i) {
    burst += "\x1b[D";
    keys += "<Left>";
  }
  EXPECT_EQ(KeysOf(burst + "\r", 9), keys + "<Enter>");
}

// An ESC that ends a burst is Esc once the wait for more is over.
TEST_P(KeyBurstTest, AnEscThatEndsABurstStandsAlone) {
  for (size_t before : {0u, 15u, 16u, 29u}) {
    const std::string letters(before, 'a');
    EXPECT_EQ(KeysOf(letters + "\x1b", before + 1), letters + "<Esc>")
        << before << " letters before the ESC";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, KeyBurstTest,
    ::testing::Values(Path{false, 38400, "Uart38400"}, Path{false, 2400, "Uart2400"},
                      Path{true, 38400, "Fossil38400"}, Path{true, 2400, "Fossil2400"}),
    [](const ::testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

}  // namespace
