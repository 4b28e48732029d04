// Decoder options: the option line of the system properties, the property
// switches, and applying the record's fields to a frame player.
#include "zor_omx_options.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "zor_android_properties.h"
#include "zor_omx_log.h"

// Joins three system properties into one option line, splits it into expanded arguments, and turns
// those into the decoder options of the context, which are later handed to a frame player.
// zorOmxReadDecoderOptions drives the reading: get_argv_argc makes the arguments and raises the
// flags, and the certification flag then chooses between zorOmxParseCertificationOptions and the
// plain property switches. The options record links this to the second half: set_decoder_param
// copies it under formatLock and turns it into calls on the player and the parser. The options
// must therefore be read before they are applied.
#define ZOR_LONG(text) text, static_cast<int>(sizeof text - 1)

// Rows are matched by prefix in table order, and get_argv_argc relies on the positions of the
// "-fn", "-spdif" and "-sec" rows, so rows can't be moved or inserted freely. The tail is kept
// only where withValue is set: "-drc80" becomes "--DRCPercent80", while "-oc1" becomes
// "--DecodeOnlyCore".
const zorOmxOptMapRow dec_opt_map[ZOR_OMX_OPT_ROWS] = {
    {ZOR_LONG("-fn"), ZOR_LONG("-filename="), true},
    {ZOR_LONG("-b"), ZOR_LONG("-b"), true},
    {ZOR_LONG("-spkr"), ZOR_LONG("--SpkrOut"), true},
    {ZOR_LONG("-lfe"), ZOR_LONG("-lfe"), true},
    {ZOR_LONG("-drc"), ZOR_LONG("--DRCPercent"), true},
    {ZOR_LONG("-ndial"), ZOR_LONG("--NoDialNorm"), true},
    {ZOR_LONG("-apst"), ZOR_LONG("--AudioPresentIndex"), true},
    {ZOR_LONG("-masd"), ZOR_LONG("--multipleassetdecode"), false},
    {ZOR_LONG("-acmp"), ZOR_LONG("--AnalogComp"), false},
    {ZOR_LONG("-ndspkrmp"), ZOR_LONG("--NoDecDefaultSpkrRemap"), false},
    {ZOR_LONG("-oc"), ZOR_LONG("--DecodeOnlyCore"), false},
    {ZOR_LONG("-rs"), ZOR_LONG("--ReplaceSet"), true},
    {ZOR_LONG("-aamk"), ZOR_LONG("--activeassetmask"), true},
    {ZOR_LONG("-asamk"), ZOR_LONG("--ActiveSecondaryAssetMask"), true},
    {ZOR_LONG("-digp"), ZOR_LONG("-digitaldeliveryparser"), false},
    {ZOR_LONG("-mulmo"), ZOR_LONG("--multdmixoutput"), true},
    {ZOR_LONG("-tranen"), ZOR_LONG("--transencode"), true},
    {ZOR_LONG("-pridec"), ZOR_LONG("-primarydeconly"), false},
    {ZOR_LONG("-spdif"), ZOR_LONG("-spdifoutput"), false},
    {ZOR_LONG("-sec"), ZOR_LONG("-sec"), false},
    {ZOR_LONG("-dsmp"), ZOR_LONG("-decodesamples"), true},
    {ZOR_LONG("-adsp"), ZOR_LONG("-audiodescpan"), true},
    {ZOR_LONG("-adct"), ZOR_LONG("-audiodesccenter"), true},
    {ZOR_LONG("-adsr"), ZOR_LONG("-audiodescsurround"), true},
    {ZOR_LONG("-adsf"), ZOR_LONG("-audiodescfront"), true},
    {ZOR_LONG("-adfd"), ZOR_LONG("-audiodescfade"), true},
    {ZOR_LONG("-adus"), ZOR_LONG("-audiodescuser"), true},
    {ZOR_LONG("-cadu"), ZOR_LONG("-cleanaudiouser"), true},
    {ZOR_LONG("-cafr"), ZOR_LONG("-cleanaudiofront"), true},
    {ZOR_LONG("-casr"), ZOR_LONG("-cleanaudiosurround"), true},
    {ZOR_LONG("-cact"), ZOR_LONG("-cleanaudiocenter"), true},
    {ZOR_LONG("-upfs"), ZOR_LONG("-upsamplerate"), false},
};

namespace {

// Position of "-sec" in dec_opt_map, counted from 0; it must be changed along with the table.
constexpr int kSecRow = 19;
constexpr int kSpdifRow = 18;
constexpr int kLastSplitRow = 30;  // "-upfs" is never matched

std::atomic<unsigned> g_failAlloc{0};
// Advances only while a failure is armed, since the test for 0 comes first and short-circuits the
// increment.
std::atomic<unsigned> g_allocCount{0};

// The zeroed bytes of calloc supply the terminator that the copying code doesn't write, and they
// make an untouched argument an empty string.
char *allocArgument(std::size_t bytes) {
  const unsigned fail = g_failAlloc.load();
  // fetch_add returns the count before the increment, so adding 1 numbers the allocations from 1.
  // With 2 armed, the first call gets 1 and goes on, the second gets 2 and returns null, and later
  // ones go on again.
  if (fail != 0 && g_allocCount.fetch_add(1) + 1 == fail) return nullptr;
  return static_cast<char *>(std::calloc(1, bytes));
}

bool startsWith(const char *text, const char *prefix, int prefixLen) {
  return std::strncmp(text, prefix, static_cast<std::size_t>(prefixLen)) == 0;
}

// Decimal with optional sign after leading blanks; saturates at the 32-bit
// range instead of overflowing.
OMX_S32 readNumber(const char *text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long v = 0;
  // Stops at the first other character, so "12/5" reads as 12 and a text without digits as 0.
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + (*text - '0');
    // The clamp is one above INT_MAX so that the negated value can still reach the smallest 32-bit
    // number. Clamping after each digit also keeps v from overflowing, however many digits follow.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  // 2147483648 without a minus sign is lowered to 2147483647 here; with one it stays at
  // -2147483648.
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<OMX_S32>(v);
}

// One character read alone as a number.
int readDigit(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// The 32-bit word as the record holds it (sign kept in the wider field).
OMX_U32 word(OMX_S32 v) { return static_cast<OMX_U32>(v); }

// "i/m" or "m" into four bytes; false for an index outside them.
bool readMask(const char *text, OMX_U8 mask[4]) {
  // The mask is built in a local copy, so a refused index leaves the caller's bytes as they were.
  // "2/15" gives {0, 0, 15, 0} and "7" gives {7, 0, 0, 0}. Bytes not named become 0, so a second
  // mask option replaces the first instead of adding to it.
  OMX_U8 bytes[4] = {0, 0, 0, 0};
  const char *slash = std::strchr(text, '/');
  if (slash) {
    const OMX_S32 index = readNumber(text);
    if (index < 0 || index > 3) {
      ZOR_OMX_LOG_AT("[%s %d]WARNING:asset mask byte index %d ignored\n", static_cast<int>(index));
      return false;
    }
    bytes[index] = static_cast<OMX_U8>(readNumber(slash + 1));
  } else {
    bytes[0] = static_cast<OMX_U8>(readNumber(text));
  }
  std::memcpy(mask, bytes, 4);
  return true;
}

// One option whose value is queued in the context's timed table. The range includes both ends, and
// the setter is stored with the value instead of being called during parsing.
struct TimedRow {
  const char *longOpt;
  int longLen;
  OMX_S32 low, high;
  zorInt32 (*setter)(ZORDecFramePlayerInstance *, zorUInt32);
};

// The row number is stored as the entry's type, so the order is part of the data. The names must
// be spelt like the long forms in dec_opt_map, because the parser compares them with the expanded
// arguments.
const TimedRow kTimedRows[10] = {
    {ZOR_LONG("-audiodescpan"), 0, 255, ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionPan},
    {ZOR_LONG("-audiodesccenter"), -128, 127, ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionCenter},
    {ZOR_LONG("-audiodescsurround"), -128, 127, ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionSurround},
    {ZOR_LONG("-audiodescfront"), -128, 127, ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionFront},
    {ZOR_LONG("-audiodescfade"), 0, 255, ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionFade},
    {ZOR_LONG("-audiodescuser"), -128, 127, ZORDecFramePlayer_SAPI_Config_SetSecondaryUserGain},
    {ZOR_LONG("-cleanaudiouser"), -128, 127, ZORDecFramePlayer_SAPI_Config_SetCleanAudioUserGain},
    {ZOR_LONG("-cleanaudiofront"), -128, 127, ZORDecFramePlayer_SAPI_Config_SetCleanAudioFront},
    {ZOR_LONG("-cleanaudiosurround"), -128, 127, ZORDecFramePlayer_SAPI_Config_SetCleanAudioSurround},
    {ZOR_LONG("-cleanaudiocenter"), -128, 127, ZORDecFramePlayer_SAPI_Config_SetCleanAudioCenter},
};

// The comparison is exact and case-sensitive: "TRUE" is not "true". `b` may be null when only one
// text counts.
bool propertyIs(const char *name, const char *a, const char *b) {
  char value[ZOR_PROP_VALUE_MAX] = {};
  __system_property_get(name, value);
  return std::strcmp(value, a) == 0 || (b && std::strcmp(value, b) == 0);
}

// Runs when the certification flag is 0; the split arguments are then freed without being read. It
// starts from the record as it stands and changes only the fields named here.
void readPropertySwitches(omxZORDecContext *ctx, OMX_S32 digitalRaw) {
  OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE &o = ctx->decoderOptions;
  o.nDigitalRaw = word(digitalRaw);
  // Other values leave bSpdifOutput as it was instead of clearing it.
  if (digitalRaw == 1 || digitalRaw == 2) o.bSpdifOutput = 1;

  // Three texts are recognised; anything else, an empty value included, leaves the three
  // transcoding fields untouched.
  char value[ZOR_PROP_VALUE_MAX] = {};
  __system_property_get("persist.sys.zordecopt", value);
  if (std::strcmp(value, "0") == 0) {
    o.TransCodeMode_Memu = 0, o.bTransEncode = 0, o.nTransEncodeMode = 0;
  } else if (std::strcmp(value, "1") == 0) {
    o.TransCodeMode_Memu = 1, o.bTransEncode = 1, o.nTransEncodeMode = 0;
  } else if (std::strcmp(value, "2") == 0) {
    o.TransCodeMode_Memu = 2, o.bTransEncode = 1, o.nTransEncodeMode = 1;
  }

  // Unlike the transcoding fields, this one is reset first, so the property alone decides it.
  o.multipleassetdecodeMenu = 0;
  if (propertyIs("persist.sys.zorMulAsset", "1", "true")) o.multipleassetdecodeMenu = 1;

  o.MultPCMOutMode = 0;
  // The first property counts only when digitalRaw is 0, while the second switches the mode on
  // whatever digitalRaw is. With digitalRaw 1 and "hdmi8" the mode stays 0 unless
  // media.libplayer.zorMulChPcm is "1" or "true".
  if ((propertyIs("media.multich.support.info", "hdmi8", "hdmi6") && digitalRaw == 0) ||
      propertyIs("media.libplayer.zorMulChPcm", "1", "true")) {
    o.MultPCMOutMode = 1;
    // Multichannel output drops the requested speaker layout, in the options and in the context's
    // mask together.
    o.nSpkrOut = 0;
    ctx->speakerMask = 0;
  }
  ZOR_OMX_LOG_AT("[%s %d] multipleassetdecodeMenu/%d TransCodeMode_Memu/%d MultPCMOutMode/%d\n\n",
                 static_cast<int>(o.multipleassetdecodeMenu), static_cast<int>(o.TransCodeMode_Memu),
                 static_cast<int>(o.MultPCMOutMode));
}

}  // namespace

void zorOmxFailOptionAllocation(unsigned k) {
  // The count is cleared before the new number is armed, so that k counts from the next
  // allocation.
  g_allocCount.store(0);
  g_failAlloc.store(k);
}

// Works in two passes: the first only records where each option starts and how long it is, the
// second allocates and expands. "-b24 -spkr2" gives the spans {0, 4} and {5, 6}. *argc is set
// between the passes, so it keeps the full count even when -1 is returned. The two flags are
// raised but not cleared here, so their earlier value matters to the caller.
int get_argv_argc(const char *line, int length, int *argc, char **argv, OMX_U32 *certFlag, OMX_U32 *secFlag) {
  struct Span {
    int start, n;
  };
  Span spans[ZOR_OMX_MAX_ARGS];
  int count = 0;
  // Nulled before anything can fail, so the caller can free the whole array after any result.
  for (int k = 0; k < ZOR_OMX_MAX_ARGS; ++k) argv[k] = nullptr;
  for (int i = 0; i < length - 1 && line[i] != '\0'; ++i) {
    // Text outside an option is skipped. A dash inside a token starts nothing new, because the
    // scan jumps over the whole token: "-cact-3" is one option with the value -3.
    if (line[i] != '-') continue;
    int n = 0;
    while (i + n < length && line[i + n] != '\0' && line[i + n] != ' ') ++n;
    if (count == ZOR_OMX_MAX_ARGS) {
      ZOR_OMX_LOG_AT("[%s %d]WARNING:more than %d options, the rest ignored\n", ZOR_OMX_MAX_ARGS);
      break;
    }
    spans[count++] = {i, n};
    i += n;
  }
  *argc = count;

  int result = 0;
  for (int k = 0; k < count; ++k) {
    const char *arg = line + spans[k].start;
    const int n = spans[k].n;
    const zorOmxOptMapRow &fn = dec_opt_map[0];
    if (n >= fn.shortLen && startsWith(arg, fn.shortOpt, fn.shortLen)) {
      // The 10 characters of "-filename=" plus 128 make 138 bytes.
      const std::size_t room = static_cast<std::size_t>(fn.longLen) + ZOR_OMX_NAME_BYTES;
      char *out = allocArgument(room);
      if (!out) {
        ZOR_OMX_LOG_AT("[%s %d] ERR:malloc  failed\n ");
        return -1;
      }
      argv[k] = out;
      const std::size_t rest = static_cast<std::size_t>(n - fn.shortLen);
      // The comparison is strict to keep a zero byte at the end: a name of 127 characters needs
      // 137 bytes and fits, one of 128 is dropped and the argument stays empty.
      if (fn.longLen + rest < room) {
        std::memcpy(out, fn.longOpt, static_cast<std::size_t>(fn.longLen));
        std::memcpy(out + fn.longLen, arg + fn.shortLen, rest);
      } else {
        ZOR_OMX_LOG_AT("[%s %d]WARNING:file name of %d characters ignored\n", static_cast<int>(rest));
      }
      continue;
    }
    char *out = allocArgument(ZOR_OMX_ARG_BYTES);
    if (!out) {
      ZOR_OMX_LOG_AT("[%s %d] ERR:malloc  failed\n ");
      return -1;
    }
    argv[k] = out;
    // Row 0 was handled above, and the first matching row ends the search. An argument that
    // matches none stays empty but keeps its place in argv.
    for (int r = 1; r <= kLastSplitRow; ++r) {
      // "-log" has no row of its own, so it is tested just before the "-sec" row. The flag it
      // raises stays up even when a later allocation makes the function return -1.
      if (r == kSecRow && n >= 4 && startsWith(arg, "-log", 4)) {
        std::memcpy(out, "-log", 4);
        *certFlag = 1;
        result = 1;
        break;
      }
      const zorOmxOptMapRow &row = dec_opt_map[r];
      if (n < row.shortLen || !startsWith(arg, row.shortOpt, row.shortLen)) continue;
      // "-sec" only raises its flag; its argument stays empty and matches nothing in the parser.
      if (r == kSecRow) {
        *secFlag = 1;
        break;
      }
      const std::size_t rest = row.withValue ? static_cast<std::size_t>(n - row.shortLen) : 0;
      // "--DRCPercent" takes 12 of the 64 bytes, so up to 51 value characters fit before the
      // terminator.
      if (row.longLen + rest < ZOR_OMX_ARG_BYTES) {
        std::memcpy(out, row.longOpt, static_cast<std::size_t>(row.longLen));
        std::memcpy(out + row.longLen, arg + row.shortLen, rest);
      } else {
        ZOR_OMX_LOG_AT("[%s %d]WARNING:option of %d characters ignored\n", n);
      }
      break;
    }
    static_assert(kSpdifRow + 1 == kSecRow, "-log is tried between -spdif and -sec");
  }
  return result;
}

int Get_Filename_From_prop(const char *text, int length, char *name) {
  // The bound leaves room for the three characters of "-fn", which may stand anywhere in the text,
  // not just at the start of an option.
  for (int i = 0; i <= length - 3 && text[i] != '\0'; ++i) {
    if (!startsWith(text + i, "-fn", 3)) continue;
    const char *start = text + i + 3;
    // For "-b24 -fn/a.wav", 14 characters long, i is 5, the name starts at 8 and room is 6, which
    // is also the length returned.
    const int room = length - (i + 3);
    int n = 0;
    while (n < room && start[n] != '\0' && start[n] != ' ') ++n;
    // A name that is too long ends the search; a later "-fn" is not tried.
    if (n >= ZOR_OMX_NAME_BYTES) {
      ZOR_OMX_LOG_AT("[%s %d]WARNING:file name of %d characters ignored\n", n);
      return 0;
    }
    // No terminator is written: the caller's zero-filled buffer supplies it, and the log call
    // below depends on that.
    std::memcpy(name, start, static_cast<std::size_t>(n));
    ZOR_OMX_LOG_AT("[%s %d]INFILE_NAME/%s", name);
    return n;
  }
  return 0;
}

// Arguments are taken in order, so a repeated value option overrides the earlier one, while
// replacement sets and timed settings accumulate. Empty arguments and unlisted names match nothing
// and are passed over.
void zorOmxParseCertificationOptions(omxZORDecContext *ctx, int argc, char **argv) {
  OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE &o = ctx->decoderOptions;
  ZOR_OMX_LOG_AT("[%s %d]Dump mode detect-->start certifation mode setting...\n");
  // These two are set before the loop so that "-b" and "--SpkrOut" can override them; the rest of
  // the record keeps what it held.
  o.nOutputBitWidth = 24;
  o.nSpkrOut = 0;
  // `rest` is set only on a match and then points at the value, which follows the name without a
  // separator.
  auto is = [](const char *arg, const char *longOpt, std::size_t len, const char **rest) {
    if (std::strncmp(arg, longOpt, len) != 0) return false;
    *rest = arg + len;
    return true;
  };
#define ZOR_IS(text) is(arg, text, sizeof text - 1, &rest)
  for (int k = 0; k < argc && k < ZOR_OMX_MAX_ARGS; ++k) {
    const char *arg = argv[k];
    if (!arg) break;  // an allocation failed from here on
    ZOR_OMX_LOG("argv[%d]:%s\n", k, arg);
    const char *rest = nullptr;
    if (ZOR_IS("-b")) {
      const OMX_S32 bits = readNumber(rest);
      if (bits == 16 || bits == 24) {
        o.nOutputBitWidth = word(bits);
      } else {
        ZOR_OMX_LOG_AT("[%s %d]WARNING:output bit width %d ignored\n", static_cast<int>(bits));
      }
    } else if (ZOR_IS("--SpkrOut")) {
      o.nSpkrOut = word(readNumber(rest));
    } else if (ZOR_IS("-lfe")) {
      o.bLFEDmixIntoFront = readNumber(rest) != 0 ? 1 : 0;
    } else if (ZOR_IS("--DRCPercent")) {
      o.nDRCPercent = word(readNumber(rest));
    } else if (ZOR_IS("--NoDialNorm")) {
      o.bDialNorm = readNumber(rest) != 0 ? 1 : 0;
    } else if (ZOR_IS("--AudioPresentIndex")) {
      // One digit, one separator that is not examined, then a number: "2:5" gives substream 2 and
      // presentation 5. With a single character the presentation is 0, since rest + 2 would lie
      // beyond the terminator.
      o.nSubstreamIndex = word(readDigit(rest[0]));
      o.nPresentationIndex = word(rest[0] && rest[1] ? readNumber(rest + 2) : 0);
    } else if (ZOR_IS("--multipleassetdecode")) {
      o.bMultipleAssetDecode = 1;
    } else if (ZOR_IS("--AnalogComp")) {
      o.bAnalogComp = 1;
    } else if (ZOR_IS("--NoDecDefaultSpkrRemap")) {
      o.bNoDecDefaultSpkrRemap = 1;
    } else if (ZOR_IS("--DecodeOnlyCore")) {
      o.bDecodeOnlyCore = 1;
    } else if (ZOR_IS("--ReplaceSet")) {
      // Same layout as the presentation index: "1:12" gives group 1 and set 12. A first character
      // that is no digit reads as 0, which the check below refuses.
      const int group = static_cast<OMX_U8>(readDigit(rest[0]));
      char chSetText[10] = {};
      if (rest[0] && rest[1]) std::strncpy(chSetText, rest + 2, sizeof chSetText - 1);
      const int chSet = static_cast<OMX_U8>(readNumber(chSetText));
      bool accepted = true;
      if (group == 0 || group > 3) {
        ZOR_OMX_LOG("WARNING:Invalid replacement group index designated =%d.\n", group);
        accepted = false;
      }
      if (chSet > 15) {
        ZOR_OMX_LOG("WARNING:Invalid active replacement chset index designated =%d.\n", chSet);
        accepted = false;
      }
      // Tested before the write below, which uses nReplaceSets as its index; a refused pair leaves
      // the count alone.
      if (accepted && o.nReplaceSets >= OMX_AUDIO_ZOR_MAX_REPLACE_SETS) {
        ZOR_OMX_LOG_AT("[%s %d]WARNING:only %d replacement sets, Grp/%d ChSet/%d ignored\n",
                       OMX_AUDIO_ZOR_MAX_REPLACE_SETS, group, chSet);
        accepted = false;
      }
      if (accepted) {
        o.replaceSets[o.nReplaceSets].nGroup = static_cast<OMX_U32>(group);
        o.replaceSets[o.nReplaceSets].nChSet = static_cast<OMX_U32>(chSet);
        ++o.nReplaceSets;
      }
    } else if (ZOR_IS("--activeassetmask")) {
      // A refused index leaves both the flag and the earlier mask in place.
      if (readMask(rest, o.activeAssetMask)) o.bActiveAssetMask = 1;
    } else if (ZOR_IS("--ActiveSecondaryAssetMask")) {
      if (readMask(rest, o.activeSecondaryAssetMask)) o.bActiveSecondaryAssetMask = 1;
    } else if (ZOR_IS("-digitaldeliveryparser")) {
      o.bDigDeliveryParser = 1;
    } else if (ZOR_IS("--multdmixoutput")) {
      o.bMultDmixOutput = 1;
      o.nMultDmixOutputMask = word(readNumber(rest));
    } else if (ZOR_IS("--transencode")) {
      o.bTransEncode = 1;
      o.nTransEncodeMode = word(readNumber(rest));
    } else if (ZOR_IS("-primarydeconly")) {
      o.bPrimaryDecOnly = 1;
    } else if (ZOR_IS("-spdifoutput")) {
      o.bSpdifOutput = 1;
    } else if (ZOR_IS("-decodesamples")) {
      // The sample number goes into the next free entry without using it up; the timed option that
      // follows completes the entry and advances the count. With ParaSetNum at 0,
      // "-decodesamples1000" and then "-audiodescpan10" fill entry 0 with samples 1000, type 0 and
      // value 10.
      if (ctx->ParaSetNum < ZOR_OMX_TIMED_SETTINGS) {
        ctx->ParaSetDuringDecing[ctx->ParaSetNum].samples = readNumber(rest);
      } else {
        ZOR_OMX_LOG_AT("[%s %d]WARNING:more than %d timed settings, the rest ignored\n", ZOR_OMX_TIMED_SETTINGS);
      }
    } else {
      for (int t = 0; t < 10; ++t) {
        const TimedRow &row = kTimedRows[t];
        if (!is(arg, row.longOpt, static_cast<std::size_t>(row.longLen), &rest)) continue;
        if (ctx->ParaSetNum >= ZOR_OMX_TIMED_SETTINGS) {
          ZOR_OMX_LOG_AT("[%s %d]WARNING:more than %d timed settings, the rest ignored\n", ZOR_OMX_TIMED_SETTINGS);
          break;
        }
        zorOmxTimedSetting &entry = ctx->ParaSetDuringDecing[ctx->ParaSetNum];
        entry.type = t;
        entry.value = readNumber(rest);
        // A value out of range has already been written to the entry, but the count doesn't
        // advance, so the next timed option reuses that entry.
        if (entry.value >= row.low && entry.value <= row.high) {
          entry.setter = row.setter;
          ++ctx->ParaSetNum;
        }
        break;
      }
    }
  }
#undef ZOR_IS
  for (OMX_U32 i = 0; i < ctx->ParaSetNum; ++i)
    ZOR_OMX_LOG_AT("[%s %d] i/%d type/%d val/%d\n", static_cast<int>(i), static_cast<int>(ctx->ParaSetDuringDecing[i].type),
                   static_cast<int>(ctx->ParaSetDuringDecing[i].value));
  ZOR_OMX_LOG_AT("[%s %d]Dump mode detect-->certifation mode setting finished...\n");
}

void zorOmxReadDecoderOptions(omxZORDecContext *ctx, OMX_S32 digitalRaw) {
  char line[ZOR_OMX_OPTION_LINE_BYTES] = {};
  char part[ZOR_PROP_VALUE_MAX] = {};
  const char *names[3] = {"media.libplayer.zordecopt", "media.libplayer.zordecopt_more",
                          "media.libplayer.zordecopt_more1"};
  // The values are joined without a blank between them, so an option may run on from one property
  // into the next: "-b2" followed by "4 -lfe1" reads as "-b24 -lfe1".
  for (const char *name : names) {
    // Cleared for each name, so that a lookup that writes nothing can't append the previous value
    // again.
    std::memset(part, 0, sizeof part);
    __system_property_get(name, part);
    // Three values of at most 91 characters always fit the line.
    std::strncat(line, part, sizeof line - 1 - std::strlen(line));
  }
  ZOR_OMX_LOG("dec_opt_prop:%s\n", line);
  char *argv[ZOR_OMX_MAX_ARGS] = {};
  int argc = 0;
  // The result isn't needed: the flags go straight into the context, and after a failed allocation
  // the parser stops at the first null entry.
  get_argv_argc(line, static_cast<int>(std::strlen(line)), &argc, argv, &ctx->dump_wav_flag_cert, &ctx->sec_dec_flag);
  if (!ctx->dump_wav_flag_cert) {
    readPropertySwitches(ctx, digitalRaw);
  } else {
    zorOmxParseCertificationOptions(ctx, argc, argv);
  }
  // Covers the whole array; unused entries are null, which free ignores.
  for (char *arg : argv) std::free(arg);
}

// The speaker, bit width and DRC calls are made each time, the others only when their fields ask
// for them. The result is that of the last call made.
zorInt32 zorOmxApplyBasicSettings(ZORDecFramePlayerInstance *player, const OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE &o) {
  auto u32 = [](OMX_U32 v) { return static_cast<zorUInt32>(v); };
  zorInt32 rc = ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(player, u32(o.nSpkrOut));
  if (o.nSubstreamIndex != 0 || o.nPresentationIndex != 0)
    rc = ZORDecFramePlayer_SAPI_Config_Init_AudioPresentation(player, static_cast<zorInt32>(o.nSubstreamIndex),
                                                              static_cast<zorInt32>(o.nPresentationIndex));
  if (o.bLFEDmixIntoFront == 1) rc = ZORDecFramePlayer_SAPI_Config_Init_Enable_LFE_DMixIntoFront(player);
  rc = ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(player, u32(o.nOutputBitWidth & 0xFFFF));
  rc = ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(player, u32(o.nDRCPercent));
  if (o.bDialNorm == 0) rc = ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(player);
  return rc;
}

// With a player given, that one gets the basic settings and then the optional ones; with null, the
// context's own player gets only the optional ones. The result is that of the last call made, or 0
// when there was none.
OMX_U32 set_decoder_param(omxZORDecContext *ctx, ZORDecFramePlayerInstance *player) {
  pthread_mutex_lock(&ctx->formatLock);
  // Copied under the lock and used after its release, so the lock isn't held during the player
  // calls.
  const OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE o = ctx->decoderOptions;
  pthread_mutex_unlock(&ctx->formatLock);
  const OMX_U32 secondary = ctx->sec_dec_flag;
  zorInt32 rc = 0;
  ZORDecFramePlayerInstance *target = player ? player : ctx->framePlayer;
  auto u32 = [](OMX_U32 v) { return static_cast<zorUInt32>(v); };
  if (player) rc = zorOmxApplyBasicSettings(player, o);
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
  // Keeps the loop inside the array whatever count the record carries.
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
    // Without a secondary decoder the same mask is also given as the primary one. Coming after the
    // bActiveAssetMask call, it is the last primary mask the player receives here.
    if (secondary == 0) rc = ZORDecFramePlayer_SAPI_Config_SetActivatedPrimaryAssets(target, o.activeSecondaryAssetMask);
  }
  if (o.bDigDeliveryParser) {
    ZOR_OMX_LOG_AT("[%s %d]enable -DigDeliveryParse\n");
    // This setting belongs to the context's parser, so it doesn't go to `target`.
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
  // The cast back to signed undoes word(): a stored -1 is negative again and skips the call.
  if (static_cast<OMX_S32>(o.nDigitalRaw) > 0)
    rc = ZORDecFramePlayer_SAPI_Config_Init_DigitalRaw(target, u32(o.nDigitalRaw));
  if (secondary == 1) {
    ZOR_OMX_LOG_AT("[%s %d]enable -secondarydecoder\n");
    rc = ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(target);
  }
  return static_cast<OMX_U32>(rc);
}
