// A scratch directory on the host for file tests, removed afterwards. The
// test machine's drive C: is the host's root, so host paths are DOS names.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "rtl/pstring.h"

class HostDir {
 public:
  HostDir() {
    char pattern[] = "/tmp/rtl-files-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~HostDir() { std::filesystem::remove_all(path_); }
  HostDir(const HostDir&) = delete;
  HostDir& operator=(const HostDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string Host(const std::string& leaf) const { return path_ + "/" + leaf; }
  rtl::PString Dos(const std::string& leaf) const { return rtl::PString(Host(leaf)); }

  void Put(const std::string& leaf, const std::string& bytes) const {
    std::ofstream(Host(leaf), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& leaf) const {
    std::ifstream in(Host(leaf), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& leaf) const { return std::filesystem::exists(Host(leaf)); }

 private:
  std::string path_;
};
