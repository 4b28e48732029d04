#include "zor_android_sysfs.h"

#include <fcntl.h>

#include <cstring>
#include <string>

#include "player/zor_driver_node.h"

int zorAndroidSysfsOpen(const char *path, int flags, int mode) {
  if (!path || zorDriverNodeGetKind() != ZOR_DRIVER_NODE_FILE) return -1;
  // The root is what precedes the debug node's own path in its full path.
  const std::string debugPath = zorDriverNodeGetPath();
  const std::size_t suffix = std::strlen(ZOR_DRIVER_NODE_PATH);
  if (debugPath.size() < suffix) return -1;
  const std::string full = debugPath.substr(0, debugPath.size() - suffix) + path;
  return ::open(full.c_str(), flags | O_CLOEXEC, mode);
}
