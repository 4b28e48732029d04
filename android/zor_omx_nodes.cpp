// Node helpers: each opens the node, does one read or write and closes it.
// A node that can't be opened is logged and otherwise ignored.
#include "zor_omx_nodes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zor_android_sysfs.h"
#include "zor_omx_log.h"

namespace {

// Exchanges small text values with device nodes, using one read or write per open. The integer
// readers turn the text into a number and give 0 on failure, which callers can't tell from a
// stored 0. The writers format a number or a fixed command, and HDMI_Aud_ch_Set first reads the
// current channel setting to decide whether to write. This mode applies where a node is opened
// with O_CREAT.
constexpr int kNodeMode = 0644;

// One read of at most `capacity` bytes into `text`, always terminated.
void readOnce(int fd, char *text, std::size_t capacity) {
  const ssize_t n = ::read(fd, text, capacity);
  // The terminator can land at index `capacity`, so the array must be one byte larger than that. A
  // failed or empty read gives an empty string, which the callers convert to 0.
  text[n > 0 ? static_cast<std::size_t>(n) : 0] = '\0';
}

}  // namespace

int omxzor_get_sysfs_int(const char *path) {
  const int fd = zorAndroidSysfsOpen(path, O_RDONLY, 0);
  if (fd < 0) {
    ZOR_OMX_LOG("[%s %d]unable to open file %s,", "omxzor_get_sysfs_int", __LINE__, path);
    return 0;
  }
  char text[17];
  readOnce(fd, text, 16);
  ::close(fd);
  return static_cast<int>(std::strtol(text, nullptr, 10));
}

unsigned long omxzor_get_sysfs_uint(const char *path) {
  const int fd = zorAndroidSysfsOpen(path, O_RDONLY, 0);
  if (fd < 0) {
    ZOR_OMX_LOG("unable to open file \n");
    return 0;
  }
  char text[25];
  readOnce(fd, text, 24);
  ::close(fd);
  // Base 0 follows the prefix: "0x1F" reads as 31 and "010" as 8, whereas omxzor_get_sysfs_int
  // reads decimal only.
  return std::strtoul(text, nullptr, 0);
}

int omxzor_set_sysfs_int(const char *path, int value) {
  const int fd = zorAndroidSysfsOpen(path, O_WRONLY | O_CREAT | O_TRUNC, kNodeMode);
  if (fd < 0) {
    ZOR_OMX_LOG("unable to open file %s\n", path);
    return -1;
  }
  char text[16];
  // The longest int, -2147483648, has 11 characters, so the text is never cut and n is its true
  // length.
  const int n = std::snprintf(text, sizeof text, "%d", value);
  const ssize_t written = ::write(fd, text, static_cast<std::size_t>(n));
  ::close(fd);
  // A short write counts as a failure just like an error.
  return written == n ? 0 : -1;
}

int zork3_HPS_set_info(int value) {
  const int fd = zorAndroidSysfsOpen(ZOR_NODE_AUDIO_DEBUG, O_RDWR | O_CREAT | O_TRUNC, kNodeMode);
  if (fd < 0) {
    ZOR_OMX_LOG_AT("[%s %d]open %s failed!\n", ZOR_NODE_AUDIO_DEBUG);
    return 0;
  }
  char text[32];
  const int n = std::snprintf(text, sizeof text, "zork3_hps_hint%d", value);
  ssize_t written = ::write(fd, text, static_cast<std::size_t>(n));
  (void)written;
  ::close(fd);
  // Says that the node was opened; the result of the write is not reflected.
  return 1;
}

void zork3_clear_exchange_info() {
  const int fd = zorAndroidSysfsOpen(ZOR_NODE_AUDIO_DEBUG, O_RDWR | O_CREAT | O_TRUNC, kNodeMode);
  if (fd < 0) {
    ZOR_OMX_LOG_AT("[%s %d]open %s failed!\n", ZOR_NODE_AUDIO_DEBUG);
    return;
  }
  static const char kClear[] = "zork3_clear_info";
  // Sends the text without its terminating zero.
  ssize_t written = ::write(fd, kClear, sizeof kClear - 1);
  (void)written;
  ::close(fd);
}

void HDMI_Aud_ch_Set(int channels) {
  const int fd = zorAndroidSysfsOpen(ZOR_NODE_HDMI_AUD_CH, O_RDWR, 0);
  if (fd < 0) {
    ZOR_OMX_LOG_AT("[%s %d]open hdmi node failed...\n");
    return;
  }
  char text[33];
  const ssize_t n = ::read(fd, text, 32);
  // Stays 0 when the read falls short, which matches no layout, so any count from 1 to 8 then
  // leads to a write.
  int current = 0;
  if (n < 17) {
    ZOR_OMX_LOG_AT("[%s %d]read HDMI node Cur_Ch failed\n");
  } else {
    current = text[15] == '8' ? 8 : text[15] == '6' ? 6 : 2;
  }
  // Counts are grouped into 2, 6 or 8 channels: 5 with a current 2 sends "6ch", while 5 with a
  // current 6 sends nothing. The pointer also stays null for counts outside 1 to 8, so both cases
  // reach the same log line.
  const char *command = nullptr;
  if ((channels == 1 || channels == 2) && current != 2)
    command = "2ch";
  else if (channels >= 3 && channels <= 6 && current != 6)
    command = "6ch";
  else if ((channels == 7 || channels == 8) && current != 8)
    command = "8ch";
  if (command) {
    ssize_t written = ::write(fd, command, 3);
    (void)written;
  } else {
    ZOR_OMX_LOG_AT("[%s %d]Unvalid Ch/%d\n", channels);
  }
  ZOR_OMX_LOG_AT("[%s %d]cur_ch/%d -->Ch/%d\n", current, channels);
  ::close(fd);
}
