/* The player's queries and run-time controls (ZORDecPlayer_*), the mix
 * metadata lookups behind its mixing getters, and the small tokenizer of the
 * downmix-configuration text.
 *
 * Mix metadata lookups turn the codes of an asset's mixing metadata into
 * values: custom DRC and the embedded-DRC limit, the post-mix gain, and for
 * the mix-out configuration that best fits an output speaker mask, its main
 * audio scales and its mixing coefficients. They return 1, or 0 when the
 * value is not available. */
#ifndef ZOR_PLAYER_QUERIES_H
#define ZOR_PLAYER_QUERIES_H

#include "common/zor_substream_asset.h"
#include "core/zor_ca_decoder.h"
#include "downmixer/zor_level_sources.h"
#include "player/zor_player.h"
#include "player/zor_segmenter.h"
#include "zor_types.h"

/* Rows of the main audio scale table and of the mixing coefficient table,
 * and words per coefficient row: a speaker-mask bit and five coefficients
 * (a sixth decoded channel has no column). */
#define ZOR_MIX_TABLE_ROWS 6
#define ZOR_MIX_COEFF_ROW_WORDS 6
#define ZOR_MIX_COEFF_COLUMNS (ZOR_MIX_COEFF_ROW_WORDS - 1)
/* Bytes the downmix-configuration text is cut to. */
#define ZOR_DMIX_CONFIG_TEXT_BYTES 20
/* Words of the ES downmix matrix and of the embedded primary downmix. */
#define ZOR_PLAYER_ES_DOWNMIX_WORDS 90
#define ZOR_PLAYER_EMBEDDED_DOWNMIX_WORDS 36

ZOR_EXTERN_C_BEGIN

/* One entry of the main audio scale table: a speaker-mask bit and its Q15 scale. */
typedef struct zorMainAudioScale {
  zorUInt32 speaker;
  zorUInt32 scale;
} zorMainAudioScale;

/* dB (cleared first): (custom code + 1) x 0.25 - 32 when the mixer DRC
 * control code is 3. */
zorInt32 zorGetCustomDRCdB(const zorSubstreamAsset *descriptor, float *dB);
/* 0.0..1.0 (cleared first) for control codes 0..2. */
zorInt32 zorGetLimitEmbededDRCRatio(const zorSubstreamAsset *descriptor, float *ratio);
/* Q20 gain (cleared first) for post-mix gain codes 0..60. */
zorInt32 zorGetPostMixGainAdjustCoeff(const zorSubstreamAsset *descriptor, zorUInt32 *coefficient);
/* Kept mix-out configuration for one-to-one mixing into `speakerMask`. */
zorInt32 zorFindOneToOneMixConfigIndex(const zorAssetSegments *asset, zorUInt32 minSpeakers,
                                       zorUInt32 speakerMask, zorUInt32 *index);
/* Downmix level and kept configuration for mixing through the metadata matrix. */
zorInt32 zorFindNonOneToOneMixConfigIndex(const zorAssetSegments *asset, zorUInt32 decodedChannels,
                                          zorUInt32 speakerMask, zorUInt32 *level, zorUInt32 *index);
/* Speaker words of all rows cleared, then entries for configuration k. */
zorInt32 zorGetMainAudioScaleTable(const zorAssetSegments *asset, zorUInt32 index,
                                   zorMainAudioScale table[ZOR_MIX_TABLE_ROWS]);
zorInt32 zorGetEmbeddedMixMainAudioScale(const zorAssetSegments *asset, zorUInt32 channels,
                                         zorUInt32 speakerMask,
                                         zorMainAudioScale table[ZOR_MIX_TABLE_ROWS]);
/* Rows of ZOR_MIX_COEFF_ROW_WORDS words: the speaker-mask bit of the row,
 * then the Q15 coefficient of each decoded channel of the level (column
 * c + 1 for channel c, at most five). *columns = the columns filled. */
zorInt32 zorGetMixCoeffTable(const zorAssetSegments *asset, zorUInt32 level, zorUInt32 index,
                             zorUInt32 *columns,
                             zorUInt32 table[ZOR_MIX_TABLE_ROWS][ZOR_MIX_COEFF_ROW_WORDS]);
zorInt32 zorGetEmbeddedMixCoeffTable(const zorAssetSegments *asset, zorUInt32 channels,
                                     zorUInt32 speakerMask, zorUInt32 *columns,
                                     zorUInt32 table[ZOR_MIX_TABLE_ROWS][ZOR_MIX_COEFF_ROW_WORDS]);

/* ---- Tokenizer of option texts ---- */

typedef struct zorTokenizer {
  char *position;
  char *tokenStart;
} zorTokenizer;

void zorTokenizerInitialise(zorTokenizer *tokenizer);
/* Next whitespace-separated token (quotes group; the text is cut in place),
 * or null at the end. A given text restarts the tokenizer on it. */
char *zorTokenizerGetToken(zorTokenizer *tokenizer, char *text);

/* ---- Downmix configuration text ---- */

/* What a downmix-configuration text asks for. */
typedef struct zorDmixConfigRequest {
  zorUInt32 amode;
  zorUInt32 lfe;
  zorUInt32 lfeIntoFront;
} zorDmixConfigRequest;

/* Reads "-d F[/R[/L]]" and "-l C" options from the first 20 characters of
 * text. 1, or 0 after any bad option (every token is still read). */
zorInt32 zorDmixConfigParse(const char *text, zorDmixConfigRequest *request);
/* Compact speaker-out mask of an AMODE with or without LFE. */
zorUInt32 zorDmixConfigToSpkrOutMask(zorUInt32 amode, zorUInt32 lfe);

/* ---- Player queries ----
 * 1 on success; 0 when the player is not initialised, the decoder type is
 * neither CA nor LBR (primary queries) or secondary audio is off (secondary
 * queries), or the value is not available. */

zorInt32 ZORDecPlayer_GetCoreESFlag(zorPlayer *player, zorUInt32 *flag);
zorInt32 ZORDecPlayer_GetDRCdB(zorPlayer *player, float *dB, zorUInt32 stereo,
                               zorUInt32 subFrameIndex, zorUInt32 subSubFrameIndex);
/* Whole dB, rounded; a negative value held in 16 bits. */
zorInt32 ZORDecPlayer_GetDialNormdB(zorPlayer *player, zorUInt16 *dB);
zorInt32 ZORDecPlayer_GetESDownMixMatrix(zorPlayer *player,
                                         zorInt32 matrix[ZOR_PLAYER_ES_DOWNMIX_WORDS]);
zorInt32 ZORDecPlayer_GetEmbeddedPrmDownMixMatrix(
    zorPlayer *player, zorUInt32 *amode, zorUInt32 *type,
    zorInt32 coefficients[ZOR_PLAYER_EMBEDDED_DOWNMIX_WORDS]);
zorInt32 ZORDecPlayer_GetESDownMixPrmScaleCoeff(zorPlayer *player, zorInt32 *coefficient);
zorInt32 ZORDecPlayer_GetPrmNumberSubSubFrames(zorPlayer *player, zorUInt32 *count);
zorInt32 ZORDecPlayer_GetPrmNumberSubFrames(zorPlayer *player, zorUInt32 *count);
zorInt32 ZORDecPlayer_GetNumberOfSamplesPerSubSubFrame(zorPlayer *player, zorUInt32 *count);
/* `speakerMask` picks the mix-out configuration that fits it best. */
zorInt32 ZORDecPlayer_GetPrmEmbeddedMixMainAudioScaleTable(
    zorPlayer *player, zorUInt32 speakerMask, zorMainAudioScale table[ZOR_MIX_TABLE_ROWS]);
zorInt32 ZORDecPlayer_GetPrmEmbeddedMixCoeffTable(
    zorPlayer *player, zorUInt32 speakerMask, zorUInt32 *columns,
    zorUInt32 table[ZOR_MIX_TABLE_ROWS][ZOR_MIX_COEFF_ROW_WORDS]);
zorInt32 ZORDecPlayer_GetPrmControlMixerDRC(zorPlayer *player, zorUInt32 *code);
zorInt32 ZORDecPlayer_GetPrmLimitEmbededDRCRatio(zorPlayer *player, float *ratio);
zorInt32 ZORDecPlayer_GetPrmCustomDRCdB(zorPlayer *player, float *dB);
zorInt32 ZORDecPlayer_GetPrmPostMixGainAdjustCoeff(zorPlayer *player, zorUInt32 *coefficient);
/* All outputs 0 first. The duration is 0 when the rate is. */
zorInt32 ZORDecPlayer_GetVerifyData(zorPlayer *player, zorUInt32 *channels, zorUInt32 *sampleRate,
                                    zorUInt32 *frameCount, zorUInt32 *samplesPerFrame,
                                    zorUInt32 *coreFrameBytes, zorUInt32 *substreamBytes,
                                    double *duration, zorUInt32 *lossless);

zorInt32 ZORDecPlayer_GetSecDRCdB(zorPlayer *player, float *dB, zorUInt32 stereo,
                                  zorUInt32 subFrameIndex, zorUInt32 subSubFrameIndex);
zorInt32 ZORDecPlayer_GetSecDialNormdB(zorPlayer *player, zorUInt16 *dB);
zorInt32 ZORDecPlayer_GetSecControlMixerDRC(zorPlayer *player, zorUInt32 *code);
zorInt32 ZORDecPlayer_GetSecLimitEmbededDRCRatio(zorPlayer *player, float *ratio);
zorInt32 ZORDecPlayer_GetSecCustomDRCdB(zorPlayer *player, float *dB);
zorInt32 ZORDecPlayer_GetSecPostMixGainAdjustCoeff(zorPlayer *player, zorUInt32 *coefficient);
zorInt32 ZORDecPlayer_GetSecEmbeddedMixMainAudioScaleTable(
    zorPlayer *player, zorUInt32 speakerMask, zorMainAudioScale table[ZOR_MIX_TABLE_ROWS]);
zorInt32 ZORDecPlayer_GetSecEmbeddedMixCoeffTable(
    zorPlayer *player, zorUInt32 speakerMask, zorUInt32 *columns,
    zorUInt32 table[ZOR_MIX_TABLE_ROWS][ZOR_MIX_COEFF_ROW_WORDS]);
/* Sets the one-to-one mode, refreshes the primary's ES and stereo downmix
 * scales, then reports the primary dial-norm adjustment (dB) and the
 * secondary gain (Q15). 1 with secondary audio on and a CA primary. */
zorInt32 ZORDecPlayer_GetSecGainControl(zorPlayer *player, zorUInt32 oneToOneMode, float *dB,
                                        zorInt32 *gain);

/* ---- Run-time controls ---- */

/* New speaker layout (compact convention) without re-initialising: the
 * mask is stored and every downmixer rebuilt. */
zorInt32 ZORDecPlayer_Reset_SpkrOut_Config(zorPlayer *player, zorUInt32 speakerOutMask);
/* The same from a downmix-configuration text ("-d3/2/1 -l1"); with any bad
 * option nothing changes and 0 is returned. */
zorInt32 ZORDecPlayer_Reset_DMix_Config(zorPlayer *player, const char *text);
/* What the next frames decode: everything, the core only, or the core
 * substream only. */
zorInt32 ZORDecPlayer_DecStream_Native(zorPlayer *player);
zorInt32 ZORDecPlayer_DecStream_Core(zorPlayer *player);
zorInt32 ZORDecPlayer_DecStream_CoreSubStream(zorPlayer *player);
/* 0.0..1.0 (NaN refused), stored in Q30. */
zorInt32 ZORDecPlayer_SetUserMixRatio(zorPlayer *player, double ratio);
zorInt32 ZORDecPlayer_DisableSecAudioMixing(zorPlayer *player, zorUInt32 disable);
zorInt32 ZORDecPlayer_Reset_Solo_Setting(zorPlayer *player);

ZOR_EXTERN_C_END

#endif
