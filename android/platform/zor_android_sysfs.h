/* Stand-in for the vendor driver nodes under /sys/class: a node path is
 * opened under the root of the driver-node stand-in (player/zor_driver_node.h),
 * so tests put the nodes in a directory of their own. With the driver node
 * off or in memory, no /sys/class node exists. */
#ifndef ZOR_ANDROID_SYSFS_H
#define ZOR_ANDROID_SYSFS_H

/* open(2) of `path` (an absolute node path such as
 * "/sys/class/audiodsp/digital_raw") under the node root, with `flags` and
 * `mode`; -1 when the node cannot be opened or no root is set. */
int zorAndroidSysfsOpen(const char *path, int flags, int mode);

#endif
