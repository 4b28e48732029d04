// Applying the decoder options to a frame player. Reading them from the
// system properties and the option line is a first form that leaves the
// initial record as it is.
#include "zor_omx_context.h"
#include "zor_omx_log.h"

void zorOmxReadDecoderOptions(omxZORDecContext * /*ctx*/, OMX_S32 /*digitalRaw*/) {}

OMX_U32 set_decoder_param(omxZORDecContext *ctx, ZORDecFramePlayerInstance *player) {
  pthread_mutex_lock(&ctx->formatLock);
  const OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE o = ctx->decoderOptions;
  pthread_mutex_unlock(&ctx->formatLock);
  zorInt32 rc = 0;
  ZORDecFramePlayerInstance *target = player ? player : ctx->framePlayer;
  auto u32 = [](OMX_U32 v) { return static_cast<zorUInt32>(v); };
  if (player) {
    rc = ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(player, u32(o.nSpkrOut));
    if (o.nSubstreamIndex != 0 || o.nPresentationIndex != 0)
      rc = ZORDecFramePlayer_SAPI_Config_Init_AudioPresentation(player, static_cast<zorInt32>(o.nSubstreamIndex),
                                                                static_cast<zorInt32>(o.nPresentationIndex));
    if (o.bLFEDmixIntoFront == 1) rc = ZORDecFramePlayer_SAPI_Config_Init_Enable_LFE_DMixIntoFront(player);
    rc = ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(player, u32(o.nOutputBitWidth & 0xFFFF));
    rc = ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(player, u32(o.nDRCPercent));
    if (o.bDialNorm == 0) rc = ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(player);
  }
  if (o.bMultipleAssetDecode) {
    ZOR_OMX_LOG_AT("[%s %d]enable --multipleassetdecode\n");
    rc = ZORDecFramePlayer_SAPI_Config_Init_Enable_MultipleAssetDecode(target);
  }
  if (o.bAnalogComp) {
    ZOR_OMX_LOG_AT("[%s %d]enable --AnalogComp\n");
    rc = ZORDecFramePlayer_SAPI_Config_Init_EnableAnalogCompensation(target);
  }
  if (o.bNoDecDefaultSpkrRemap) {
    ZOR_OMX_LOG_AT("[%s %d]enable --DefaultSpkrRemap\n");
    rc = ZORDecFramePlayer_SAPI_Config_Init_DisableDecDefaultSpkrRemap(target);
  }
  if (o.bDecodeOnlyCore) {
    ZOR_OMX_LOG_AT("[%s %d]enable --DecodeOnlyCore\n");
    rc = ZORDecFramePlayer_SAPI_Config_Init_DecodeOnlyCore(target);
  }
  const OMX_U32 sets = o.nReplaceSets < OMX_AUDIO_ZOR_MAX_REPLACE_SETS ? o.nReplaceSets
                                                                       : OMX_AUDIO_ZOR_MAX_REPLACE_SETS;
  for (OMX_U32 k = 0; k < sets; ++k) {
    ZOR_OMX_LOG_AT("[%s %d]ReplaceSet Grp/%d ChSet/%d\n", static_cast<int>(o.replaceSets[k].nGroup),
                   static_cast<int>(o.replaceSets[k].nChSet));
    rc = ZORDecFramePlayer_SAPI_Config_Init_ActiveReplacementSet(target, u32(o.replaceSets[k].nGroup),
                                                                  u32(o.replaceSets[k].nChSet));
  }
  if (o.bActiveAssetMask) {
    ZOR_OMX_LOG_AT("[%s %d]set --Activeassetmask\n");
    rc = ZORDecFramePlayer_SAPI_Config_SetActivatedPrimaryAssets(target, o.activeAssetMask);
  }
  if (o.bActiveSecondaryAssetMask) {
    ZOR_OMX_LOG_AT("[%s %d]set --ActiveSecondaryAssetMask\n");
    rc = ZORDecFramePlayer_SAPI_Config_SetActivatedSecondaryAssets(target, o.activeSecondaryAssetMask);
    if (sec_dec_flag == 0) rc = ZORDecFramePlayer_SAPI_Config_SetActivatedPrimaryAssets(target, o.activeSecondaryAssetMask);
  }
  if (o.bDigDeliveryParser) {
    ZOR_OMX_LOG_AT("[%s %d]enable -DigDeliveryParse\n");
    rc = ZORDecParser_SAPI_SetNoResyncMode(ctx->parser, 1);
  }
  if (o.bMultDmixOutput) {
    ZOR_OMX_LOG_AT("[%s %d]enable --multdmixoutput/0x%0x\n", static_cast<unsigned>(o.nMultDmixOutputMask));
    rc = ZORDecFramePlayer_SAPI_Config_Init_Enable_Multiple_Dmix_Output(target, u32(o.nMultDmixOutputMask));
  }
  if (o.bTransEncode) {
    ZOR_OMX_LOG_AT("[%s %d]enable --transencode/%d\n", static_cast<int>(o.nTransEncodeMode));
    rc = ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncodeMode(target, u32(o.nTransEncodeMode));
  }
  if (o.bPrimaryDecOnly) {
    ZOR_OMX_LOG_AT("[%s %d]enable -primarydeconly\n");
    rc = ZORDecFramePlayer_SAPI_Config_Enable_Primary_Decode_Only(target);
  }
  if (o.bSpdifOutput) {
    ZOR_OMX_LOG_AT("[%s %d]enable -spdifoutput\n");
    rc = ZORDecFramePlayer_SAPI_Config_Init_EnableSPDIFOutput(target);
  }
  if (o.bUpSample == 1) rc = ZORDecFramePlayer_SAPI_Config_Init_UpSampleRate(target, u32(o.nUpSampleRate));
  if (static_cast<OMX_S32>(o.nDigitalRaw) > 0)
    rc = ZORDecFramePlayer_SAPI_Config_Init_DigitalRaw(target, u32(o.nDigitalRaw));
  if (sec_dec_flag == 1) {
    ZOR_OMX_LOG_AT("[%s %d]enable -secondarydecoder\n");
    rc = ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(target);
  }
  return static_cast<OMX_U32>(rc);
}
