// A temporary directory as the driver-node root, with /sys/class nodes the
// test writes; the node stand-in is off again afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "player/zor_driver_node.h"

namespace zortest {

class NodeRoot {
 public:
  NodeRoot() {
    char pattern[] = "/tmp/zor_android_nodes_XXXXXX";
    root_ = mkdtemp(pattern) ? pattern : "";
    zorDriverNodeSetRoot(root_.c_str());
  }
  ~NodeRoot() {
    zorDriverNodeSetRoot(nullptr);
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  NodeRoot(const NodeRoot &) = delete;
  NodeRoot &operator=(const NodeRoot &) = delete;

  // Writes `text` to the node at `path` (e.g. "/sys/class/audiodsp/digital_raw").
  void write(const std::string &path, const std::string &text) const {
    const std::filesystem::path full = root_ + path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary | std::ios::trunc) << text;
  }
  std::string read(const std::string &path) const {
    std::ifstream in(root_ + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string &path) const { return std::filesystem::exists(root_ + path); }

 private:
  std::string root_;
};

}  // namespace zortest
