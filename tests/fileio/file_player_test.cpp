/*
 * Plays encoded test tones through the file player's C interface and checks the PCM, the return
 * codes and the stream information that come back. The tones are encoded once and shared; tests
 * wrap those frames as raw, WAV, HD container or layered files in a temporary directory. Played
 * writes such a file, creates a player on it and sets neutral levels before the first decode, and
 * playToEnd then calls DecodeSubFrame until the end flag. PCM is compared by length, by exact
 * equality or by its ratio of signal to error. Further tests cover caller-supplied memory, failing
 * allocations and a secondary file that starts late.
 */
#include "zor_file_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/zor_file_player_instance.h"
#include "support/ca_pipeline.h"
#include "support/hd_container_builder.h"
#include "support/layer_builder.h"
#include "support/output_capture.h"
#include "support/transenc_streams.h"
#include "support/wav_fixture.h"

namespace {

using namespace zortest;

constexpr int kFrames = 16;
// 16 frames of 512 samples make 8192 samples per channel; less the delay of 480, 7712 are left for
// the container tests.
constexpr size_t kSamples = 512 * kFrames;
constexpr uint16_t kDelay = 480;  // the trans-encoder's codec delay

struct Coded {
  std::vector<std::vector<int32_t>> input;  // per channel
  std::vector<Bytes> frames;
};

// Encodes on the first call only; the static local then serves the same frames to later callers.
// Each channel has its own frequency, so swapped channels would fail the comparison with the
// input.
const Coded &stereoTones() {
  static Coded c = [] {
    Coded r;
    const double freqs[2] = {997, 1503};
    for (int ch = 0; ch < 2; ++ch) {
      std::vector<int32_t> s(kSamples);
      for (size_t n = 0; n < kSamples; ++n)
        s[n] = static_cast<int32_t>(std::lround(2e6 * std::sin(2 * M_PI * freqs[ch] * n / 48000 + ch)));
      r.input.push_back(s);
    }
    r.frames = encodeCoreFrames(2, 0, 48000, r.input, kFrames);
    return r;
  }();
  return c;
}

// Declares numSamples and delay as given, without checking them against the frames, so a test can
// ask for a length that ends inside a frame. There must be at least one frame, and the size of the
// first is declared for all of them.
Bytes hdAround(const std::vector<Bytes> &frames, uint64_t numSamples, uint16_t delay,
               std::vector<HdChunk> extra = {}) {
  HdHeaderRecord h;
  h.streamBits = kHdCorePresent;
  HdCoreRecord core;
  core.framePayloadBytes = static_cast<uint32_t>(frames[0].size());
  core.bitRateKbps = 1524;
  HdPresentationRecord p;
  p.numFrames = static_cast<uint32_t>(frames.size());
  p.numSamples = numSamples;
  p.codecDelay = delay;
  p.channelMask = 0x0002;  // L R
  std::vector<HdChunk> chunks = {hdHeaderChunk(h), hdCoreChunk(core), hdPresentationChunk(p)};
  // Extra chunks, such as a timecode, go ahead of the stream chunk, which stays last.
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  chunks.push_back(hdStreamChunk(joinFrames(frames)));
  return buildHdContainer(chunks);
}

// Stores the stream as byte-swapped 16-bit words, so the player has to swap them back. The test i
// + 1 < size leaves an odd last byte in place and ends the loop at once for an empty stream.
Bytes wavCarrier(const Bytes &stream) {
  WavFixture f;
  f.data = stream;
  for (size_t i = 0; i + 1 < f.data.size(); i += 2) std::swap(f.data[i], f.data[i + 1]);
  return buildWav(f);
}

// Switches off fade-in, dialogue normalisation and dynamic range control, since each could change
// sample values and spoil the comparisons. Call it after creation and before the first decode.
void neutralLevels(ZORDecFramePlayerInstance *h) {
  ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(h);
  ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(h);
  ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 0);
}

// Plays the primary file to its end and gathers the main PCM.
SlotPcm playToEnd(ZORDecFilePlayerInstance *p, int *calls = nullptr) {
  SlotPcm pcm;
  // The bound keeps a player that never raises the end flag from hanging the test run.
  for (int i = 0; i < 10000; ++i) {
    zorPCMDescriptor *out = nullptr, *a = nullptr, *b = nullptr, *dig = nullptr;
    zorUInt32 end = 0;
    const zorInt32 rc = ZORDecFilePlayer_SAPI_DecodeSubFrame(p, &out, &a, &b, &dig, &end);
    // A layered primary reports the end of its base layer (19) with the end.
    EXPECT_TRUE(rc == 0 || (end && rc == 19)) << rc;
    // A call may succeed without giving PCM, so a null descriptor is skipped and the loop goes on.
    if (out) appendSlotPcm(pcm, *out);
    // Counts every call, including the last one that only reports the end.
    if (calls) ++*calls;
    // The end must come without PCM, so the samples appended by earlier calls are the whole
    // output.
    if (end) {
      EXPECT_EQ(out, nullptr);
      break;
    }
  }
  return pcm;
}

// Ties one file to one player. The result of Create is kept for the test to check, as the player
// can exist even when opening the file failed.
struct Played {
  explicit Played(const Bytes &file, const char *name = "in.bin") {
    path = dir.file(name);
    writeWholeFile(path, file);
    OutputCapture quiet;
    result = ZORDecFilePlayer_SAPI_Create(&player, path.c_str(), nullptr);
    // Tests the pointer and not the result, because Create can return an error and still hand over
    // an object.
    if (player) neutralLevels(ZORDecFilePlayer_SAPI_GetFramePlayer(player));
  }
  // The body runs before the members are destroyed, so the player goes while its temporary
  // directory still exists.
  ~Played() {
    if (player) ZORDecFilePlayer_SAPI_Destroy(player);
  }
  // Decodes from the player's present position, so a second call after SetPrimaryFile gathers just
  // the new file.
  SlotPcm play() {
    OutputCapture quiet;
    return playToEnd(player);
  }
  TempDir dir;
  std::string path;
  ZORDecFilePlayerInstance *player = nullptr;
  int result = 0;
};

// Fits out to a scaled copy of in and returns the energy of that copy over the energy of what
// remains, in dB. A residue of 1% in amplitude gives 40 dB, and an exact copy gives infinity. The
// range from to from + count must lie inside both vectors, and in must not be all zero there.
double sinadDb(const std::vector<int32_t> &in, const std::vector<int32_t> &out, size_t from, size_t count) {
  double xy = 0, xx = 0;
  for (size_t n = from; n < from + count; ++n) {
    xy += static_cast<double>(in[n]) * out[n];
    xx += static_cast<double>(in[n]) * in[n];
  }
  // The least-squares gain: a plain level difference between input and output does not count as
  // error.
  const double g = xy / xx;
  double err = 0;
  for (size_t n = from; n < from + count; ++n) {
    const double e = out[n] - g * in[n];
    err += e * e;
  }
  return 10 * std::log10(g * g * xx / err);
}

// An HD container around trans-encoder frames, delay 480 and length N,
// decodes to exactly N samples that line up with the encoder's input.
TEST(FilePlayer, HdContainerDecodesToExactlyTheEncodedSamples) {
  const Coded &c = stereoTones();
  ASSERT_EQ(c.frames.size(), static_cast<size_t>(kFrames));
  const Bytes stream = joinFrames(c.frames);
  // The lengths are 7712, all that follows the delay; 5000, which ends at 5480 with the delay,
  // inside the 11th frame; and 7412, which ends at 7892, inside the last frame.
  for (uint64_t n : {uint64_t{kSamples - kDelay}, uint64_t{5000}, uint64_t{kSamples - kDelay - 300}}) {
    SCOPED_TRACE(n);
    Played hd(hdAround(c.frames, n, kDelay));
    ASSERT_EQ(hd.result, 0);
    const SlotPcm got = hd.play();
    // Bits 1 and 2 stand for slots L and R, the same numbering that makes input[slot - 1] the
    // matching channel below.
    EXPECT_EQ(got.speakerMask, 0x6u);
    for (int slot : {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}) {
      const auto &out = got.slots[slot];
      ASSERT_EQ(out.size(), n);
      // Skips the first 2048 and the last 512 samples, so the edges do not weigh on the figure;
      // for n = 5000 it measures samples 2048 to 4487. Both vectors are read at the same index, so
      // the player must have removed the delay itself.
      const double sinad = sinadDb(c.input[slot - 1], out, 2048, static_cast<size_t>(n) - 2048 - 512);
      // The limit also checks alignment: a slip of one sample turns the 997 Hz tone by 0.13
      // radians, which alone brings the figure below 18 dB.
      EXPECT_GT(sinad, 77.0) << "slot " << slot;  // measured: 81.1 to 85.6 dB
    }
  }
}

// The same frames raw, in a WAV carrier and in the container with every
// frame output: the same PCM; the container's trimmed output is that PCM
// from the delay on.
TEST(FilePlayer, CarriersGiveTheSamePcm) {
  const Coded &c = stereoTones();
  const Bytes stream = joinFrames(c.frames);
  Played raw(stream);
  Played wav(wavCarrier(stream));
  Played all(hdAround(c.frames, 6000, kDelay));
  Played hd(hdAround(c.frames, 6000, kDelay));
  ASSERT_EQ(raw.result, 0);
  ASSERT_EQ(wav.result, 0);
  // Success is 1 here, not 0 as with Create. The switch is set before the first decode so that the
  // delay samples are kept too.
  EXPECT_EQ(ZORDecFilePlayer_SAPI_SetOutputAllFrames(all.player, 1), 1);
  const SlotPcm r = raw.play(), w = wav.play(), a = all.play(), h = hd.play();
  for (int slot : {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}) {
    ASSERT_EQ(r.slots[slot].size(), kSamples);
    EXPECT_TRUE(w.slots[slot] == r.slots[slot]);
    EXPECT_TRUE(a.slots[slot] == r.slots[slot]);
    // Samples 480 to 6479 of the raw output, which is what delay 480 and length 6000 should leave.
    const std::vector<int32_t> cut(r.slots[slot].begin() + kDelay, r.slots[slot].begin() + kDelay + 6000);
    EXPECT_TRUE(h.slots[slot] == cut);
  }
}

// A second file through SetPrimaryFile starts afresh: its delay is trimmed
// again and its length counted from its own start.
TEST(FilePlayer, SetPrimaryFileStartsTheCountsAfresh) {
  const Coded &c = stereoTones();
  Played hd(hdAround(c.frames, 4000, kDelay));
  const SlotPcm first = hd.play();
  ASSERT_EQ(first.slots[ZOR_PCM_SLOT_L].size(), 4000u);
  const std::string second = hd.dir.file("second.bin");
  writeWholeFile(second, hdAround(c.frames, 7000, kDelay));
  {
    OutputCapture quiet;
    ASSERT_EQ(ZORDecFilePlayer_SAPI_SetPrimaryFile(hd.player, second.c_str()), 0);
  }
  const SlotPcm again = hd.play();
  // A sample count carried over from the first file would stop this one after 3000 samples.
  ASSERT_EQ(again.slots[ZOR_PCM_SLOT_L].size(), 7000u);
  // Both files hold the same frames, so the first 4000 samples must agree; if the delay were not
  // trimmed again, the second output would be shifted by 480.
  EXPECT_TRUE(std::equal(first.slots[ZOR_PCM_SLOT_L].begin(), first.slots[ZOR_PCM_SLOT_L].end(),
                         again.slots[ZOR_PCM_SLOT_L].begin()));
}

TEST(FilePlayer, AfterTheEndOnlyTheEndFlag) {
  const Coded &c = stereoTones();
  Played raw(joinFrames(std::vector<Bytes>(c.frames.begin(), c.frames.begin() + 2)));
  raw.play();
  OutputCapture quiet;
  for (int i = 0; i < 3; ++i) {
    zorPCMDescriptor dummy{};
    // The pointers start out non-null, so the null checks below prove that the call clears each of
    // them.
    zorPCMDescriptor *out = &dummy, *a = &dummy, *b = &dummy, *dig = &dummy;
    zorUInt32 end = 0;
    EXPECT_EQ(ZORDecFilePlayer_SAPI_DecodeSubFrame(raw.player, &out, &a, &b, &dig, &end), 0);
    EXPECT_EQ(end, 1u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(dig, nullptr);
  }
  // Output pointers are optional: with all of them null the call still returns 0 after the end.
  EXPECT_EQ(ZORDecFilePlayer_SAPI_DecodeSubFrame(raw.player, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// Pins which error family each function uses for a bad argument, as some return file player codes
// and others frame player or file reader codes.
TEST(FilePlayer, ArgumentsAndUnsupported) {
  OutputCapture quiet;
  EXPECT_EQ(ZORDecFilePlayer_SAPI_Create(nullptr, nullptr, nullptr), ZOR_FILE_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_Initialize_Dynamic(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZOR_FILE_PLAYER_ERR_ARGUMENT);
  ZORDecFilePlayerInstance *h = nullptr;
  // With neither a memory block nor callbacks there is nowhere to build the player, so the call is
  // refused.
  EXPECT_EQ(ZORDecFilePlayer_SAPI_Initialize_Dynamic(&h, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_Destroy(nullptr), ZOR_FILE_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_Deinitialize(nullptr), ZOR_FILE_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_DecodeSubFrame(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_SetPrimaryFile(nullptr, "x"), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_SetOutputAllFrames(nullptr, 1), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_GetFramePlayer(nullptr), nullptr);
  // Creating a player without files succeeds; asking for file information then reports that
  // nothing is open.
  ASSERT_EQ(ZORDecFilePlayer_SAPI_Create(&h, nullptr, nullptr), ZOR_FILE_READER_OK);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_DecodeFrame(h, nullptr), ZOR_FILE_PLAYER_ERR_UNSUPPORTED);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_SetSecondaryFile(h, nullptr), ZOR_FILE_READER_ERR_ARGUMENT);
  EXPECT_EQ(h->secondaryPresent, 0u);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_GetFramePlayer(h), OmxZORDecFilePlayer_SAPI_getFramePlayer(h));
  EXPECT_NE(ZORDecFilePlayer_SAPI_GetPrimaryFileReader(h), ZORDecFilePlayer_SAPI_GetSecondaryFileReader(h));
  ZORDecFileInfo *info = nullptr;
  EXPECT_EQ(ZORDecFilePlayer_SAPI_GetFileInfo(h, &info), ZOR_FILE_READER_ERR_NOT_OPEN);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_Destroy(h), 0);
  // A primary that cannot be opened: the object exists, the code says why.
  ASSERT_EQ(ZORDecFilePlayer_SAPI_Create(&h, "/nonexistent/p", nullptr), ZOR_FILE_READER_ERR_OPEN);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_Destroy(h), 0);
  // A name too long for the readers: refused, and the object still comes
  // apart cleanly.
  const std::string longName(300, 'n');
  // The first pass gives the long name as the primary, the second as the secondary with no
  // primary.
  for (const char *secondary : {static_cast<const char *>(nullptr), longName.c_str()}) {
    h = nullptr;
    EXPECT_EQ(ZORDecFilePlayer_SAPI_Create(&h, secondary ? nullptr : longName.c_str(), secondary),
              ZOR_FILE_READER_ERR_ARGUMENT);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ZORDecFilePlayer_SAPI_DecodeSubFrame(h, nullptr, nullptr, nullptr, nullptr, nullptr),
              ZOR_FILE_READER_ERR_NOT_OPEN);
    EXPECT_EQ(ZORDecFilePlayer_SAPI_Destroy(h), 0);
  }
}

// In a caller block at any address, within GetSizeOf bytes.
TEST(FilePlayer, CallerBlockAtAnOddAddress) {
  const Coded &c = stereoTones();
  TempDir dir;
  const std::string path = dir.file("s.bin");
  writeWholeFile(path, joinFrames(std::vector<Bytes>(c.frames.begin(), c.frames.begin() + 3)));
  const zorUInt32 size = ZORDecFilePlayer_SAPI_GetSizeOf();
  // One byte more than the player asks for, so that a block starting at offset 1 still has the
  // full size.
  std::vector<uint8_t> memory(size + 1);
  OutputCapture quiet;
  ZORDecFilePlayerInstance *h = nullptr;
  ASSERT_EQ(ZORDecFilePlayer_SAPI_Initialize_Dynamic(&h, path.c_str(), nullptr, memory.data() + 1, nullptr, nullptr),
            0);
  ASSERT_NE(h, nullptr);
  // The handle may lie beyond the start of the block, so this does not ask for equality.
  EXPECT_GE(reinterpret_cast<uint8_t *>(h), memory.data() + 1);
  int calls = 0;
  const SlotPcm pcm = playToEnd(h, &calls);
  // A raw stream declares no delay or length, so three frames give the full 1536 samples.
  EXPECT_EQ(pcm.slots[ZOR_PCM_SLOT_L].size(), 3u * 512);
  // Deinitialize and not Destroy, because the vector owns the memory.
  EXPECT_EQ(ZORDecFilePlayer_SAPI_Deinitialize(h), 0);
}

// Records each block handed out until it is released, so an empty live list means nothing leaked.
// The callbacks are static and reach the object through the user pointer, so it must outlive the
// player.
struct CountingAllocator {
  std::vector<std::pair<void *, zorUInt32>> live;
  std::vector<zorUInt32> types;
  int failAt = -1;  // the n-th request fails
  int requests = 0;
  static void *alloc(zorUInt32 size, zorUInt32 type, void *user) {
    auto *a = static_cast<CountingAllocator *>(user);
    // Counts from 0 and includes the failing request: failAt 0 refuses the first one, and -1 never
    // matches.
    if (a->requests++ == a->failAt) return nullptr;
    void *p = std::calloc(1, size);
    a->live.push_back({p, type});
    a->types.push_back(type);
    return p;
  }
  static void release(void *block, void *user) {
    auto *a = static_cast<CountingAllocator *>(user);
    for (size_t i = 0; i < a->live.size(); ++i)
      if (a->live[i].first == block) {
        a->live.erase(a->live.begin() + static_cast<long>(i));
        break;
      }
    std::free(block);
  }
};

TEST(FilePlayer, ThroughMemoryCallbacks) {
  OutputCapture quiet;
  CountingAllocator a;
  const ZORDecMemoryCallbacks cb{CountingAllocator::alloc, CountingAllocator::release, &a};
  ZORDecFilePlayerInstance *h = nullptr;
  ASSERT_EQ(ZORDecFilePlayer_SAPI_Initialize_Dynamic(&h, nullptr, nullptr, nullptr, &cb, nullptr), 0);
  ASSERT_GE(a.types.size(), 4u);
  EXPECT_EQ(a.types[0], ZOR_MEMTYPE_FILE_PLAYER_HEADER);
  EXPECT_EQ(a.types[1], ZOR_MEMTYPE_PRIMARY_FILE_READER);
  EXPECT_EQ(a.types[2], ZOR_MEMTYPE_SECONDARY_FILE_READER);
  // Taken before the player is torn down; the loop below makes the same call, so it can fail each
  // of these requests once.
  const int total = a.requests;
  EXPECT_EQ(ZORDecFilePlayer_SAPI_Deinitialize_Dynamic(h, &cb), 0);
  EXPECT_TRUE(a.live.empty());
  // Each request failing in turn: -1000 and nothing left behind.
  for (int fail = 0; fail < total; ++fail) {
    CountingAllocator f;
    f.failAt = fail;
    const ZORDecMemoryCallbacks fcb{CountingAllocator::alloc, CountingAllocator::release, &f};
    // Cleared on every pass, as the handle from the successful run points to freed memory.
    h = nullptr;
    EXPECT_EQ(ZORDecFilePlayer_SAPI_Initialize_Dynamic(&h, nullptr, nullptr, nullptr, &fcb, nullptr),
              ZOR_FRAME_PLAYER_ERR_ALLOC)
        << fail;
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(f.live.empty()) << fail;
  }
}

// A secondary whose timecode starts later than the primary's position is
// not read until the primary gets there.
TEST(FilePlayer, LateSecondaryIsReadOnlyOnceThePrimaryReachesIt) {
  const Coded &c = stereoTones();
  HdTimecodeRecord ptc;
  ptc.startSamples = 48000 * 100;
  HdTimecodeRecord stc;
  stc.startSamples = 48000 * 100 + 8 * 512;  // 8 frames (less the delay) in
  TempDir dir;
  const std::string primary = dir.file("p.bin"), secondary = dir.file("s.bin");
  writeWholeFile(primary, hdAround(c.frames, kSamples - kDelay, kDelay, {hdTimecodeChunk(ptc)}));
  writeWholeFile(secondary, hdAround(c.frames, kSamples - kDelay, kDelay, {hdTimecodeChunk(stc)}));
  OutputCapture quiet;
  ZORDecFilePlayerInstance *h = nullptr;
  ASSERT_EQ(ZORDecFilePlayer_SAPI_Create(&h, primary.c_str(), secondary.c_str()), 0);
  ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(ZORDecFilePlayer_SAPI_GetFramePlayer(h));
  EXPECT_EQ(h->secondaryPresent, 1u);
  // The start is the timecode less the codec delay: 4800000 + 4096 - 480 = 4803616.
  EXPECT_EQ(h->secondary.startSample, 48000u * 100 + 8 * 512 - kDelay);
  int framesBefore = 0;
  // Stops as soon as a secondary frame is held, so the positions checked below are those of its
  // first read.
  while (h->secondaryFrame == nullptr && framesBefore < 40) {
    zorPCMDescriptor *out = nullptr;
    zorUInt32 end = 0;
    ZORDecFilePlayer_SAPI_DecodeSubFrame(h, &out, nullptr, nullptr, nullptr, &end);
    if (end) break;
    ++framesBefore;
  }
  EXPECT_NE(h->secondaryFrame, nullptr);
  EXPECT_GE(h->primary.currentSample, h->secondary.startSample);
  // The secondary must be picked up promptly: the primary may be at most 2048 samples, or four
  // frames, past its start.
  EXPECT_LE(h->primary.currentSample - 2048, h->secondary.startSample);
  // Shows that Create had not already read a secondary frame; the lower bound on currentSample
  // checks the waiting itself.
  EXPECT_GT(framesBefore, 0);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_Destroy(h), 0);
}

}  // namespace

namespace {

// The same frames in substreams, raw and as layered audio (a base layer and
// two enhancement layers whose commands rebuild each frame): the same PCM.
TEST(FilePlayer, LayeredCopyGivesTheSamePcm) {
  const Coded &c = stereoTones();
  std::vector<Bytes> wrapped;
  for (const Bytes &f : c.frames) wrapped.push_back(wrapCoreInSubstream(f, 12));
  Played raw(joinFrames(wrapped));
  ASSERT_EQ(raw.result, 0);
  const SlotPcm want = raw.play();
  ASSERT_EQ(want.slots[ZOR_PCM_SLOT_L].size(), kSamples);

  TempDir dir;
  // One file per layer: the base and two enhancements, matching split.enhancements. Each frame
  // adds its share to all three, which keeps them in step.
  std::vector<Bytes> layerFiles(3);
  for (const Bytes &f : wrapped) {
    LayerSplit split;
    split.base = plainSubstreamFrame(64, 0x5A);  // shares the sync word with the frame
    split.enhancements = 2;
    const auto layers = splitFrame(f, split);
    for (size_t n = 0; n < layers.size(); ++n) layerFiles[n].insert(layerFiles[n].end(), layers[n].begin(), layers[n].end());
  }
  OutputCapture quiet;
  ZORDecFilePlayerInstance *h = nullptr;
  ASSERT_EQ(ZORDecFilePlayer_SAPI_Create(&h, nullptr, nullptr), 0);
  // The same settings Played applied to the raw player; other levels could make the PCM differ.
  neutralLevels(ZORDecFilePlayer_SAPI_GetFramePlayer(h));
  EXPECT_EQ(ZORDecFilePlayer_SAPI_SetLayeredAudioFile(h, "x", 8), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_SetLayeredAudioFile(h, nullptr, 0), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_SetLayeredAudioFile(nullptr, "x", 0), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  for (size_t n = 0; n < layerFiles.size(); ++n) {
    const std::string path = dir.file("layer" + std::to_string(n));
    writeWholeFile(path, layerFiles[n]);
    ASSERT_EQ(ZORDecFilePlayer_SAPI_SetLayeredAudioFile(h, path.c_str(), static_cast<zorUInt32>(n)), 0);
  }
  const SlotPcm got = playToEnd(h);
  for (int slot : {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}) EXPECT_TRUE(got.slots[slot] == want.slots[slot]) << slot;
  EXPECT_EQ(ZORDecFilePlayer_SAPI_Destroy(h), 0);
}

}  // namespace

namespace {

// Adds a timecode and an extension record to the container, and lets the presentation rate be 0.
// The length is fixed at the frames less the delay: 16 * 512 - 480 = 7712. The frames must not be
// empty.
Bytes hdWithTimecode(const std::vector<Bytes> &frames, uint8_t tcRate, uint32_t presentationRate,
                     uint64_t start) {
  HdHeaderRecord h;
  h.streamBits = kHdCorePresent | kHdExtPresent;
  h.tcFrameRate = tcRate;
  HdCoreRecord core;
  core.framePayloadBytes = static_cast<uint32_t>(frames[0].size());
  core.bitRateKbps = 1524;
  HdExtRecord ext;
  ext.avgBitRateKbps = 100;
  ext.framePayloadBytes = 0;
  HdPresentationRecord p;
  p.maxSampleRate = presentationRate;
  p.numFrames = static_cast<uint32_t>(frames.size());
  p.numSamples = uint64_t{512} * frames.size() - kDelay;
  p.codecDelay = kDelay;
  HdTimecodeRecord tc;
  tc.frameRate = tcRate;
  tc.startSamples = start;
  return buildHdContainer({hdHeaderChunk(h), hdCoreChunk(core), hdExtChunk(ext), hdPresentationChunk(p),
                           hdTimecodeChunk(tc), hdStreamChunk(joinFrames(frames))});
}

TEST(FilePlayer, StreamInformationFromTheContainer) {
  const Coded &c = stereoTones();
  Played hd(hdWithTimecode(c.frames, 4, 48000, 48000ull * 3600));
  ASSERT_EQ(hd.result, 0);
  ZORDecFilePlayerDecInfo info;
  // Filled with a pattern, so a field the call leaves unwritten does not pass by chance.
  std::memset(&info, 0x5A, sizeof info);
  OutputCapture quiet;
  ASSERT_EQ(ZORDecFilePlayer_SAPI_GetDecInfoData(hd.player, &info), 1);  // before any decode
  EXPECT_DOUBLE_EQ(info.stream.frameDuration, 512.0 / 48000);
  // Duration counts whole frames, not the trimmed length: 8192 samples give 170.67 ms, cut to 170,
  // where 7712 would give 160.
  EXPECT_EQ(info.durationMs, static_cast<zorUInt32>(512.0 / 48000 * kFrames * 1000));
  EXPECT_FLOAT_EQ(info.frameRate, 29.97f);
  // 1 h at 29.97 drop-frame is frame 107892, labelled 01:00:00;00.
  EXPECT_STREQ(info.startTimecode, "01:00:00;00");
  // The end: 7712 samples (4.8 frames) on, plus the frame counted for the end.
  EXPECT_STREQ(info.endTimecode, "01:00:00;05");
  EXPECT_EQ(info.stream.coreBitRate, 1524u);
  // The core's 1524 plus the extension's 100 kbps.
  EXPECT_EQ(info.stream.totalBitRate, 1624u);
  EXPECT_EQ(info.stream.totalBitRate2, 1624u);
  EXPECT_EQ(info.stream.totalBitRate3, 1624u);
  // After decoding the frame player's own fields are kept, the file's set.
  hd.play();
  ASSERT_EQ(ZORDecFilePlayer_SAPI_GetDecInfoData(hd.player, &info), 1);
  EXPECT_EQ(info.stream.sampleRate, 48000u);
  EXPECT_EQ(info.stream.coreBitRate, 1524u);
  EXPECT_STREQ(info.startTimecode, "01:00:00;00");

  // A presentation rate of 0: durations 0, no timecode texts.
  Played zero(hdWithTimecode(c.frames, 3, 0, 48000));
  ASSERT_EQ(ZORDecFilePlayer_SAPI_GetDecInfoData(zero.player, &info), 1);
  EXPECT_EQ(info.stream.frameDuration, 0.0);
  EXPECT_EQ(info.durationMs, 0u);
  // info still holds the texts of the first file, so this also shows that the call empties them.
  EXPECT_STREQ(info.startTimecode, "");
  EXPECT_STREQ(info.endTimecode, "");
  EXPECT_EQ(ZORDecFilePlayer_SAPI_GetDecInfoData(zero.player, nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFilePlayer_SAPI_GetDecInfoData(nullptr, &info), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
}

// A raw stream: the frame player's figures, the duration from the summary.
TEST(FilePlayer, StreamInformationOfARawStream) {
  const Coded &c = stereoTones();
  Played raw(joinFrames(c.frames));
  // Played first, because the figures expected here come from the frame player and not from a
  // container header.
  raw.play();
  ZORDecFilePlayerDecInfo info{};
  OutputCapture quiet;
  ASSERT_EQ(ZORDecFilePlayer_SAPI_GetDecInfoData(raw.player, &info), 1);
  // Integer division: 8192000 / 48000 gives 170, the same value as for the container.
  EXPECT_EQ(info.durationMs, kFrames * 512 * 1000 / 48000u);
  EXPECT_DOUBLE_EQ(info.stream.frameDuration, 512.0 / 48000);
  // 2032 * 8 * 48000 / 512 is 1524000 bits per second, reported in kbps.
  EXPECT_EQ(info.stream.coreBitRate, 1524u);  // 2032 bytes every 512 samples at 48 kHz
  EXPECT_STREQ(info.startTimecode, "");
}

}  // namespace
