/*
 * Gives the player one small open, read, write and close interface to the driver's debug node,
 * whether it is a real file, a memory block or switched off. A single process-wide setting says
 * which; SetRoot and UseMemory each replace it completely. Open copies the kind and the descriptor
 * or pointer into the caller's handle, and the later calls go by the handle alone, so a changed
 * setting does not redirect handles already open. No locking guards the setting.
 */
#include "player/zor_driver_node.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// `path` matters only for a file and `memory` only for a memory node; the setters clear whichever
// does not apply. The memory node is borrowed, so it must outlive the setting and the handles
// opened on it.
struct NodeSetting {
  zorDriverNodeKind kind;
  char path[ZOR_DRIVER_NODE_PATH_BYTES];
  zorDriverMemoryNode *memory;
};

#ifdef __ANDROID__
NodeSetting g_node = {ZOR_DRIVER_NODE_FILE, ZOR_DRIVER_NODE_PATH, nullptr};
#else
NodeSetting g_node = {ZOR_DRIVER_NODE_OFF, "", nullptr};
#endif

}  // namespace

extern "C" {

zorInt32 zorDriverNodeSetRoot(const char *root) {
  // Switched off first, so a null or overlong root leaves no earlier node in force.
  g_node.kind = ZOR_DRIVER_NODE_OFF;
  g_node.path[0] = '\0';
  g_node.memory = nullptr;
  if (!root) return 1;
  const std::size_t rootBytes = std::strlen(root);
  const std::size_t nodeBytes = sizeof ZOR_DRIVER_NODE_PATH - 1;
  // The node path has 24 characters, so with the terminator a root of up to 231 fits the 256
  // bytes.
  if (rootBytes + nodeBytes + 1 > sizeof g_node.path) return 0;
  std::memcpy(g_node.path, root, rootBytes);
  std::memcpy(g_node.path + rootBytes, ZOR_DRIVER_NODE_PATH, nodeBytes + 1);
  g_node.kind = ZOR_DRIVER_NODE_FILE;
  return 1;
}

void zorDriverNodeUseMemory(zorDriverMemoryNode *node) {
  g_node.kind = node ? ZOR_DRIVER_NODE_MEMORY : ZOR_DRIVER_NODE_OFF;
  g_node.path[0] = '\0';
  g_node.memory = node;
}

zorDriverNodeKind zorDriverNodeGetKind(void) { return g_node.kind; }

const char *zorDriverNodeGetPath(void) {
  if (g_node.kind == ZOR_DRIVER_NODE_MEMORY) return ZOR_DRIVER_NODE_PATH;
  return g_node.kind == ZOR_DRIVER_NODE_FILE ? g_node.path : "";
}

zorInt32 zorDriverNodeOpen(zorDriverNodeHandle *handle, zorUInt32 forWriting) {
  if (!handle) return 0;
  // The handle is put in the closed state before anything can fail, so closing it after a failed
  // open does nothing.
  handle->kind = ZOR_DRIVER_NODE_OFF;
  handle->fd = -1;
  handle->node = nullptr;
  switch (g_node.kind) {
    case ZOR_DRIVER_NODE_FILE: {
      // The node is the driver's: never created, never emptied.
      const int fd = ::open(g_node.path, (forWriting ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
      if (fd < 0) return 0;
      handle->kind = ZOR_DRIVER_NODE_FILE;
      handle->fd = fd;
      return 1;
    }
    case ZOR_DRIVER_NODE_MEMORY:
      // Counted before the failure test, so refused opens show up too.
      ++g_node.memory->opens;
      if (g_node.memory->failOpen) return 0;
      handle->kind = ZOR_DRIVER_NODE_MEMORY;
      handle->node = g_node.memory;
      return 1;
    default:
      return 0;
  }
}

// A memory node serves its text from the beginning on each call, while a file continues at its
// current offset. No terminator is added.
zorUInt32 zorDriverNodeRead(zorDriverNodeHandle *handle, zorUInt8 *buffer, zorUInt32 capacity) {
  if (!handle || !buffer) return 0;
  if (handle->kind == ZOR_DRIVER_NODE_MEMORY) {
    zorUInt32 n = handle->node->textBytes;
    // textBytes is limited to the array first, then to the caller's room: 600 with a capacity of
    // 100 gives 512, then 100.
    if (n > sizeof handle->node->text) n = sizeof handle->node->text;
    if (n > capacity) n = capacity;
    std::memcpy(buffer, handle->node->text, n);
    return n;
  }
  if (handle->kind != ZOR_DRIVER_NODE_FILE) return 0;
  zorUInt32 total = 0;
  // Short reads are continued until the buffer is full or the file ends; an error also stops the
  // loop, and the bytes read so far still count.
  while (total < capacity) {
    const ssize_t n = ::read(handle->fd, buffer + total, capacity - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<zorUInt32>(n);
  }
  return total;
}

zorInt32 zorDriverNodeWrite(zorDriverNodeHandle *handle, const zorUInt8 *data, zorUInt32 bytes) {
  if (!handle || (!data && bytes)) return 0;
  if (handle->kind == ZOR_DRIVER_NODE_MEMORY) {
    zorDriverMemoryNode &node = *handle->node;
    // Later writes are counted but not stored, so writeCount can exceed the number of recorded
    // entries.
    if (node.writeCount < ZOR_DRIVER_MEMORY_NODE_WRITES) {
      const zorUInt32 kept = bytes < ZOR_DRIVER_MEMORY_NODE_BYTES ? bytes : ZOR_DRIVER_MEMORY_NODE_BYTES;
      if (kept) std::memcpy(node.writes[node.writeCount], data, kept);
      node.writeBytes[node.writeCount] = kept;
    }
    ++node.writeCount;
    return 1;
  }
  if (handle->kind != ZOR_DRIVER_NODE_FILE) return 0;
  zorUInt32 done = 0;
  while (done < bytes) {
    // A write may take only part of the data, so the rest is sent again from `done`; a failure
    // returns 0 even if some bytes already went out.
    const ssize_t n = ::write(handle->fd, data + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    done += static_cast<zorUInt32>(n);
  }
  return 1;
}

void zorDriverNodeClose(zorDriverNodeHandle *handle) {
  if (!handle) return;
  if (handle->kind == ZOR_DRIVER_NODE_FILE && handle->fd >= 0) ::close(handle->fd);
  // Back to the closed state, so a second close does not touch a descriptor number that may have
  // been reused.
  handle->kind = ZOR_DRIVER_NODE_OFF;
  handle->fd = -1;
  handle->node = nullptr;
}

}  // extern "C"
