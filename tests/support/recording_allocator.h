// Test support: an allocator record for ZORDecMemoryCallbacks that records
// every request and release, fills what it hands out with a pattern (the
// library must zero what it uses), and can refuse the k-th request.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zor_memory.h"

namespace zortest {

struct RecordingAllocator {
  struct Block {
    void *p, *raw;
    zorUInt32 size, type;
  };
  std::vector<Block> live;
  std::vector<void *> allocated, freed;
  std::vector<zorUInt32> types, sizes;
  int failAt = 0;  // 1-based request to refuse, 0 for none
  int requests = 0;
  int nullFrees = 0;

  static void *alloc(zorUInt32 size, zorUInt32 type, void *user) {
    auto *self = static_cast<RecordingAllocator *>(user);
    ++self->requests;
    self->types.push_back(type);
    self->sizes.push_back(size);
    if (self->requests == self->failAt) return nullptr;
    // Blocks are 8-aligned but never 16-aligned: the library may not count
    // on more than the allocator promises.
    auto *raw = static_cast<uint8_t *>(std::malloc(size + 16));
    uint8_t *p = raw + (reinterpret_cast<uintptr_t>(raw) % 16 == 0 ? 8 : 0);
    std::memset(p, 0x5C, size);
    self->live.push_back({p, raw, size, type});
    self->allocated.push_back(p);
    return p;
  }
  static void release(void *p, void *user) {
    auto *self = static_cast<RecordingAllocator *>(user);
    if (p == nullptr) {
      ++self->nullFrees;
      ADD_FAILURE() << "free of null";
      return;
    }
    self->freed.push_back(p);
    auto it = std::find_if(self->live.begin(), self->live.end(), [p](const Block &b) { return b.p == p; });
    if (it == self->live.end()) {
      ADD_FAILURE() << "free of a block not allocated";
      return;
    }
    std::free(it->raw);
    self->live.erase(it);
  }
  ZORDecMemoryCallbacks callbacks() { return {&alloc, &release, this}; }
  ~RecordingAllocator() {
    for (auto &b : live) std::free(b.raw);
  }
};

}  // namespace zortest
