/*
 * Holds one process-wide device mask, atomic so that one thread may set it while others query it.
 */
#include "zor_android_audio_system.h"

#include <atomic>

namespace android {

namespace {
std::atomic<audio_devices_t> g_devices{0};
}

audio_devices_t AudioSystem::getDevicesForStream(int /*stream*/) { return g_devices.load(); }

void AudioSystem::setDevicesForStream(audio_devices_t devices) { g_devices.store(devices); }

}  // namespace android
