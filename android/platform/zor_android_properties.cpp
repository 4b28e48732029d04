/*
 * Keeps all properties in one map behind one lock; setting cuts a value to 91 characters, and
 * reading relies on that cut when it copies the whole text and its terminator into the caller's
 * buffer.
 */
#include "zor_android_properties.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
// Built on first use, so a call made during another file's static initialisation still finds a
// live map. Callers hold g_lock.
std::map<std::string, std::string> &properties() {
  static std::map<std::string, std::string> map;
  return map;
}

}  // namespace

extern "C" int __system_property_get(const char *name, char *value) {
  if (!value) return 0;
  value[0] = '\0';
  if (!name) return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  const auto it = properties().find(name);
  if (it == properties().end()) return 0;
  const std::size_t n = it->second.size();  // already cut when set
  std::memcpy(value, it->second.c_str(), n + 1);
  return static_cast<int>(n);
}

extern "C" void zorAndroidPropertySet(const char *name, const char *value) {
  if (!name) return;
  std::lock_guard<std::mutex> guard(g_lock);
  if (!value) {
    properties().erase(name);
    return;
  }
  properties()[name] = std::string(value, strnlen(value, ZOR_PROP_VALUE_MAX - 1));
}

extern "C" void zorAndroidPropertiesClear(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  properties().clear();
}
