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

std::string BoardConfigName(int node) {
  return "EXPRESS.CF" + std::to_string(node);
}

std::optional<std::string> ReadHostFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool WriteHostFile(const std::string& path, const std::string& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
  const fs::path rel = dir.lexically_relative(root);
  if (ec || rel.empty() || *rel.begin() == "..") {
    error = hostDir + " is not on drive C: (" + root.string() + "); give --dos-dir";
    return std::nullopt;
  }
  std::string dos = "C:\\";
  if (rel != ".") {
    for (const fs::path& part : rel) dos += part.string() + "\\";
  }
  return dos;
}

}  // namespace board
