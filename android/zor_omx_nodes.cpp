// A first form of the node helpers: plain reads and writes through the
// platform's node stand-in, and no HDMI command yet.
#include "zor_omx_nodes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zor_android_sysfs.h"

namespace {

// One read of at most `capacity` bytes, terminated; 0 when the node is absent.
bool readNode(const char *path, char *text, std::size_t capacity) {
  const int fd = zorAndroidSysfsOpen(path, O_RDONLY, 0);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, text, capacity);
  ::close(fd);
  text[n > 0 ? static_cast<std::size_t>(n) : 0] = '\0';
  return true;
}

}  // namespace

int omxzor_get_sysfs_int(const char *path) {
  char text[17];
  if (!readNode(path, text, 16)) return 0;
  return static_cast<int>(std::strtol(text, nullptr, 10));
}

unsigned long omxzor_get_sysfs_uint(const char *path) {
  char text[25];
  if (!readNode(path, text, 24)) return 0;
  return std::strtoul(text, nullptr, 0);
}

int omxzor_set_sysfs_int(const char *path, int value) {
  const int fd = zorAndroidSysfsOpen(path, O_WRONLY, 0);
  if (fd < 0) return -1;
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%d", value);
  const ssize_t written = ::write(fd, text, static_cast<std::size_t>(n));
  ::close(fd);
  return written == n ? 0 : -1;
}

void HDMI_Aud_ch_Set(int /*channels*/) {}
