// A wall run in a fresh directory of its own: the keys a sysop types, the
// local screen afterwards (1-based rows and columns) and the files left.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "door/startup.h"
#include "pc/cpu.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "rtl/system.h"
#include "support/fixture.h"
#include "wall/wall.h"

class WallTest : public MachineTest {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "wall-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    std::filesystem::current_path(dir_);
    MachineTest::SetUp();
  }
  void TearDown() override {
    MachineTest::TearDown();
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(dir_);
  }

  // Boots a machine whose keyboard types the key script, runs the program
  // and returns its exit code. The machine stays up for the screen checks.
  // The keys come as a person types them, a moment apart: every key the
  // door reads empties the keyboard's type-ahead.
  int RunWall(const std::string& keys, const std::map<std::string, std::string>& environment = {}) {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.keyScript = Slowly(keys);
    config.environment = environment;
    config.utf8Messages = hostUtf8;
    Boot(config);
    if (dosFault) FailDosWhere(dosFault);
    door::StartSubsystems();
    wall::StartWall();
    return rtl::RunProgram(wall::RunWall);
  }

  // Where it returns true for a DOS call (int 21h), the call fails with the
  // error it set in AX, as a failing disk would answer it.
  std::function<bool(pc::Regs&)> dosFault;
  static void FailDosWhere(const std::function<bool(pc::Regs&)>& fault) {
    pc::Interrupts& ints = pc::TheMachine().Ints();
    const pc::FarPtr dos = pc::GetIntVec(0x21);
    pc::SetIntVec(0x21, ints.RegisterNative([fault, dos](pc::Regs& r) {
      if (fault(r)) {
        r.SetCarry(true);
        return;
      }
      pc::TheMachine().Ints().Call(dos, r);
    }));
  }

  // The script with a pause of 50 ms after each key ("a", "<Enter>", "\u00E9").
  static std::string Slowly(const std::string& keys) {
    std::string paced;
    bool inName = false;
    for (size_t i = 0; i < keys.size(); ++i) {
      const char c = keys[i];
      paced += c;
      if (c == '<') inName = true;
      if (c == '>') inName = false;
      const bool midCharacter = i + 1 < keys.size() && (keys[i + 1] & 0xC0) == 0x80;
      if (!inName && !midCharacter) paced += "<Wait:50>";
    }
    return paced;
  }

  // The wall's rows are those of the window beneath the status bar; the
  // bar's own rows are screen rows 1 and 2.
  static constexpr int kBarRows = 2;
  static std::string ScreenRow(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(pc::TheMachine().Vid().CharAt(row - 1, c));
    return s;
  }
  static std::string Row(int row) { return ScreenRow(row + kBarRows); }
  static std::string Trimmed(int row) {
    const std::string s = Row(row);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  static uint8_t Attr(int row, int column) {
    return pc::TheMachine().Vid().AttrAt(row + kBarRows - 1, column - 1);
  }
  static char Char(int row, int column) { return Row(row)[column - 1]; }
  // The error line of a run-time error report.
  static std::string ReportLine() { return Row(11); }

  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  // The host's locale is UTF-8 for the next runs.
  bool hostUtf8 = false;
  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  // A wall file of the given lines, each ended by CR LF.
  static std::string FileOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
  }
  static std::vector<std::string> Numbered(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("entry " + std::to_string(i));
    return lines;
  }
  // The full wall of Numbered(15) after entry was posted: the oldest gone.
  static std::string FileAfterPosting(const std::string& entry) {
    std::vector<std::string> lines = Numbered(16);
    lines.erase(lines.begin());
    lines.back() = entry;
    return FileOf(lines);
  }

 private:
  std::filesystem::path saved_;
  std::filesystem::path dir_;
};
