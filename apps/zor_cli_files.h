// File-name helpers shared by the command-line programs.
#pragma once

#include <string>

#include <sys/stat.h>

namespace zorcli {

inline bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Both names are one existing file (same device and inode), whatever the
// spelling.
inline bool sameFile(const std::string &a, const std::string &b) {
  struct stat x, y;
  return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// The name without its extension, taken from the file part only
// ("out.d/test" stays as it is).
inline std::string withoutExtension(std::string path) {
  const size_t dot = path.rfind('.'), slash = path.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path;
}

}  // namespace zorcli
