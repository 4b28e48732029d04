// The frame player's exported getters: pointer checks in front of the
// player's queries, the version texts, and the stream-information record.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/zor_ca_decoder.h"
#include "core/zor_core_output.h"
#include "player/zor_frame_player_instance.h"
#include "player/zor_player.h"
#include "player/zor_player_queries.h"
#include "zor_frame_player.h"

extern "C" {
// In C++ a const array at namespace scope has internal linkage, even inside an extern "C" block,
// unless an extern declaration comes first. Without this line the symbol would not be visible to
// other translation units.
extern const char zor_dec_pkg_version_string[];
const char zor_dec_pkg_version_string[] = "3.80.09.0.00000";
}

// Callers are compiled against this layout, so a field that moves or changes size stops the build
// here instead of shifting what they read.
static_assert(sizeof(ZORDecFramePlayerDecInfo) == 104, "the record is 104 bytes");
static_assert(offsetof(ZORDecFramePlayerDecInfo, frameDuration) == 24, "record layout");
static_assert(offsetof(ZORDecFramePlayerDecInfo, coreBitRate) == 32, "record layout");
static_assert(offsetof(ZORDecFramePlayerDecInfo, speakerMask) == 48, "record layout");
static_assert(offsetof(ZORDecFramePlayerDecInfo, dialNormdB) == 92, "record layout");
static_assert(offsetof(ZORDecFramePlayerDecInfo, streamType) == 96, "record layout");
// scaleTable copies whole zorMainAudioScale rows to and from the caller's flat words, so both
// sides must cover exactly the same number of bytes.
static_assert(ZOR_FRAME_PLAYER_MIX_SCALE_WORDS * sizeof(zorUInt32) ==
                  ZOR_MIX_TABLE_ROWS * sizeof(zorMainAudioScale),
              "scale table size");
static_assert(ZOR_FRAME_PLAYER_MIX_COEFF_WORDS == ZOR_MIX_TABLE_ROWS * ZOR_MIX_COEFF_ROW_WORDS,
              "coefficient table size");
// The two matrix getters clear the public word count before the player's query fills the buffer,
// so that count has to agree with the player's own.
static_assert(ZOR_FRAME_PLAYER_ES_DOWNMIX_WORDS == ZOR_PLAYER_ES_DOWNMIX_WORDS, "ES matrix size");
static_assert(ZOR_FRAME_PLAYER_EMBEDDED_DOWNMIX_WORDS == ZOR_PLAYER_EMBEDDED_DOWNMIX_WORDS,
              "embedded matrix size");

namespace {

using Handle = ZORDecFramePlayerInstance;

constexpr zorUInt32 kDefaultBitWidth = 24;
// These values are single bits OR-ed together into the record's flags. Bit 0x10 is not set by this
// code.
constexpr zorUInt32 kFlagEmbeddedStereo = 0x1, kFlagEmbeddedSixCh = 0x2;
constexpr zorUInt32 kFlagEmbeddedStereoCoeffs = 0x4, kFlagEmbeddedSixChCoeffs = 0x8;
constexpr zorUInt32 kFlagMatrixSurround = 0x20, kFlagRepresentation3 = 0x40;
constexpr zorUInt32 kLtRtAmode = 4;

// Stream type codes of the record.
constexpr zorUInt32 kStreamCoreOnly = 1, kStreamCoreES = 2, kStreamXCh = 4, kStreamX96 = 8,
                    kStreamXXCH = 16, kStreamCoreExtensions = 32, kStreamCoreLossless = 64,
                    kStreamLBR = 128, kStreamLossless = 256;

bool ok(const void *p) { return p != nullptr; }

// The fold joins the null tests with &&, so pointers of different types fit in one call. The
// pointers are only compared, never read through.
template <typename... T>
bool allGiven(const T *...p) {
  return (ok(p) && ...);
}

// Takes the rate of the lowest slot set in the mask: a mask of binary 0110 gives sampleRate[1]. An
// empty mask gives 0, which the caller uses to skip its division.
zorUInt32 firstPresentRate(const zorPCMDescriptor &d) {
  for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
    if (d.speakerMask >> s & 1u) return d.sampleRate[s];
  return 0;
}

// kbit/s of `bytes` per frame, for a positive finite duration, kept in range.
zorUInt32 bitRate(double bytes, double duration) {
  // The factor 0.008 is 8 bits per byte over 1000, and the 0.5 rounds to nearest once the cast
  // truncates. For example, 2013 bytes in 512/48000 s give 1509.75 + 0.5, stored as 1510.
  const double rate = bytes * 0.008 / duration + 0.5;
  // Written as a negated comparison so that NaN, which compares false with everything, also ends
  // up as 0.
  if (!(rate >= 0.0)) return 0;
  // Converting a double beyond the unsigned range is undefined behaviour, so the clamp must come
  // before the cast.
  if (rate >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<zorUInt32>(rate);
}

// The order of the tests sets the priority: LBR, then streams without a core, then XLL, then
// substream extensions, and the core's own header last. An asset with a core, XBR and XLL
// therefore reports 64, not 32. The caller must pass a non-null ca, because the last step reads
// its frame header; d may be null in the XLL test.
zorUInt32 streamTypeOf(const zorAssetSegments &a, const zorSubstreamAsset *d,
                       const zorCADecoderInstance *ca) {
  const zorUInt32 *has = a.bPresent;
  if (has[ZOR_ASSET_LBR]) return zorGetAssetDecodedInSecondary(d) ? 0 : kStreamLBR;
  // Without a core, only XLL whose asset declares the lossless coding mode gets a type. XLL in
  // another mode, or without an asset, gives 0.
  if (!has[ZOR_ASSET_CORE])
    return has[ZOR_ASSET_XLL] && d && d->nuCodingMode == ZOR_SUBSTREAM_CODING_LOSSLESS
               ? kStreamLossless
               : 0;
  if (has[ZOR_ASSET_XLL]) return kStreamCoreLossless;
  // All four extensions share one code, so the type does not tell which of them was found.
  if (has[ZOR_ASSET_EXSS_CORE] || has[ZOR_ASSET_XBR] || has[ZOR_ASSET_EXSS_XXCH] ||
      has[ZOR_ASSET_EXSS_X96])
    return kStreamCoreExtensions;
  const zorCoreFrameHeader &h = ca->core.frameHeader;
  // An announced extension takes precedence over the ES flag. With extAudioPresent 1, an id not
  // listed here and esFlag 1, the answer is 1 (core only), not 2.
  if (h.extAudioPresent == 1) {
    switch (h.extAudioId) {
      case 0: return kStreamXCh;
      case 2: return kStreamX96;
      case 6: return kStreamXXCH;
      default: break;
    }
    return kStreamCoreOnly;
  }
  return h.esFlag == 1 ? kStreamCoreES : kStreamCoreOnly;
}

}  // namespace

extern "C" {

// The two version getters need no handle and answer with ZOR_FRAME_PLAYER_ codes, while the
// getters that take a handle return 0 for a null argument. The text is a static array, so the
// caller must not free it.
zorInt32 ZORDecFramePlayer_SAPI_GetLibVersion(const char **version) {
  if (!version) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  *version = zor_dec_pkg_version_string;
  return ZOR_FRAME_PLAYER_OK;
}

zorInt32 ZORDecFramePlayer_SAPI_GetPkgVersion(const char **description) {
  if (!description) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  *description = ZOR_Decoder_UpdateDescriptionString();
  return ZOR_FRAME_PLAYER_OK;
}

// Builds the record from the current asset, the active decoder's PCM descriptor and the primary
// segmenter. An early return leaves the caller's record untouched. Past the decoder type test it
// is cleared first, so a field whose source is absent reads 0, except bitWidth with its default,
// and the call still returns 1.
zorInt32 ZORDecFramePlayer_SAPI_GetDecInfoData(Handle *h, ZORDecFramePlayerDecInfo *info) {
  if (!allGiven(h, info)) return 0;
  zorPlayer &p = h->player;
  const zorInt32 initialised = zorPlayerHasBeenInitialised(&p);
  // Any answer other than 1 is handed on unchanged, so the caller sees the player's own code.
  if (initialised != 1) return initialised;
  const zorUInt32 type = p.primary.decoderType;
  if (type != ZOR_PLAYER_DECODER_CA && type != ZOR_PLAYER_DECODER_LBR) return 0;

  *info = {};
  const zorCADecoderInstance *ca = p.primary.caDecoder;
  const zorAssetSegments *asset = p.currentAsset;
  const zorSubstreamAsset *d = nullptr;
  // The helper takes a pointer to a non-const pointer, hence the cast. Without a current asset d
  // stays null, and the code below has to allow for that.
  if (asset) zorGetPrimAssetPtr(asset, const_cast<zorSubstreamAsset **>(&d));
  const bool isCA = type == ZOR_PLAYER_DECODER_CA;
  const bool hasXll = asset && asset->bPresent[ZOR_ASSET_XLL];

  info->bitWidth = kDefaultBitWidth;
  // The asset's resolution replaces the default only for XLL under the CA decoder or for the LBR
  // decoder. A plain core keeps 24.
  if (d && ((isCA && hasXll) || !isCA)) info->bitWidth = d->nuBitResolution;

  // Only the active decoder's descriptor is used. If its state is absent, out stays null and the
  // speaker, rate, duration and bit rate fields keep their zeros.
  const zorPCMDescriptor *out = nullptr;
  if (isCA && ca) out = &ca->output;
  if (!isCA && p.primary.sharedArea) out = &p.primary.sharedArea->pcmDescriptor;
  // A stream without an asset counts as one-to-one, so its speaker mask is reported as it is.
  const bool oneToOne = !d || zorGetOne2OneMapChannels2Speakers(d) == 1;
  const zorUInt32 representation = d ? d->nuRepresentationType : 0;
  if (out) {
    // The condition groups as (!oneToOne && representation == 0), which hides the mask. The next
    // line still counts speakers from the output's own mask, so a mask of 0 can come with a
    // nonzero speaker count.
    info->speakerMask = !oneToOne && representation == 0 ? 0 : out->speakerMask;
    info->numSpeakers = zorDecoderGetNumSpkrOutFromSpkrOutMask(out->speakerMask, 0);
    info->sampleRate = firstPresentRate(*out);
    // The cast comes before the multiplication, so product and quotient are both floating point;
    // integer division would cut a frame shorter than a second to 0. Two subframes of 256 samples
    // at 48000 Hz give 512/48000, about 0.01067 s.
    if (info->sampleRate != 0)
      info->frameDuration =
          static_cast<double>(p.subFramesPerFrame) * p.samplesPerSubFrame / info->sampleRate;
    // Bit rates only for a duration that can divide.
    const double duration = info->frameDuration;
    // The duration is 0 when no rate was found or a frame count is 0, and bitRate would then
    // divide by zero. The asset is needed for its presence flags.
    if (duration > 0.0 && std::isfinite(duration) && asset) {
      const bool coreCounted = asset->bPresent[ZOR_ASSET_CORE] != 0;
      // Held as a double so that adding the substream's frame size below cannot wrap around.
      const double coreBytes = coreCounted ? p.primarySegmenter.nuCoreSize : 0.0;
      if (coreCounted) info->coreBitRate = bitRate(coreBytes, duration);
      const zorSubstreamHeader *header = asset->pHeader;
      // With XLL the totals are reported as 0, while coreBitRate keeps its value. Otherwise a
      // valid substream header adds its frame size to the core bytes, and without one the total
      // equals the core rate.
      if (hasXll)
        info->totalBitRate = 0;
      else if (header && header->bValid == 1)
        info->totalBitRate = bitRate(coreBytes + header->nuFrameSize, duration);
      else
        info->totalBitRate = info->coreBitRate;
      info->totalBitRate2 = info->totalBitRate3 = info->totalBitRate;
    }
  }

  ZORDecPlayer_GetDialNormdB(&p, &info->dialNormdB);

  zorUInt32 flags = 0;
  if (zorGetEmbeddedStereoFlag(d)) flags |= kFlagEmbeddedStereo;
  if (zorGetEmbeddedSixChFlag(ca, asset, d)) flags |= kFlagEmbeddedSixCh;
  // The coefficient queries are made only when a CA decoder exists, and this one also needs the
  // asset.
  if (ca && asset && zorGetEmbeddedStereoCoeffFlag(ca, asset, d)) flags |= kFlagEmbeddedStereoCoeffs;
  if (ca && zorGetEmbeddedSixChCoeffFlag(ca, nullptr, d)) flags |= kFlagEmbeddedSixChCoeffs;
  // Two independent sources raise this flag: a core whose AMODE is 4, or an asset that is not
  // one-to-one and has representation type 2. Type 3 has its own flag below.
  if ((isCA && ca && ca->coreAMODE == kLtRtAmode) || (!oneToOne && representation == 2))
    flags |= kFlagMatrixSurround;
  if (!oneToOne && representation == 3) flags |= kFlagRepresentation3;
  info->flags = flags;

  // streamTypeOf dereferences both pointers; if either is null, streamType keeps the 0 from the
  // clearing.
  if (asset && ca) info->streamType = streamTypeOf(*asset, d, ca);
  return 1;
}

// ---- Forwarders ----

zorInt32 ZORDecFramePlayer_SAPI_GetCoreESFlag(Handle *h, zorUInt32 *flag) {
  // The pointer test has to come before &h->player is formed. The query's result is passed on
  // unchanged, and the other one-line forwarders follow the same pattern.
  return allGiven(h, flag) ? ZORDecPlayer_GetCoreESFlag(&h->player, flag) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetDRCdB(Handle *h, float *dB, zorUInt32 stereo, zorUInt32 subFrame,
                                         zorUInt32 subSubFrame) {
  return allGiven(h, dB) ? ZORDecPlayer_GetDRCdB(&h->player, dB, stereo, subFrame, subSubFrame) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetDialNormdB(Handle *h, zorUInt16 *dB) {
  return allGiven(h, dB) ? ZORDecPlayer_GetDialNormdB(&h->player, dB) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetESDownMixMatrix(Handle *h, zorInt32 *matrix) {
  if (!allGiven(h, matrix)) return 0;
  // Words the query does not write read as 0 afterwards, unlike the mix tables below, which keep
  // the caller's contents. The buffer must hold ZOR_FRAME_PLAYER_ES_DOWNMIX_WORDS words.
  std::memset(matrix, 0, ZOR_FRAME_PLAYER_ES_DOWNMIX_WORDS * sizeof *matrix);
  return ZORDecPlayer_GetESDownMixMatrix(&h->player, matrix);
}

zorInt32 ZORDecFramePlayer_SAPI_GetEmbeddedPrmDownMixMatrix(Handle *h, zorUInt32 *amode, zorUInt32 *type,
                                                            zorInt32 *coefficients) {
  if (!allGiven(h, amode, type, coefficients)) return 0;
  // Only the coefficients are cleared; amode and type keep the caller's values unless the query
  // writes them.
  std::memset(coefficients, 0, ZOR_FRAME_PLAYER_EMBEDDED_DOWNMIX_WORDS * sizeof *coefficients);
  return ZORDecPlayer_GetEmbeddedPrmDownMixMatrix(&h->player, amode, type, coefficients);
}

zorInt32 ZORDecFramePlayer_SAPI_GetESDownMixPrmScaleCoeff(Handle *h, zorInt32 *coefficient) {
  return allGiven(h, coefficient) ? ZORDecPlayer_GetESDownMixPrmScaleCoeff(&h->player, coefficient)
                                  : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetPrmNumberSubFrames(Handle *h, zorUInt32 *count) {
  return allGiven(h, count) ? ZORDecPlayer_GetPrmNumberSubFrames(&h->player, count) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetNumberOfSamplesPerSubSubFrame(Handle *h, zorUInt32 *count) {
  return allGiven(h, count) ? ZORDecPlayer_GetNumberOfSamplesPerSubSubFrame(&h->player, count) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetPrmNumberSubSubFrames(Handle *h, zorUInt32 *count) {
  return allGiven(h, count) ? ZORDecPlayer_GetPrmNumberSubSubFrames(&h->player, count) : 0;
}

}  // extern "C"

namespace {

using ScaleQuery = zorInt32 (*)(zorPlayer *, zorUInt32, zorMainAudioScale *);
using CoeffQuery = zorInt32 (*)(zorPlayer *, zorUInt32, zorUInt32 *,
                                zorUInt32 (*)[ZOR_MIX_COEFF_ROW_WORDS]);

// The caller's flat words go through records of the query's own types and
// back, so what the query leaves untouched stays as it was.
zorInt32 scaleTable(ScaleQuery query, Handle *h, zorUInt32 speakerMask, zorUInt32 *table) {
  if (!allGiven(h, table)) return 0;
  zorMainAudioScale rows[ZOR_MIX_TABLE_ROWS];
  // The caller's table is read before it is written, so it must be full size and initialised on
  // entry. Copying bytes also avoids accessing the caller's words through a different struct type.
  std::memcpy(rows, table, sizeof rows);
  const zorInt32 result = query(&h->player, speakerMask, rows);
  // The copy back does not depend on result, so after a failed query the caller receives whatever
  // the query left in the rows.
  std::memcpy(table, rows, sizeof rows);
  return result;
}

// Works like scaleTable, except that columns goes straight to the query; only table passes through
// the local copy.
zorInt32 coeffTable(CoeffQuery query, Handle *h, zorUInt32 speakerMask, zorUInt32 *columns,
                    zorUInt32 *table) {
  if (!allGiven(h, columns, table)) return 0;
  zorUInt32 rows[ZOR_MIX_TABLE_ROWS][ZOR_MIX_COEFF_ROW_WORDS];
  std::memcpy(rows, table, sizeof rows);
  const zorInt32 result = query(&h->player, speakerMask, columns, rows);
  std::memcpy(table, rows, sizeof rows);
  return result;
}

}  // namespace

extern "C" {

zorInt32 ZORDecFramePlayer_SAPI_GetPrmEmbeddedMixMainAudioScaleTable(Handle *h, zorUInt32 speakerMask,
                                                                     zorUInt32 *table) {
  // The null checks are left to scaleTable, which makes them before calling the query.
  return scaleTable(ZORDecPlayer_GetPrmEmbeddedMixMainAudioScaleTable, h, speakerMask, table);
}

zorInt32 ZORDecFramePlayer_SAPI_GetPrmEmbeddedMixCoeffTable(Handle *h, zorUInt32 speakerMask,
                                                            zorUInt32 *columns, zorUInt32 *table) {
  return coeffTable(ZORDecPlayer_GetPrmEmbeddedMixCoeffTable, h, speakerMask, columns, table);
}

zorInt32 ZORDecFramePlayer_SAPI_GetPrmControlMixerDRC(Handle *h, zorUInt32 *code) {
  return allGiven(h, code) ? ZORDecPlayer_GetPrmControlMixerDRC(&h->player, code) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetPrmLimitEmbededDRCRatio(Handle *h, float *ratio) {
  return allGiven(h, ratio) ? ZORDecPlayer_GetPrmLimitEmbededDRCRatio(&h->player, ratio) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetPrmCustomDRCdB(Handle *h, float *dB) {
  return allGiven(h, dB) ? ZORDecPlayer_GetPrmCustomDRCdB(&h->player, dB) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetPrmPostMixGainAdjustCoeff(Handle *h, zorUInt32 *coefficient) {
  return allGiven(h, coefficient) ? ZORDecPlayer_GetPrmPostMixGainAdjustCoeff(&h->player, coefficient)
                                  : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetSecDRCdB(Handle *h, float *dB, zorUInt32 stereo, zorUInt32 subFrame,
                                            zorUInt32 subSubFrame) {
  return allGiven(h, dB) ? ZORDecPlayer_GetSecDRCdB(&h->player, dB, stereo, subFrame, subSubFrame) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetSecDialNormdB(Handle *h, zorUInt16 *dB) {
  return allGiven(h, dB) ? ZORDecPlayer_GetSecDialNormdB(&h->player, dB) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetSecControlMixerDRC(Handle *h, zorUInt32 *code) {
  return allGiven(h, code) ? ZORDecPlayer_GetSecControlMixerDRC(&h->player, code) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetSecLimitEmbededDRCRatio(Handle *h, float *ratio) {
  return allGiven(h, ratio) ? ZORDecPlayer_GetSecLimitEmbededDRCRatio(&h->player, ratio) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetSecCustomDRCdB(Handle *h, float *dB) {
  return allGiven(h, dB) ? ZORDecPlayer_GetSecCustomDRCdB(&h->player, dB) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetSecPostMixGainAdjustCoeff(Handle *h, zorUInt32 *coefficient) {
  return allGiven(h, coefficient) ? ZORDecPlayer_GetSecPostMixGainAdjustCoeff(&h->player, coefficient)
                                  : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetSecEmbeddedMixMainAudioScaleTable(Handle *h, zorUInt32 speakerMask,
                                                                     zorUInt32 *table) {
  return scaleTable(ZORDecPlayer_GetSecEmbeddedMixMainAudioScaleTable, h, speakerMask, table);
}

zorInt32 ZORDecFramePlayer_SAPI_GetSecEmbeddedMixCoeffTable(Handle *h, zorUInt32 speakerMask,
                                                            zorUInt32 *columns, zorUInt32 *table) {
  return coeffTable(ZORDecPlayer_GetSecEmbeddedMixCoeffTable, h, speakerMask, columns, table);
}

zorInt32 ZORDecFramePlayer_SAPI_GetSecGainControl(Handle *h, zorUInt32 oneToOneMode, float *dB,
                                                  zorInt32 *gain) {
  return allGiven(h, dB, gain) ? ZORDecPlayer_GetSecGainControl(&h->player, oneToOneMode, dB, gain) : 0;
}

zorInt32 ZORDecFramePlayer_SAPI_GetVerifyData(Handle *h, zorUInt32 *channels, zorUInt32 *sampleRate,
                                              zorUInt32 *frameCount, zorUInt32 *samplesPerFrame,
                                              zorUInt32 *coreFrameBytes, zorUInt32 *substreamBytes,
                                              double *duration, zorUInt32 *lossless) {
  // All eight outputs are mandatory: a single null returns 0 before the player is asked, and none
  // of the others is written.
  if (!allGiven(h, channels, sampleRate, frameCount, samplesPerFrame, coreFrameBytes, substreamBytes,
                duration, lossless))
    return 0;
  return ZORDecPlayer_GetVerifyData(&h->player, channels, sampleRate, frameCount, samplesPerFrame,
                                    coreFrameBytes, substreamBytes, duration, lossless);
}

}  // extern "C"
