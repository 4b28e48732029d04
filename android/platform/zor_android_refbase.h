/* Stand-in for the platform's reference-counted base: a strong count whose
 * last release deletes the object, and the four notification slots. */
#ifndef ZOR_ANDROID_REFBASE_H
#define ZOR_ANDROID_REFBASE_H

#include <atomic>
#include <cstdint>

namespace android {

typedef int32_t status_t;
constexpr status_t OK = 0;
constexpr status_t NO_INIT = -19;

class RefBase {
 public:
  void incStrong(const void *id) const;
  void decStrong(const void *id) const;
  int32_t getStrongCount() const { return strong_.load(); }

 protected:
  RefBase() = default;
  virtual ~RefBase() = default;
  virtual void onFirstRef() {}
  virtual void onLastStrongRef(const void * /*id*/) {}
  virtual bool onIncStrongAttempted(uint32_t /*flags*/, const void * /*id*/) { return false; }
  virtual void onLastWeakRef(const void * /*id*/) {}

 private:
  RefBase(const RefBase &) = delete;
  RefBase &operator=(const RefBase &) = delete;
  mutable std::atomic<int32_t> strong_{0};
};

}  // namespace android

#endif
