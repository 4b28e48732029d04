/* Stand-in for the platform's audio routing query: the output devices of a
 * stream type come from a process-wide mask that tests and hosts set. */
#ifndef ZOR_ANDROID_AUDIO_SYSTEM_H
#define ZOR_ANDROID_AUDIO_SYSTEM_H

#include <cstdint>

namespace android {

typedef uint32_t audio_devices_t;

/* Stream type of music playback. */
constexpr int AUDIO_STREAM_MUSIC = 3;

class AudioSystem {
 public:
  /* The device mask routed to the stream (every stream type shares the
   * stand-in's one mask; 0 until set). */
  static audio_devices_t getDevicesForStream(int stream);
  /* Host side of the stand-in: the mask later queries return. */
  static void setDevicesForStream(audio_devices_t devices);
};

}  // namespace android

#endif
