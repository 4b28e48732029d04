// Certification dumps: the PCM of the output buffers, trimmed to the
// programme, and the decode's extra outputs, as WAV files in the data
// directory. The writers and counts are process-wide and belong to one
// component at a time.
#include "zor_omx_cert.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "zor_android_properties.h"
#include "zor_file_reader.h"
#include "zor_omx_log.h"
#include "zor_omx_options.h"

namespace {

constexpr const char *kDefaultDirectory = "/data/";

// Guards g_directory; zorOmxDataDirectory hands out a copy, so no caller holds a reference that a
// later change would invalidate.
std::mutex g_directoryLock;
std::string g_directory = kDefaultDirectory;

// Null while the writers are free. A component claims it by compare-and-exchange, and only the
// owner can give it up.
std::atomic<omxZORDecContext *> g_owner{nullptr};

// The owner's state (only the owning component's thread touches it).
ZORDecFileWriterInstance *writer_cert = nullptr;
ZORDecFileWriterInstance *PCMFulFileWriter = nullptr;
ZORDecFileWriterInstance *PCM51FileWriter = nullptr;
ZORDecFileWriterInstance *PCMNon51FileWriter = nullptr;
ZORDecFileWriterInstance *SPDIFFileWriter = nullptr;
OMX_AUDIO_PARAM_PCMMODETYPE pcm_mode_cert;
// The codec delay and the programme length are counted in samples at maxSampleRate_cert. While
// that rate is 0, nothing is trimmed.
OMX_U16 codecDelayMaxFs_cert = 0;
OMX_U32 maxSampleRate_cert = 0;
uint64_t totalSamplesMaxFS_cert = 0;
// Progress through the programme in frames, carried from one output buffer to the next.
uint64_t samples_skipped_cert = 0;
uint64_t samples_written_cert = 0;
// One row of 32-bit samples for each interleaved channel; the descriptor passed to the writer
// points into these rows.
zorInt32 writer_buffer_cert[ZOR_OMX_CERT_CHANNELS][ZOR_OMX_CERT_FRAMES];

// Takes the pointer by reference and nulls it, so destroying twice does no harm.
void destroyWriter(ZORDecFileWriterInstance *&writer) {
  if (writer) ZORDecFileWriter_SAPI_Destroy(writer);
  writer = nullptr;
}

void destroyAllWriters() {
  destroyWriter(writer_cert);
  destroyWriter(PCMFulFileWriter);
  destroyWriter(PCM51FileWriter);
  destroyWriter(PCMNon51FileWriter);
  destroyWriter(SPDIFFileWriter);
}

void clearCounts() {
  codecDelayMaxFs_cert = 0;
  maxSampleRate_cert = 0;
  totalSamplesMaxFS_cert = 0;
  samples_skipped_cert = 0;
  samples_written_cert = 0;
  std::memset(&pcm_mode_cert, 0, sizeof pcm_mode_cert);
}

// Leaving certification mode after a partial set-up: nothing half-made stays.
void releaseWriters(omxZORDecContext *ctx) {
  omxZORDecContext *expected = ctx;
  // A component that does not own the writers must leave them alone: they may be in use by another
  // one's thread.
  if (g_owner.load() != ctx) return;
  destroyAllWriters();
  clearCounts();
  // Ownership is given up last. Released earlier, another component could claim the writers while
  // they are still being destroyed.
  g_owner.compare_exchange_strong(expected, nullptr);
}

// Asks the component for its current PCM format on port 1, the output, through the same call a
// client would use.
OMX_ERRORTYPE refreshPcmMode(OMX_HANDLETYPE handle) {
  std::memset(&pcm_mode_cert, 0, sizeof pcm_mode_cert);
  pcm_mode_cert.nSize = sizeof pcm_mode_cert;
  pcm_mode_cert.nVersion = static_cast<OMX_COMPONENTTYPE *>(handle)->nVersion;
  pcm_mode_cert.nPortIndex = 1;
  return omx_ZORDec_GetParameter(handle, OMX_IndexParamAudioPcm, &pcm_mode_cert);
}

// An empty dir leaves the writer's directory unset. If a later step fails, the writer stays in
// place, and the caller must clean up through releaseWriters.
bool createWriter(ZORDecFileWriterInstance *&writer, const char *name, OMX_U32 mode, const std::string &dir) {
  if (ZORDecFileWriter_SAPI_Create(&writer, name) != 0 || !writer) {
    destroyWriter(writer);
    return false;
  }
  if (!dir.empty() && ZORDecFileWriter_SAPI_Config_Dir(writer, dir.c_str()) != 0) return false;
  return ZORDecFileWriter_SAPI_Config_Mode(writer, static_cast<zorUInt32>(mode), 1) == 0;
}

// The first output buffer with data: the base name, the programme and the
// four certification writers.
bool openWriters(OMX_HANDLETYPE handle, omxZORDecContext *ctx) {
  std::string name;
  // The name is settled before the claim, so a missing or refused name leaves the writers free for
  // others.
  if (zorOmxNameFromProperty("media.libplayer.zordecopt", &name) != ZOR_OMX_NAME_OK) return false;
  if (!zorOmxCertClaimWriters(ctx)) {
    ZOR_OMX_LOG_AT("[%s %d]WARNING:another component writes the certification dumps\n");
    return false;
  }
  const std::string dir = zorOmxDataDirectory();
  // The chain stops at the first failure; releaseWriters then destroys whichever writers were made
  // and drops the claim.
  if (ZORDec_Cert_WavDump_Init(handle, name.c_str()) != 0 ||
      !createWriter(SPDIFFileWriter, name.c_str(), ZOR_FILE_WRITER_MODE_SPDIF, dir) ||
      !createWriter(PCMNon51FileWriter, name.c_str(), ZOR_FILE_WRITER_MODE_DMIX_LESS5, dir) ||
      !createWriter(PCM51FileWriter, name.c_str(), ZOR_FILE_WRITER_MODE_DMIX_6CH, dir)) {
    releaseWriters(ctx);
    return false;
  }
  return true;
}

// The reference is to a field of the context. It is cleared even without a writer, so one decode's
// output is not written again with a later buffer.
void writeExtra(ZORDecFileWriterInstance *writer, zorPCMDescriptor *&output) {
  if (output && writer) ZORDecFileWriter_SAPI_WritePCMData(writer, output);
  output = nullptr;
}

}  // namespace

// A null, empty or overlong path brings back the default. The stored path ends in a slash, which
// lets callers append a file name directly.
void zorOmxSetDataDirectory(const char *directory) {
  std::lock_guard<std::mutex> guard(g_directoryLock);
  if (!directory || !*directory || std::strlen(directory) >= ZOR_FILE_WRITER_MAX_NAME) {
    g_directory = kDefaultDirectory;
    return;
  }
  g_directory = directory;
  if (g_directory.back() != '/') g_directory += '/';
}

std::string zorOmxDataDirectory() {
  std::lock_guard<std::mutex> guard(g_directoryLock);
  return g_directory;
}

// Accepts a name that, appended to a directory, denotes an entry of that directory: "take1"
// passes, while "a/b", "." and ".." do not.
bool zorOmxNameIsOneComponent(const char *name) {
  if (!name || !*name || std::strchr(name, '/')) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Tells apart a property that yields no name from one whose name is refused. *name is written only
// when the result is ZOR_OMX_NAME_OK.
zorOmxPropertyName zorOmxNameFromProperty(const char *property, std::string *name) {
  char value[ZOR_PROP_VALUE_MAX] = {};
  __system_property_get(property, value);
  char found[ZOR_OMX_NAME_BYTES] = {};
  if (Get_Filename_From_prop(value, static_cast<int>(std::strlen(value)), found) <= 0) return ZOR_OMX_NAME_NONE;
  if (!zorOmxNameIsOneComponent(found)) {
    ZOR_OMX_LOG_AT("[%s %d]WARNING:file name %s of %s refused: not a name inside the data directory\n", found,
                   property);
    return ZOR_OMX_NAME_REFUSED;
  }
  *name = found;
  return ZOR_OMX_NAME_OK;
}

// Needs a readable header_info.tmp in the data directory, but not presentation data inside it:
// without that the counts stay 0 and the dump is untrimmed. Returns 0, or -1 with no writer_cert
// left.
OMX_S32 ZORDec_Cert_WavDump_Init(OMX_HANDLETYPE handle, const char *name) {
  clearCounts();
  const std::string path = zorOmxDataDirectory() + "header_info.tmp";
  ZORDecFileReaderInstance *reader = nullptr;
  if (ZORDecFileReader_SAPI_Create(&reader, path.c_str()) != 0) {
    if (reader) ZORDecFileReader_SAPI_Destroy(reader);
    ZOR_OMX_LOG_AT("[%s %d]WARNING:Cannot open %s\n", path.c_str());
    return -1;
  }
  ZORDecAuxBitstreamData *aux = nullptr;
  // The figures are copied out while the reader that supplied them is still alive.
  if (ZORDecFileReader_SAPI_GetAuxBitstreamData(reader, &aux) == 0 && aux && aux->presentationValid) {
    codecDelayMaxFs_cert = aux->presentation.Codec_Delay_At_Max_Fs;
    maxSampleRate_cert = aux->presentation.Max_Sample_Rate_Hz;
    totalSamplesMaxFS_cert = aux->presentation.Num_Samples_Orig_Audio_At_Max_Fs;
    ZOR_OMX_LOG_AT("[%s %d]codecDelayMaxFs_cert/%d maxSampleRate_cert/%d totalSamplesMaxFS_cert/%d\n",
                   static_cast<int>(codecDelayMaxFs_cert), static_cast<int>(maxSampleRate_cert),
                   static_cast<int>(totalSamplesMaxFS_cert));
  }
  ZORDecFileReader_SAPI_Destroy(reader);
  if (ZORDecFileWriter_SAPI_Create(&writer_cert, name) != 0 || !writer_cert) {
    destroyWriter(writer_cert);
    ZOR_OMX_LOG_AT("[%s %d]ERR-->Cannot open output files\n");
    return -1;
  }
  ZORDecFileWriter_SAPI_Config_Dir(writer_cert, zorOmxDataDirectory().c_str());
  // Only proves that the format can be had; zorOmxCertDumpOutput fetches it anew for each buffer.
  if (refreshPcmMode(handle) != OMX_ErrorNone) {
    destroyWriter(writer_cert);
    ZOR_OMX_LOG_AT("[%s %d]ERR-->get pcm_mode_cert failed\n");
    return -1;
  }
  return 0;
}

// Drops the codec delay at the start and whatever lies past the programme's end, then splits the
// interleaved frames into 32-bit channel rows and writes them in parts.
void ZORDec_Cert_WavDump_Write(OMX_HANDLETYPE, ZORDecFileWriterInstance *writer, const OMX_BUFFERHEADERTYPE *header,
                               const OMX_AUDIO_PARAM_PCMMODETYPE *mode) {
  const OMX_U32 channels = mode->nChannels, bits = mode->nBitPerSample, rate = mode->nSamplingRate;
  // Also keeps frameBytes from being 0 in the division below.
  if (channels == 0 || bits == 0) return;
  if ((bits != 16 && bits != 24) || channels > ZOR_OMX_CERT_CHANNELS) {
    ZOR_OMX_LOG_AT("[%s %d]WARNING:block of %u channels at %u bits not dumped\n", static_cast<unsigned>(channels),
                   static_cast<unsigned>(bits));
    return;
  }
  const OMX_U32 width = bits / 8, frameBytes = channels * width;
  // Whole frames only: the division leaves out an incomplete frame at the end.
  uint64_t frames = header->nFilledLen / frameBytes;
  const OMX_U8 *data = header->pBuffer + header->nOffset;

  uint64_t delay = 0, total = 0;
  if (maxSampleRate_cert != 0) {
    // Scales from the maximum rate to the output rate: a delay of 1024 at 192000 Hz becomes 48000
    // * 1024 / 192000 = 256 frames. The total is multiplied in 128 bits, since a 64-bit sample
    // count times the rate may overflow 64 bits.
    delay = static_cast<uint64_t>(rate) * codecDelayMaxFs_cert / maxSampleRate_cert;
    total = static_cast<uint64_t>(static_cast<unsigned __int128>(totalSamplesMaxFS_cert) * rate / maxSampleRate_cert);
  }
  // The delay may span several buffers. With a delay of 256 and buffers of 100 frames, two are
  // skipped whole, then 56 frames of the third, whose last 44 are written.
  if (samples_skipped_cert < delay) {
    const uint64_t n = frames < delay - samples_skipped_cert ? frames : delay - samples_skipped_cert;
    samples_skipped_cert += n;
    frames -= n;
    data += n * frameBytes;
  }
  // With a total of 480000 and 479900 written, a buffer of 256 frames is cut to 100. A total of 0
  // means the length is unknown and nothing is cut. The inner test prevents a wrap when a lower
  // rate has brought the total below the count.
  if (total != 0 && samples_written_cert + frames >= total)
    frames = total > samples_written_cert ? total - samples_written_cert : 0;
  samples_written_cert += frames;
  if (frames == 0) return;

  // Interleaved channel c goes to the slot of its speaker in the mapping.
  zorPCMDescriptor block;
  std::memset(&block, 0, sizeof block);
  OMX_U32 slotOf[ZOR_OMX_CERT_CHANNELS];
  for (OMX_U32 c = 0; c < channels; ++c) {
    // This value, one past the last slot, means that the channel has no speaker; such a channel is
    // left out of the dump.
    slotOf[c] = ZOR_OMX_CHANNEL_TYPES;
    for (OMX_U32 s = 0; s < ZOR_OMX_CHANNEL_TYPES; ++s) {
      // A slot already taken is passed over, so two channels mapped to the same speaker cannot
      // share one slot.
      if (kZorOmxChannelTypes[s] != mode->eChannelMapping[c] || (block.speakerMask & (1u << s))) continue;
      slotOf[c] = s;
      block.speakerMask |= 1u << s;
      block.bitWidth[s] = static_cast<zorUInt16>(bits);
      block.sampleRate[s] = rate;
      // Indexed by slot on the left and by interleaved channel on the right: the conversion loop
      // fills rows by channel.
      block.sampleBuffer[s] = writer_buffer_cert[c];
      break;
    }
  }
  // Blocks longer than the channel buffers go in parts.
  while (frames != 0) {
    const OMX_U32 part = frames < ZOR_OMX_CERT_FRAMES ? static_cast<OMX_U32>(frames) : ZOR_OMX_CERT_FRAMES;
    for (OMX_U32 c = 0; c < channels; ++c) {
      if (slotOf[c] == ZOR_OMX_CHANNEL_TYPES) continue;
      const OMX_U8 *p = data + c * width;
      zorInt32 *out = writer_buffer_cert[c];
      for (OMX_U32 k = 0; k < part; ++k, p += frameBytes) {
        // Samples are little-endian. Shifting the top bit up to bit 31 and back extends the sign:
        // the 16-bit bytes 00 80 give 0x8000, then 0x80000000, then -32768.
        const uint32_t u = width == 3 ? (p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16) : (p[0] | p[1] << 8);
        const int shift = 32 - static_cast<int>(bits);
        out[k] = static_cast<zorInt32>(u << shift) >> shift;
      }
    }
    block.numSamples = part;
    ZORDecFileWriter_SAPI_WritePCMData(writer, &block);
    data += static_cast<uint64_t>(part) * frameBytes;
    frames -= part;
  }
}

// A failed exchange stores the present owner in expected, so a component that already owns the
// writers succeeds again.
bool zorOmxCertClaimWriters(omxZORDecContext *ctx) {
  omxZORDecContext *expected = nullptr;
  return g_owner.compare_exchange_strong(expected, ctx) || expected == ctx;
}

// Makes all four writers or none, and sets no directory on them. A failure also gives up the
// claim, even one the component held before the call.
bool zorOmxCertCreateFileWriters(omxZORDecContext *ctx, const char *name) {
  if (!zorOmxCertClaimWriters(ctx)) {
    ZOR_OMX_LOG_AT("[%s %d]WARNING:another component holds the writers\n");
    return false;
  }
  const std::string none;
  if (createWriter(PCMFulFileWriter, name, ZOR_FILE_WRITER_MODE_PCM, none) &&
      createWriter(PCM51FileWriter, name, ZOR_FILE_WRITER_MODE_DMIX_6CH, none) &&
      createWriter(PCMNon51FileWriter, name, ZOR_FILE_WRITER_MODE_DMIX_LESS5, none) &&
      createWriter(SPDIFFileWriter, name, ZOR_FILE_WRITER_MODE_SPDIF, none))
    return true;
  ZOR_OMX_LOG_AT("[%s %d]WARNING:file writers for %s failed\n", name);
  releaseWriters(ctx);
  return false;
}

void zorOmxCertOpenOutput(OMX_HANDLETYPE handle, omxZORDecContext *ctx) {
  if (!ctx->dump_wav_flag_cert || ctx->certWritersOpened || !ctx->heldOutput || ctx->heldOutput->nFilledLen == 0)
    return;
  // Set before the attempt, so a failed opening is not tried again with every following buffer.
  ctx->certWritersOpened = 1;
  if (!openWriters(handle, ctx)) {
    ZOR_OMX_LOG_AT("[%s %d]WARNING-->set dump_wav_flag_cert/0\n");
    // zorOmxCertDumpOutput tests this flag, so after a failure output buffers are no longer taken
    // for the dump.
    ctx->dump_wav_flag_cert = 0;
  }
}

void zorOmxCertDumpOutput(OMX_HANDLETYPE handle, omxZORDecContext *ctx) {
  OMX_BUFFERHEADERTYPE *out = ctx->heldOutput;
  if (!ctx->dump_wav_flag_cert || !out || out->nFilledLen == 0) return;
  // Fetched for each buffer, because rate, width and channel count may change within a stream. If
  // it fails, the main PCM is skipped, but the extra outputs are still written and the buffer
  // still goes back.
  if (refreshPcmMode(handle) == OMX_ErrorNone) ZORDec_Cert_WavDump_Write(handle, writer_cert, out, &pcm_mode_cert);
  writeExtra(PCMNon51FileWriter, ctx->extraOutB);
  writeExtra(PCM51FileWriter, ctx->extraOutA);
  writeExtra(SPDIFFileWriter, ctx->spdifOut);
  // Back empty, at the offset it came with.
  out->nFilledLen = 0;
  if (ctx->PktPcmRawFlag) out->nOffset -= 4;
  // The context lets go of the header before it is returned, since the client may reuse or free it
  // from then on.
  ctx->heldOutput = nullptr;
  ctx->outputRoom = 0;
  omx_ZORDec_ReturnOutputBuffer(handle, ctx, out);
}

// Releases the writers if this component owns them and allows a later run to open them again. The
// decode settings below are reset only if the run was still in dump mode.
void zorOmxCertThreadEnd(omxZORDecContext *ctx) {
  releaseWriters(ctx);
  ctx->certWritersOpened = 0;
  if (!ctx->dump_wav_flag_cert) return;
  ctx->sec_dec_flag = 0;
  ctx->ParaSetNum = 0;
  ctx->ParaSetApplied = 0;
  std::memset(ctx->ParaSetDuringDecing, 0, sizeof ctx->ParaSetDuringDecing);
  ctx->dump_wav_flag_cert = 0;
}
