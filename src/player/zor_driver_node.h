/* Stand-in for the platform audio driver's debug node, through which the
 * player tells the platform what presentations a stream offers and reads back
 * which presentation and asset it wants.
 *
 * The node is one of three kinds, chosen process-wide:
 * - off (the default off the device): opening fails quietly, so readers see
 *   an empty node and nothing is logged;
 * - a file: <root>/sys/class/vnaudio/debug under a configurable root (the
 *   device uses the empty root, that is the real path);
 * - in memory, for tests: serves a fixed text and records what is written.
 * Choosing the kind is not thread-safe; do it before decoding starts. */
#ifndef ZOR_DRIVER_NODE_H
#define ZOR_DRIVER_NODE_H

#include "zor_types.h"

#define ZOR_DRIVER_NODE_PATH "/sys/class/vnaudio/debug"
/* Room for the whole path, root included, with its terminator. */
#define ZOR_DRIVER_NODE_PATH_BYTES 256
#define ZOR_DRIVER_MEMORY_NODE_BYTES 512
#define ZOR_DRIVER_MEMORY_NODE_WRITES 8

ZOR_EXTERN_C_BEGIN

/* An in-memory node: `text` (textBytes of it, NULs allowed) is what a read
 * returns; each write is recorded, the first ZOR_DRIVER_MEMORY_NODE_WRITES
 * in full (cut at ZOR_DRIVER_MEMORY_NODE_BYTES), and counted. With
 * failOpen set, every open fails as a missing node would. */
typedef struct zorDriverMemoryNode {
  zorUInt8 text[ZOR_DRIVER_MEMORY_NODE_BYTES];
  zorUInt32 textBytes;
  zorUInt32 failOpen;
  zorUInt32 opens;
  zorUInt32 writeCount;
  zorUInt8 writes[ZOR_DRIVER_MEMORY_NODE_WRITES][ZOR_DRIVER_MEMORY_NODE_BYTES];
  zorUInt32 writeBytes[ZOR_DRIVER_MEMORY_NODE_WRITES];
} zorDriverMemoryNode;

typedef enum zorDriverNodeKind {
  ZOR_DRIVER_NODE_OFF = 0,
  ZOR_DRIVER_NODE_FILE = 1,
  ZOR_DRIVER_NODE_MEMORY = 2
} zorDriverNodeKind;

/* An open node; fd for a file, node for memory. */
typedef struct zorDriverNodeHandle {
  zorDriverNodeKind kind;
  int fd;
  zorDriverMemoryNode *node;
} zorDriverNodeHandle;

/* The node becomes a file under `root` (null: off). 1, or 0 with the node
 * left off when root + the node path does not fit the path buffer. */
zorInt32 zorDriverNodeSetRoot(const char *root);
/* The node becomes the given in-memory node (null: off). */
void zorDriverNodeUseMemory(zorDriverMemoryNode *node);
zorDriverNodeKind zorDriverNodeGetKind(void);
/* The path of a file node; the node's own path for a memory node; "" when off. */
const char *zorDriverNodeGetPath(void);

/* Opens for reading (read-only) or writing (write-only; never creates or
 * truncates). 1, or 0 when the node is off or cannot be opened. */
zorInt32 zorDriverNodeOpen(zorDriverNodeHandle *handle, zorUInt32 forWriting);
/* Reads at most `capacity` bytes from the start; the count read, 0 on failure. */
zorUInt32 zorDriverNodeRead(zorDriverNodeHandle *handle, zorUInt8 *buffer, zorUInt32 capacity);
/* One write of `bytes` bytes; 1 when all were written. */
zorInt32 zorDriverNodeWrite(zorDriverNodeHandle *handle, const zorUInt8 *data, zorUInt32 bytes);
void zorDriverNodeClose(zorDriverNodeHandle *handle);

ZOR_EXTERN_C_END

#endif
