// File mode: files named by the option properties, played through a file
// player the thread makes at its start: layers of one stream, or with "-sec"
// a primary and a secondary file with their four writers. Timed settings.
#include <cstring>
#include <string>

#include "zor_omx_cert.h"
#include "zor_omx_log.h"

namespace {

// Plays files named by four system properties and applies decoder settings at given sample counts.
// zorOmxFileModeStart turns the properties into paths, creates the player and hands it either
// layered files or a primary and secondary pair, depending on sec_dec_flag. After that,
// zorOmxDecodedBlock advances the sample count for each block and lets zorOmxApplyTimedSettings
// apply what has come due. The context owns the player until zorOmxFileModeEnd destroys it.
const char *const kFileProperties[4] = {"media.libplayer.zordecopt", "media.libplayer.zordecopt1",
                                        "media.libplayer.zordecopt2", "media.libplayer.zordecopt3"};

void layeredFiles(ZORDecFilePlayerInstance *player, const std::string (&paths)[4]) {
  static const char *const kLogs[4] = {"layer0:%s rc/%d layer_cnt/%d\n", "layer1:%s rc/%d layer_cnt/%d\n",
                                       "layer2:%s rc/%d layer_cnt/%d\n", "layer3:%s rc/%d layer_cnt/%d\n"};
  zorInt32 rc = 0;
  zorUInt32 layer = 0;
  for (int k = 0; k < 4; ++k) {
    // An empty path uses up no layer number: with only paths 0 and 2 set, path 2 becomes layer 1,
    // though its log line still begins with "layer2".
    if (paths[k].empty()) continue;
    // After the first failure the remaining files are no longer handed to the player.
    if (rc >= 0) {
      rc = ZORDecFilePlayer_SAPI_SetLayeredAudioFile(player, paths[k].c_str(), layer);
      ZOR_OMX_LOG(kLogs[k], paths[k].c_str(), static_cast<int>(rc), static_cast<int>(layer));
    }
    ++layer;
  }
}

// Uses paths 0 and 1 only. The writers are created from the primary path, so without one there are
// none, but the secondary file is still set.
void secondaryFiles(omxZORDecContext *ctx, ZORDecFilePlayerInstance *player, const std::string (&paths)[4]) {
  if (!paths[0].empty()) {
    const zorInt32 rc = ZORDecFilePlayer_SAPI_SetPrimaryFile(player, paths[0].c_str());
    ZOR_OMX_LOG_AT("[%s %d]primary:%s rc/%d\n", paths[0].c_str(), static_cast<int>(rc));
  }
  const zorInt32 rc = ZORDecFilePlayer_SAPI_SetSecondaryFile(player, paths[1].c_str());
  ZOR_OMX_LOG_AT("[%s %d]secondary:%s rc/%d\n", paths[1].c_str(), static_cast<int>(rc));
  if (paths[0].empty())
    ZOR_OMX_LOG_AT("[%s %d]WARNING:no primary file, no writers\n");
  else
    zorOmxCertCreateFileWriters(ctx, paths[0].c_str());
  set_decoder_param(ctx, OmxZORDecFilePlayer_SAPI_getFramePlayer(player));
  ctx->secondaryFileMode = 1;
}

}  // namespace

void zorOmxFileModeStart(omxZORDecContext *ctx) {
  std::string name;
  // The second property alone decides whether file mode starts; a name in the first one is not
  // enough.
  if (zorOmxNameFromProperty(kFileProperties[1], &name) == ZOR_OMX_NAME_NONE) return;
  std::string paths[4];
  const std::string dir = zorOmxDataDirectory();
  bool refused = false;
  for (int k = 0; k < 4; ++k) {
    const zorOmxPropertyName found = zorOmxNameFromProperty(kFileProperties[k], &name);
    // One refused name switches off the whole mode rather than dropping just its own file.
    refused = refused || found == ZOR_OMX_NAME_REFUSED;
    if (found == ZOR_OMX_NAME_OK) paths[k] = dir + name;
  }
  if (refused) {
    ZOR_OMX_LOG_AT("[%s %d]WARNING:file mode off\n");
    return;
  }
  ZORDecFilePlayerInstance *player = nullptr;
  if (ZORDecFilePlayer_SAPI_Create(&player, nullptr, nullptr) != 0 || !player) {
    // A failed create may still have filled in the pointer, so it is released here before giving
    // up.
    if (player) ZORDecFilePlayer_SAPI_Destroy(player);
    ZOR_OMX_LOG_AT("[%s %d]WARNING:no file player, file mode off\n");
    return;
  }
  ctx->filePlayer = player;
  if (!ctx->sec_dec_flag) {
    ctx->layeredFileMode = 1;
    layeredFiles(player, paths);
  } else {
    secondaryFiles(ctx, player, paths);
  }
}

void zorOmxFileModeEnd(omxZORDecContext *ctx) {
  // In either mode: the secondary-file player is not left behind either.
  if (ctx->filePlayer) ZORDecFilePlayer_SAPI_Destroy(ctx->filePlayer);
  // Cleared so that a second call destroys nothing and zorOmxDecodedBlock stops passing timecodes
  // to the player.
  ctx->filePlayer = nullptr;
  ctx->layeredFileMode = 0;
  ctx->secondaryFileMode = 0;
}

void zorOmxDecodedBlock(omxZORDecContext *ctx, const zorPCMDescriptor *pcm) {
  if (ctx->sec_dec_flag == 1 && ctx->filePlayer) OmxZorMixingTimecodeSyncControl(ctx->filePlayer, pcm);
  // Counted before the settings are checked, so a setting takes effect after the block that
  // reaches its count. With blocks of 512 samples, one due at 1000 is applied after the second
  // block, at 1024.
  ctx->samplesDecoded += pcm->numSamples;
  zorOmxApplyTimedSettings(ctx, false);
}

void zorOmxApplyTimedSettings(omxZORDecContext *ctx, bool afterReset) {
  const OMX_U32 count = ctx->ParaSetNum < ZOR_OMX_TIMED_SETTINGS ? ctx->ParaSetNum : ZOR_OMX_TIMED_SETTINGS;
  if (afterReset) {
    // The reset gave the frame player its defaults again.
    for (OMX_U32 k = 0; k < ctx->ParaSetApplied && k < count; ++k) {
      // Only entries already applied are sent again, in their old order; ParaSetApplied does not
      // move, so later ones still wait for their counts.
      const zorOmxTimedSetting &e = ctx->ParaSetDuringDecing[k];
      if (e.setter) e.setter(ctx->framePlayer, static_cast<zorUInt32>(e.value));
    }
    return;
  }
  while (ctx->ParaSetApplied < count) {
    const zorOmxTimedSetting &e = ctx->ParaSetDuringDecing[ctx->ParaSetApplied];
    // Stops at the first entry not yet due, so entries belong in ascending order: behind one at
    // 48000, an entry at 24000 waits until 48000 as well. A count of 0 or less is due at once.
    if (e.samples > 0 && ctx->samplesDecoded < static_cast<uint64_t>(e.samples)) break;
    // An entry without a setter does nothing but is still counted as applied, so it can't block
    // those after it.
    if (e.setter) e.setter(ctx->framePlayer, static_cast<zorUInt32>(e.value));
    ZOR_OMX_LOG_AT("[%s %d]timed setting i/%d type/%d val/%d at %llu samples\n", static_cast<int>(ctx->ParaSetApplied),
                   static_cast<int>(e.type), static_cast<int>(e.value),
                   static_cast<unsigned long long>(ctx->samplesDecoded));
    ++ctx->ParaSetApplied;
  }
}
