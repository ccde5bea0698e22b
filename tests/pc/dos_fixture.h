// A test machine whose drive D: and current directory are a fresh host
// directory, with helpers to call int 21h as a program would.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "pc/abi/vectors.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "support/fixture.h"

// Each test gets a new host directory and a new machine. The directory also becomes the working
// directory of the whole test process, so two of these tests cannot run at once in one process.
class DosTest : public MachineTest {
 protected:
  static constexpr uint16_t kScratch = 0x9000;  // free memory above the program's data
  static constexpr uint16_t kSecondName = 0x0100;
  static constexpr uint16_t kBuffer = 0x0200;

  void SetUp() override {
    char tmpl[] = "/tmp/dostest.XXXXXX";
    // mkdtemp writes the name it chose over the X's, so tmpl must be a writable array.
    root = ::mkdtemp(tmpl);
    savedCwd = std::filesystem::current_path();
    std::filesystem::current_path(root);
    config = pc::MachineConfig::ForTests();
    // Set before Boot, which takes the drives from config; a test that changes config boots again.
    config.drives['D'] = root;
    Boot(config);
  }
  void TearDown() override {
    MachineTest::TearDown();
    // The process leaves the directory before it is removed.
    std::filesystem::current_path(savedCwd);
    std::filesystem::remove_all(root);
  }

  pc::Dos& Dos() { return pc::TheMachine().DosServices(); }

  void MakeFile(const std::string& rel, std::string_view content) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + rel).parent_path());
    // The temporary stream closes at the end of the statement, so the content is in the file when
    // the next call runs.
    std::ofstream(root + "/" + rel, std::ios::binary) << content;
  }
  // A missing file also gives "", so use HostExists where the difference matters.
  std::string HostText(const std::string& rel) {
    std::ifstream in(root + "/" + rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool HostExists(const std::string& rel) { return std::filesystem::exists(root + "/" + rel); }

  // Puts an ASCIIZ name at kScratch:offset and returns the offset.
  uint16_t PutName(std::string_view name, uint16_t offset = 0) {
    for (size_t i = 0; i < name.size(); ++i) {
      pc::Poke(kScratch, static_cast<uint16_t>(offset + i), static_cast<uint8_t>(name[i]));
    }
    pc::Poke(kScratch, static_cast<uint16_t>(offset + name.size()), 0);
    return offset;
  }
  // Unlike PutName, adds no NUL.
  void PutBytes(std::string_view bytes, uint16_t offset = kBuffer) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      pc::Poke(kScratch, static_cast<uint16_t>(offset + i), static_cast<uint8_t>(bytes[i]));
    }
  }
  std::string GetBytes(size_t count, uint16_t seg = kScratch, uint16_t offset = kBuffer) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
      out += static_cast<char>(pc::Peek(seg, static_cast<uint16_t>(offset + i)));
    return out;
  }
  pc::Regs Int21(uint8_t ah, pc::Regs r = {}) {
    r.SetAh(ah);
    pc::Intr(pc::kDosInt, r);
    return r;
  }
  // int 21h with DS:DX at a name.
  pc::Regs Int21Name(uint8_t ah, std::string_view name, pc::Regs r = {}) {
    r.ds = kScratch;
    // Overwrites whatever lies at kScratch:0, such as an earlier name.
    r.dx = PutName(name);
    return Int21(ah, r);
  }

  std::string root;
  std::filesystem::path savedCwd;
  pc::MachineConfig config;
};
