// A test machine whose drive D: is a fresh host directory holding a board
// directory BOARD (PCEXPRESS=D:\BOARD), COM1 a UART with a scripted caller's
// line, with every start-up routine run
// and a watch on int 21h that counts the opens of each file and can refuse
// a number of them with a sharing violation, as a node holding the file would.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "door/core.h"
#include "door/hostfiles.h"
#include "door/options.h"
#include "door/startup.h"
#include "door/timelimit.h"
#include "pc/abi/vectors.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "rtl/files.h"
#include "rtl/system.h"
#include "support/fixture.h"
#include "support/line_script.h"

class BoardTest : public MachineTest {
 protected:
  static constexpr uint8_t kOpen = 0x3D;
  static constexpr uint8_t kWrite = 0x40;

  void SetUp() override {
    char tmpl[] = "/tmp/boardtest.XXXXXX";
    root = ::mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/BOARD");
    savedCwd = std::filesystem::current_path();
    std::filesystem::current_path(root);
    config = pc::MachineConfig::ForTests();
    config.drives['D'] = root;
    config.environment["PCEXPRESS"] = "D:\\BOARD";
    config.clock.startSecond = 10 * 3600;
    config.com[0] = "idle";
    BootDoor();
  }
  void TearDown() override {
    MachineTest::TearDown();
    std::filesystem::current_path(savedCwd);
    std::filesystem::remove_all(root);
  }

  void BootDoor() {
    Boot(config);
    // COM1 holds a caller, as the board leaves the port of a remote call.
    line = nullptr;
    if (pc::Uart* com1 = pc::TheMachine().Com(0)) {
      auto scripted = std::make_unique<pc::ScriptLine>();
      line = scripted.get();
      com1->Connect(std::move(scripted));
    }
    door::StartSubsystems();
    opens.clear();
    openModes.clear();
    refusals.clear();
    failWrites = false;
    WatchOpens();
    door::FindBoardDir();
  }

  void WatchOpens() {
    pc::Interrupts& ints = pc::TheMachine().Ints();
    const pc::FarPtr dos = pc::GetIntVec(pc::kDosInt);
    pc::SetIntVec(pc::kDosInt, ints.RegisterNative([this, dos](pc::Regs& r) {
      if (r.Ah() == kOpen) {
        const std::string name = Upper(NameAt(r.ds, r.dx));
        ++opens[name];
        openModes[name] = r.Al();
        if (refusals[name] > 0) {
          --refusals[name];
          r.ax = 32;  // sharing violation
          r.SetCarry(true);
          return;
        }
      }
      if (r.Ah() == kWrite && failWrites) {
        r.ax = 5;
        r.SetCarry(true);
        return;
      }
      pc::TheMachine().Ints().Call(dos, r);
    }));
  }

  static std::string NameAt(uint16_t seg, uint16_t off) {
    std::string s;
    for (uint8_t c; (c = pc::Peek(seg, off)) != 0; ++off) s += static_cast<char>(c);
    return s;
  }
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  // The DOS name of a file of the board directory, as the watch records it.
  static std::string Dos(const std::string& file) { return "D:\\BOARD\\" + file; }

  std::string HostPath(const std::string& file) const { return root + "/BOARD/" + file; }
  void MakeFile(const std::string& file, const std::string& bytes) const {
    std::ofstream(HostPath(file), std::ios::binary) << bytes;
  }
  std::string HostBytes(const std::string& file) const {
    std::ifstream in(HostPath(file), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::string s(count, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
  }
  static void PutWord(std::string& bytes, size_t at, uint16_t v) {
    bytes[at] = static_cast<char>(v);
    bytes[at + 1] = static_cast<char>(v >> 8);
  }
  static void PutString(std::string& bytes, size_t at, const std::string& s) {
    bytes[at] = static_cast<char>(s.size());
    bytes.replace(at + 1, s.size(), s);
  }
  static void AdvanceMinutes(int minutes) {
    pc::TheMachine().Clk().Advance(int64_t{minutes} * 60 * 1000000);
  }

  std::string root;
  std::filesystem::path savedCwd;
  pc::ScriptLine* line = nullptr;
  pc::MachineConfig config;
  std::map<std::string, int> opens;          // opens asked for, by upper-case DOS name
  std::map<std::string, uint8_t> openModes;  // the mode of the last one
  std::map<std::string, int> refusals;       // opens still to refuse
  bool failWrites = false;
};
