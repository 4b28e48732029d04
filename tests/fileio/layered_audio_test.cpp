/*
 * Checks how frames split into a base layer and enhancement layers are read from files and put
 * together again. zortest::splitFrame cuts a target into layers, ZORLAR_GetFrames loads one frame
 * from each layer file, and ZORLAR_RebuildFrame follows the commands of the top usable layer to
 * restore the target. The layer count links the two calls: the number of files goes in, the number
 * of usable layers comes out, and the rebuild takes that number. Further tests feed the rebuild
 * from memory, compare texts and CRC values, and decode a rebuilt stream to PCM.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/zor_crc16.h"
#include "support/ca_pipeline.h"
#include "support/layer_builder.h"
#include "support/output_capture.h"
#include "support/transenc_streams.h"
#include "zor_layered_audio.h"

namespace {

using zortest::LayerSplit;
using Bytes = std::vector<uint8_t>;

constexpr int kLayerCapacity = 9220;
constexpr int kOutputCapacity = 8192;

// Layer files in temporary files, and the buffers the reader hands over.
class LayerFiles {
 public:
  // Takes at most ZORLAR_MAX_LAYERS contents. File slots without contents stay null, while every
  // slot gets a buffer, with size 0 until a frame is read.
  explicit LayerFiles(const std::vector<Bytes> &contents) {
    for (size_t n = 0; n < contents.size(); ++n) {
      files_[n] = std::tmpfile();
      if (!contents[n].empty()) std::fwrite(contents[n].data(), 1, contents[n].size(), files_[n]);
      std::rewind(files_[n]);
    }
    for (int n = 0; n < ZORLAR_MAX_LAYERS; ++n) {
      buffers_[n].assign(kLayerCapacity, 0);
      frames_[n] = {buffers_[n].data(), 0, kLayerCapacity};
    }
    count_ = static_cast<int>(contents.size());
  }
  ~LayerFiles() {
    for (FILE *f : files_)
      if (f) std::fclose(f);
  }
  // count is both input and output, and a call may lower it when a file has ended. It is therefore
  // set to the full number of files before each frame.
  zorInt32 next(zorInt32 *count) {
    *count = count_;
    return ZORLAR_GetFrames(files_, frames_, count);
  }
  zorLARFrameBuffer *frames() { return frames_; }
  FILE **files() { return files_; }

 private:
  FILE *files_[ZORLAR_MAX_LAYERS] = {};
  std::vector<uint8_t> buffers_[ZORLAR_MAX_LAYERS];
  zorLARFrameBuffer frames_[ZORLAR_MAX_LAYERS];
  int count_ = 0;
};

// buffer points into bytes, so bytes has to be declared first and must not be resized. frame()
// gives only the buffer.size bytes that the library reports, not the 0xEE filling behind them.
struct Output {
  Bytes bytes = Bytes(kOutputCapacity, 0xEE);
  zorLARFrameBuffer buffer{bytes.data(), 0, kOutputCapacity};
  Bytes frame() const { return Bytes(bytes.begin(), bytes.begin() + buffer.size); }
};

// Appends each frame's layers to the layer files' contents.
void append(std::vector<Bytes> &files, const std::vector<Bytes> &layers) {
  files.resize(std::max(files.size(), layers.size()));
  for (size_t n = 0; n < layers.size(); ++n) files[n].insert(files[n].end(), layers[n].begin(), layers[n].end());
}

// Reads command c as a big-endian word. Commands take four bytes each and start after the eight
// header bytes of a layer, so command 1 lies in bytes 12 to 15.
uint32_t command(const Bytes &layer, int c) {
  const uint8_t *p = layer.data() + 8 + 4 * c;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The reverse of command(). The layer's CRC stays as it was, so a test that wants a check other
// than the CRC to fail has to call setLayerCrc afterwards.
void setCommand(Bytes &layer, int c, uint32_t word) {
  for (int i = 0; i < 4; ++i) layer[8 + 4 * c + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
}

// Overwrites the start of a plain frame with sharedStart, cut to the frame size, so that base and
// target have a common part.
Bytes targetFrame(size_t size, uint8_t fill, const Bytes &sharedStart) {
  Bytes t = zortest::plainSubstreamFrame(size, fill);
  std::copy(sharedStart.begin(), sharedStart.begin() + std::min(sharedStart.size(), size), t.begin());
  return t;
}

struct SplitCase {
  const char *name;
  bool layered;
  int enhancements;
  bool everyLayer;
};

class LayeredRoundTrip : public ::testing::TestWithParam<SplitCase> {};

// All three frames are in the layer files before the first read, so each call to next has to
// continue where the frame before it ended. The largest target, 8000 bytes, still fits the 8192 of
// the output.
TEST_P(LayeredRoundTrip, EveryFrameIsRebuiltByteForByte) {
  const SplitCase &c = GetParam();
  zortest::OutputCapture quiet;
  std::vector<Bytes> targets, contents;
  std::vector<LayerSplit> splits;
  const size_t sizes[] = {600, 2048, 8000};
  for (size_t k = 0; k < 3; ++k) {
    LayerSplit s;
    s.base = zortest::plainSubstreamFrame(200 + 40 * k, static_cast<uint8_t>(k));
    s.layeredBase = c.layered;
    s.enhancements = c.enhancements;
    s.commandsInEveryLayer = c.everyLayer;
    // The first 100 bytes of the target are the base frame's.
    const Bytes target = targetFrame(sizes[k], static_cast<uint8_t>(0x40 + k), Bytes(s.base.begin(), s.base.begin() + 100));
    append(contents, zortest::splitFrame(target, s));
    targets.push_back(target);
    splits.push_back(s);
  }
  LayerFiles files(contents);
  for (size_t k = 0; k < targets.size(); ++k) {
    zorInt32 count = 0;
    ASSERT_EQ(files.next(&count), ZORLAR_OK) << "frame " << k;
    // The base counts as a layer, while used is the index of the layer whose commands were
    // applied: three enhancements give a count of 4 and a used of 3.
    EXPECT_EQ(count, c.enhancements + 1);
    Output out;
    // -2 is neither a layer index nor the -1 of an unusable base, so a value left unset is
    // noticed.
    zorInt32 used = -2;
    ASSERT_EQ(ZORLAR_RebuildFrame(files.frames(), &out.buffer, count, &used, 1, static_cast<zorUInt32>(k), 1),
              ZORLAR_OK)
        << quiet.text();
    EXPECT_EQ(used, c.enhancements);
    EXPECT_EQ(out.frame(), targets[k]) << "frame " << k;
  }
  // The last frame of every file ends the file; then the base layer's end.
  zorInt32 count = 0;
  EXPECT_EQ(files.next(&count), ZORLAR_BASE_END);
  EXPECT_EQ(count, 0);
}

INSTANTIATE_TEST_SUITE_P(Splits, LayeredRoundTrip,
                         ::testing::Values(SplitCase{"PlainBaseOneLayer", false, 1, false},
                                           SplitCase{"LayeredBaseOneLayer", true, 1, false},
                                           SplitCase{"PlainBaseThreeLayers", false, 3, false},
                                           SplitCase{"LayeredBaseSevenLayers", true, 7, false},
                                           SplitCase{"CommandsInEveryLayer", true, 4, true}),
                         [](const ::testing::TestParamInfo<SplitCase> &i) { return std::string(i.param.name); });

// ---- Rebuild from frames in memory ----

struct MemoryLayers {
  std::vector<Bytes> layers;
  std::vector<zorLARFrameBuffer> frames;
  // frames point into layers, so the layer bytes must not be resized afterwards. Slots above the
  // given layers are null, which the rebuild reports as an empty buffer if the count reaches them.
  explicit MemoryLayers(std::vector<Bytes> l) : layers(std::move(l)) {
    frames.resize(ZORLAR_MAX_LAYERS, zorLARFrameBuffer{nullptr, 0, 0});
    for (size_t n = 0; n < layers.size(); ++n)
      frames[n] = {layers[n].data(), static_cast<zorInt32>(layers[n].size()), static_cast<zorInt32>(layers[n].size())};
  }
  zorInt32 rebuild(Output &out, zorInt32 *used, zorInt32 crc = 1) {
    return ZORLAR_RebuildFrame(frames.data(), &out.buffer, static_cast<zorInt32>(layers.size()), used, 1, 7, crc);
  }
};

// A base that cannot be used gives its own code, a used of -1 and no output. A faulty layer costs
// only that layer: the result is ZORLAR_BASE_ONLY, used is 0 and the output is the base frame.
TEST(LayeredRebuild, CasesOfThePlainAndLayeredBase) {
  zortest::OutputCapture capture;
  const Bytes base = zortest::plainSubstreamFrame(300, 9);
  LayerSplit split;
  split.base = base;
  const Bytes target = targetFrame(900, 0x33, Bytes(base.begin(), base.begin() + 50));
  const auto layers = zortest::splitFrame(target, split);

  struct Row {
    const char *name;
    std::vector<Bytes> layers;
    zorInt32 result, used;
    Bytes output;
  };
  Bytes badCrc = layers[1];
  // This touches only the CRC field. Commands and data stay intact, which is why the rebuild
  // without the CRC check still gives the target.
  badCrc[5] ^= 1;
  Bytes sizeZero = layers[1];
  // Clears the 13-bit size in bits 15 to 27 of the first command. The CRC is renewed next, since
  // otherwise the row would only test the CRC check.
  setCommand(sizeZero, 0, command(sizeZero, 0) & ~(0x1FFFu << 15));
  zortest::setLayerCrc(sizeZero, layers[0]);
  // A layered base puts an eight-byte header before its own frame, and without an enhancement
  // layer it is incomplete. Its CRC field has to be 0, which the 1 in byte 5 below breaks.
  Bytes layeredBase(8 + base.size(), 0);
  layeredBase[0] = 0x73, layeredBase[1] = 0x64, layeredBase[2] = 0xAB;
  std::copy(base.begin(), base.end(), layeredBase.begin() + 8);
  Bytes layeredBadField = layeredBase;
  layeredBadField[5] = 1;
  Bytes shortBase(base.begin(), base.begin() + 31);
  Bytes badSync = base;
  badSync[0] = 0x11;
  Bytes shortLayer(layers[1].begin(), layers[1].begin() + 31);
  Bytes wrongLayerSync = layers[1];
  wrongLayerSync[3] = 2;
  const Row rows[] = {
      {"BaseAlone", {base}, ZORLAR_OK, 0, base},
      {"BaseAndLayer", {base, layers[1]}, ZORLAR_OK, 1, target},
      {"BadCrc", {base, badCrc}, ZORLAR_BASE_ONLY, 0, base},
      {"CommandOfSizeZero", {base, sizeZero}, ZORLAR_BASE_ONLY, 0, base},
      {"ShortBase", {shortBase}, ZORLAR_BASE_TOO_SHORT, -1, {}},
      {"BadBaseSync", {badSync}, ZORLAR_BAD_BASE_SYNC, -1, {}},
      {"LayeredBaseAlone", {layeredBase}, ZORLAR_INCOMPLETE_BASE, -1, {}},
      {"LayeredBaseCrcField", {layeredBadField}, ZORLAR_BASE_CRC_FIELD, -1, {}},
      {"ShortLayer", {base, shortLayer}, ZORLAR_BASE_ONLY, 0, base},
      {"WrongLayerSync", {base, wrongLayerSync}, ZORLAR_BASE_ONLY, 0, base},
  };
  for (const Row &r : rows) {
    MemoryLayers m(r.layers);
    Output out;
    zorInt32 used = -2;
    capture.clear();
    EXPECT_EQ(m.rebuild(out, &used), r.result) << r.name << "\n" << capture.text();
    EXPECT_EQ(used, r.used) << r.name;
    EXPECT_EQ(out.frame(), r.output) << r.name;
  }
  // Without the CRC check the altered CRC field goes unnoticed.
  MemoryLayers m({base, badCrc});
  Output out;
  zorInt32 used = -2;
  EXPECT_EQ(m.rebuild(out, &used, 0), ZORLAR_OK);
  EXPECT_EQ(out.frame(), target);
}

// A CRC mismatch is reported by CheckCRC and again by the rebuild, which adds the layer and the
// sample number 7 that MemoryLayers passes.
TEST(LayeredRebuild, MessagesNameTheOperationAndTheSample) {
  zortest::OutputCapture capture;
  const Bytes base = zortest::plainSubstreamFrame(300, 9);
  LayerSplit split;
  split.base = base;
  auto layers = zortest::splitFrame(targetFrame(900, 1, {}), split);
  layers[1][5] ^= 1;
  MemoryLayers m(layers);
  Output out;
  zorInt32 used = 0;
  ASSERT_EQ(m.rebuild(out, &used), ZORLAR_BASE_ONLY);
  EXPECT_NE(capture.text().find("CheckCRC(): ----- Non-critical error: CRC16 mismatch: expected "), std::string::npos);
  EXPECT_NE(capture.text().find("ZORLAR_RebuildFrame(): ----- Non-critical error: bad CRC16. Layer will be discarded"
                                " (audio sample 7, layer 1)"),
            std::string::npos)
      << capture.text();
  // Verbosity 0 prints nothing.
  capture.clear();
  EXPECT_EQ(ZORLAR_RebuildFrame(m.frames.data(), &out.buffer, 2, &used, 0, 7, 1), ZORLAR_BASE_ONLY);
  EXPECT_EQ(capture.text(), "");
}

// A failing command hands the rebuild to the next lower layer with commands.
TEST(LayeredRebuild, FailingTopLayerFallsBackToTheLayerBelow) {
  zortest::OutputCapture quiet;
  LayerSplit split;
  split.base = zortest::plainSubstreamFrame(256, 3);
  split.enhancements = 3;
  split.commandsInEveryLayer = true;
  const Bytes target = targetFrame(1500, 0x70, Bytes(split.base.begin(), split.base.begin() + 64));
  auto layers = zortest::splitFrame(target, split);
  // Byte 8 is the top byte of the first command, so 0x70 sets bits 28 to 30. With the CRC renewed
  // on the next line, layer 3 fails by its command and not by its CRC.
  layers[3][8] |= 0x70;  // first command's source: layer 7, above the layer
  zortest::setLayerCrc(layers[3], layers[2]);
  MemoryLayers m(layers);
  Output out;
  zorInt32 used = 0;
  ASSERT_EQ(m.rebuild(out, &used), ZORLAR_OK);
  EXPECT_EQ(used, 2);
  // The commands of layer 2 reach only part of the target, so the output is its leading bytes
  // although the result is ZORLAR_OK.
  const size_t bytes = zortest::rebuiltBytesOfLayer(target, split, 2);
  EXPECT_EQ(out.frame(), Bytes(target.begin(), target.begin() + static_cast<long>(bytes)));
  // A layer that ends the usable range leaves its code on a rebuilt frame.
  layers = zortest::splitFrame(target, split);
  // Here the CRC is left wrong. Layer 2 is used again, but the result is now ZORLAR_BAD_CRC, so a
  // code other than ZORLAR_OK does not mean that the output is empty.
  layers[3][5] ^= 0xFF;
  MemoryLayers bad(layers);
  ASSERT_EQ(bad.rebuild(out, &used), ZORLAR_BAD_CRC);
  EXPECT_EQ(used, 2);
}

// The copy is limited by the destination's room: an empty destination
// takes a frame, and a frame above the room is refused, never written past.
TEST(LayeredRebuild, CopyFrameChecksTheDestinationsCapacity) {
  zortest::OutputCapture capture;
  // Sixteen guard bytes follow the 8192 that dst may use. The first of them has to keep its 0xEE
  // when the frame of 9220 bytes is refused.
  Bytes source(9220, 0x5C), room(8192 + 16, 0xEE);
  zorLARFrameBuffer src{source.data(), 300, 9220};
  zorLARFrameBuffer dst{room.data(), 0, 8192};
  // dst.size is still 0 here, so the limit has to come from the capacity.
  ASSERT_EQ(CopyFrame(&dst, &src), ZORLAR_OK);
  EXPECT_EQ(dst.size, 300);
  src.size = 9220;
  EXPECT_EQ(CopyFrame(&dst, &src), ZORLAR_DESTINATION_TOO_SMALL);
  EXPECT_EQ(room[8192], 0xEE);
  EXPECT_NE(capture.text().find("CopyFrame(): !!!!! Critical error: dstBuffer->size < srcBuffer->size."),
            std::string::npos);
  zorLARFrameBuffer none{nullptr, 10, 10};
  EXPECT_EQ(CopyFrame(&dst, &none), ZORLAR_NULL_SOURCE);
  EXPECT_EQ(CopyFrame(&none, &src), ZORLAR_NULL_DESTINATION);
  EXPECT_NE(capture.text().find("CopyFrame(): !!!!! Critical error: src->buffer == NULL."), std::string::npos);
  EXPECT_NE(capture.text().find("CopyFrame(): !!!!! Critical error: dst->buffer == NULL."), std::string::npos);
}

TEST(LayeredRebuild, OutputAndLayerBuffersAreChecked) {
  const Bytes base = zortest::plainSubstreamFrame(100, 0);
  MemoryLayers m({base});
  zorInt32 used = 0;
  zorLARFrameBuffer noOutput{nullptr, 5, 100};
  EXPECT_EQ(ZORLAR_RebuildFrame(m.frames.data(), &noOutput, 1, &used, 0, 0, 1), ZORLAR_NO_OUTPUT_BUFFER);
  Output out;
  // The old size has to be reset to 0 even though the next call fails, so that no stale frame
  // seems to be there. A count of 0 gets the same code as 9.
  out.buffer.size = 99;
  EXPECT_EQ(ZORLAR_RebuildFrame(m.frames.data(), &out.buffer, 0, &used, 0, 0, 1), ZORLAR_TOO_MANY_LAYERS);
  EXPECT_EQ(out.buffer.size, 0);
  EXPECT_EQ(ZORLAR_RebuildFrame(m.frames.data(), &out.buffer, 9, &used, 0, 0, 1), ZORLAR_TOO_MANY_LAYERS);
  // Only one layer was given, so slot 1 is a null descriptor.
  EXPECT_EQ(ZORLAR_RebuildFrame(m.frames.data(), &out.buffer, 2, &used, 0, 0, 1), ZORLAR_EMPTY_LAYER_BUFFER);
  Bytes small(50);
  zorLARFrameBuffer tiny{small.data(), 0, 50};
  EXPECT_EQ(ZORLAR_RebuildFrame(m.frames.data(), &tiny, 1, &used, 0, 0, 1), ZORLAR_DESTINATION_TOO_SMALL);
}

// ---- Reading layer files ----

TEST(LayeredFiles, ReadingFailuresGiveTheirCodes) {
  zortest::OutputCapture quiet;
  LayerSplit split;
  split.base = zortest::plainSubstreamFrame(200, 1);
  split.enhancements = 2;
  const auto layers = zortest::splitFrame(targetFrame(700, 2, {}), split);
  {
    LayerFiles f(layers);
    zorInt32 count = 0;
    EXPECT_EQ(ZORLAR_GetFrames(f.files(), f.frames(), &count), ZORLAR_NO_LAYERS);
    count = 9;
    EXPECT_EQ(ZORLAR_GetFrames(f.files(), f.frames(), &count), ZORLAR_LAYERS_ABOVE_MAX);
    count = 3;
    f.frames()[2].capacity = 0;
    EXPECT_EQ(ZORLAR_GetFrames(f.files(), f.frames(), &count), ZORLAR_SIZE_ABOVE_MAX);
    // The capacity is put back so that the next call fails only for the missing fourth file.
    f.frames()[2].capacity = kLayerCapacity;
    count = 4;
    EXPECT_EQ(ZORLAR_GetFrames(f.files(), f.frames(), &count), ZORLAR_NULL_POINTER);
  }
  struct Row {
    const char *name;
    std::vector<Bytes> files;
    zorInt32 result, count;
  };
  Bytes garbageAfter = layers[0];
  // Behind the base frame the reader expects the sync of the next one and finds these five bytes
  // instead.
  garbageAfter.insert(garbageAfter.end(), {1, 2, 3, 4, 5});
  Bytes wrongSync = layers[2];
  wrongSync[3] = 5;
  Bytes notSubstream = layers[0];
  notSubstream[1] = 0;
  // One missing byte makes the base frame incomplete, which counts as the end of the base just
  // like an empty file.
  Bytes cutBase(layers[0].begin(), layers[0].end() - 1);
  // Ten bytes hold the header and half of the first command.
  Bytes cutCommands(layers[2].begin(), layers[2].begin() + 10);
  const Row rows[] = {
      {"AllLayers", layers, ZORLAR_OK, 3},
      {"EmptyBaseFile", {{}, layers[1], layers[2]}, ZORLAR_BASE_END, 0},
      {"BaseCutShort", {cutBase, layers[1], layers[2]}, ZORLAR_BASE_END, 0},
      {"NoSyncAfterBase", {garbageAfter, layers[1], layers[2]}, ZORLAR_NO_SYNC_AFTER_FRAME, 3},
      {"NotASubstream", {notSubstream, layers[1], layers[2]}, ZORLAR_NOT_LAYERED, 3},
      {"WrongLayerSync", {layers[0], layers[1], wrongSync}, ZORLAR_NOT_LAYERED, 3},
      {"CommandsCut", {layers[0], layers[1], cutCommands}, ZORLAR_FILE_END, 3},
      // The top layer's file ended: the layers below have no commands, so
      // only the base is left.
      {"TopLayerEnded", {layers[0], layers[1], {}}, ZORLAR_LAYER_END, 1},
  };
  for (const Row &r : rows) {
    LayerFiles f(r.files);
    zorInt32 count = 0;
    EXPECT_EQ(f.next(&count), r.result) << r.name;
    EXPECT_EQ(count, r.count) << r.name;
  }
}

TEST(LayeredText, CodesAndVersions) {
  EXPECT_STREQ(GetErrorTxt(0), "No error");
  EXPECT_STREQ(GetErrorTxt(12), "Non-critical error: audiosample was rebuilt with errors (only base layer is present)");
  EXPECT_STREQ(GetErrorTxt(145),
               "Critical error: sync word search returned end position that is preceeding the begin position");
  // 23 and 127 lie between the known codes 12 and 145, and 146 directly follows the latter, so
  // gaps have to be handled as well as the ends.
  for (int unknown : {-1, 23, 127, 146}) EXPECT_STREQ(GetErrorTxt(unknown), "UNKNOWN_ERROR");
  EXPECT_STREQ(ZORLAR_GetLibVersion(), "1.0.25.0");
  EXPECT_EQ(ZORLAR_GetPkgDescription(nullptr), ZORLAR_NULL_POINTER);
  const char *text = nullptr;
  ASSERT_EQ(ZORLAR_GetPkgDescription(&text), 0);
  EXPECT_NE(std::string(text).find("1.0.25.0"), std::string::npos);
}

TEST(LayeredText, CrcIsTheLibrarysCrc16) {
  Bytes data(97);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 1);
  EXPECT_EQ(CRC16_Update(data.data(), 97, 0xFFFF), zortest::crc16Bitwise(data.data(), 97, 0xFFFF));
  zorUInt16 crc = 0xFFFF;
  // The high nibble goes in first, through the inner call: the second byte, 0x26, is fed as 2 and
  // then 6. The result has to match the bytewise CRC.
  for (uint8_t b : data) crc = CRC16_Update4BitsFast(b & 0xF, CRC16_Update4BitsFast(b >> 4, crc));
  EXPECT_EQ(crc, zortest::crc16Bitwise(data.data(), 97, 0xFFFF));
}

// Trans-encoded frames inside substreams, split over a layered base that
// holds a small frame of its own, rebuild into the same stream and decode to
// the same PCM.
TEST(LayeredFiles, RebuiltStreamDecodesToTheUnsplitPcm) {
  zortest::OutputCapture quiet;
  const int frames = 3;
  std::vector<std::vector<int32_t>> in(2, std::vector<int32_t>(512 * frames));
  // The samples are computed, not random, so each run encodes the same input. The channels differ
  // and stay within -100000 to 99999 and -150000 to 149999.
  for (size_t n = 0; n < in[0].size(); ++n) {
    in[0][n] = static_cast<int32_t>((n * 7919) % 200000) - 100000;
    in[1][n] = static_cast<int32_t>((n * 104729) % 300000) - 150000;
  }
  const auto coded = zortest::encodeCoreFrames(2, 0, 48000, in, frames);
  ASSERT_EQ(coded.size(), static_cast<size_t>(frames));
  std::vector<Bytes> targets, contents;
  for (const auto &f : coded) {
    const Bytes target = zortest::wrapCoreInSubstream(f, 12);
    LayerSplit s;
    s.base = zortest::plainSubstreamFrame(64, 0);
    s.layeredBase = true;
    s.enhancements = 2;
    append(contents, zortest::splitFrame(target, s));
    targets.push_back(target);
  }
  LayerFiles files(contents);
  std::vector<Bytes> rebuilt;
  for (int k = 0; k < frames; ++k) {
    zorInt32 count = 0;
    ASSERT_EQ(files.next(&count), ZORLAR_OK);
    Output out;
    zorInt32 used = 0;
    ASSERT_EQ(ZORLAR_RebuildFrame(files.frames(), &out.buffer, count, &used, 0, 0, 1), ZORLAR_OK);
    rebuilt.push_back(out.frame());
  }
  EXPECT_EQ(rebuilt, targets);
  zortest::CAPipeline whole, split;
  whole.decodeStream(zortest::concatFrames(targets));
  split.decodeStream(zortest::concatFrames(rebuilt));
  // Without this check, two pipelines that decoded nothing would also compare equal.
  ASSERT_EQ(whole.decoder()->goodFrames, static_cast<uint32_t>(frames));
  EXPECT_EQ(split.pcm().slots, whole.pcm().slots);
  EXPECT_EQ(split.pcm().speakerMask, whole.pcm().speakerMask);
}

}  // namespace
