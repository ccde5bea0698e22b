/*
 * Names the files of a node, moves whole files between the host and memory, turns a host directory
 * into its DOS name and fills a drop record with a sample caller. The functions keep no state
 * between calls. A failure comes back as an empty optional or as false; the write and the DOS name
 * also put a message in error.
 */
#include "boardfiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace board {

namespace fs = std::filesystem;

std::string DropFileName(int node) {
  return "PCEDOOR.DA" + std::to_string(node);
}

std::string ConsoleSocketName(int node) {
  return "CONSOLE" + std::to_string(node);
}

std::string BoardConfigName(int node) {
  return "EXPRESS.CF" + std::to_string(node);
}

std::optional<std::string> ReadHostFile(const std::string& path) {
  std::error_code ec;
  // Turns away directories and pipes before the open, which could wait on a pipe; with ec a failed
  // look-up gives false and does not throw.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file gives an empty string, not nullopt: only the state of bytes fails here, and it
  // is not tested.
  bytes << in.rdbuf();
  return bytes.str();
}

bool WriteHostFile(const std::string& path, const std::string& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test below also sees a late write error, as well as a
  // failed open.
  out.close();
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

std::optional<std::string> DosDirOf(const std::string& hostDir, std::string& error) {
  const char* driveC = std::getenv("DOORPC_DRIVE_C");
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(driveC && *driveC ? driveC : "/", ec);
  const fs::path dir = fs::weakly_canonical(fs::absolute(hostDir, ec), ec);
  // With root /srv/c, /srv/c/bbs gives "bbs" and so "C:\bbs\"; /srv/x gives "../x" and is refused.
  const fs::path rel = dir.lexically_relative(root);
  if (ec || rel.empty() || *rel.begin() == "..") {
    error = hostDir + " is not on drive C: (" + root.string() + "); give --dos-dir";
    return std::nullopt;
  }
  std::string dos = "C:\\";
  // The root itself gives ".", which must add no part: the name stays "C:\".
  if (rel != ".") {
    for (const fs::path& part : rel) dos += part.string() + "\\";
  }
  return dos;
}

// A caller to begin from: a local call with ANSI and an hour to go.
void SetDropDefaults(door::DoorInfo& info, int node) {
  using door::DoorInfo;
  info.Set(DoorInfo::UserName, "Test Caller");
  info.Set(DoorInfo::Location, "Somewhere");
  info.Set(DoorInfo::PhoneNumber, "555-0100");
  info.Set(DoorInfo::LastTime, "21:15");
  info.Set(DoorInfo::LastDate, "01-04-97");
  info.Set(DoorInfo::FirstDate, "12-24-96");
  info.Set(DoorInfo::BirthDate, "07-04-70");
  info.Set(DoorInfo::SecurityLevel, 20);
  info.Set(DoorInfo::Calls, 12);
  info.Set(DoorInfo::ScreenLines, 24);
  info.Set(DoorInfo::TimePerDay, 90);
  info.Set(DoorInfo::ComPort, 1);
  info.Set(DoorInfo::BaudRate, 38400);
  info.Set(DoorInfo::LockedRate, 38400);
  info.Set(DoorInfo::Conference, 1);
  info.Set(DoorInfo::NodeNumber, static_cast<uint8_t>(node));
  info.Set(DoorInfo::TimeLeft, 60);
  info.Set(DoorInfo::AnsiCaller, 1);
  info.Set(DoorInfo::LocalCall, 1);
}

}  // namespace board
