/* What dialogue normalisation and DRC read of the frame being decoded: where
 * the core is carried, which components the asset has, the asset descriptor
 * and the values of the core frame. Whoever drives the decoders (the CA
 * decoder and the frame segmenter) fills one per frame. */
#ifndef ZOR_LEVEL_SOURCES_H
#define ZOR_LEVEL_SOURCES_H

#include "common/zor_substream_asset.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_CORE_MAX_DRC_SUBFRAMES 4
#define ZOR_CORE_MAX_DRC_SUBSUBFRAMES 4

/* The core frame's levels: header dial-norm, Rev2 auxiliary dial-norm and
 * broadcast dynamic range. */
typedef struct zorCoreLevelInfo {
  zorInt8 headerDialNorm;
  zorUInt32 rev2DialNormPresent;
  zorInt8 rev2DialNorm;
  zorUInt32 broadcastDrcPresent;
  zorUInt32 drcVersion; /* 0: the gains are not to be used */
  zorInt32 broadcastDrc[ZOR_CORE_MAX_DRC_SUBFRAMES][ZOR_CORE_MAX_DRC_SUBSUBFRAMES]; /* Q8 dB */
} zorCoreLevelInfo;

typedef struct zorLevelSources {
  const zorCoreLevelInfo *core;   /* null without a CA decoder */
  const zorSubstreamAsset *asset; /* null without an extension-substream asset */
  zorUInt32 coreInCoreStream;
  zorUInt32 coreInSubstream;
  zorUInt32 hasXll;
  zorUInt32 hasLbr;
} zorLevelSources;

ZOR_EXTERN_C_END

#endif
