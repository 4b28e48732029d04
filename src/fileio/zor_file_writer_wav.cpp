// The WAV output set: naming and opening the files of a speaker layout,
// interleaving blocks into them, closing them.
#include "fileio/zor_file_writer_wav.h"

#include <cstdio>
#include <cstring>

#include "common/zor_debug.h"
#include "core/zor_core_output.h"

namespace {

// Turns a block's speaker mask into a set of WAV files and writes the block's samples to them,
// interleaved as 16-bit or 24-bit little-endian data. Opening splits the mask into one mask per
// file, either through the speaker table or, for numbered output, by taking speakers from the
// lowest slot up. It records in the set what each later write needs, so the config is no longer
// read after that. In named output the index into the set is the table row; in numbered output it
// is the file's number. Closing evens out odd data lengths and clears the handles.
constexpr zorUInt32 S = ZOR_WAV_OUTPUT_SILENT_SLOT;
constexpr zorUInt32 kSlots = ZOR_PCM_NUM_SLOTS;
// With S at 28 this is 0x0FFFFFFF; mask bits above it are dropped before speakers are assigned to
// files.
constexpr zorUInt32 kSpeakerBits = (1u << S) - 1;  // slots 0..27
constexpr zorUInt32 kCentre = 0x1, kLfe1 = 0x20;
// Samples are stored in at most three bytes, so a wider format is declared as 24 bits to match the
// data.
constexpr zorUInt32 kMaxWavBits = 24;
// Leaves room for a stem plus suffix; a name that still does not fit is refused through fits.
constexpr zorUInt32 kNameBytes = 2 * ZOR_WAV_OUTPUT_PATH_BYTES;

}  // namespace

// Speaker table: pairs first (the centre with LFE1, Cs or Ch, then the
// symmetric pairs, Lt/Rt and headphone pairs, then halves padded with a
// silent channel), then single speakers.
extern "C" constexpr zorWavOutputRow zorWavOutputTable[ZOR_WAV_OUTPUT_ROWS] = {
    {0x21, {0, 5}, 2, "_C_LFE1.wav", 0},        {0x41, {0, 6}, 2, "_C_Cs.wav", 0},
    {0x4001, {0, 14}, 2, "_C_Ch.wav", 0},       {0x6, {1, 2}, 2, "_L_R.wav", 0},
    {0x18, {3, 4}, 2, "_Ls_Rs.wav", 0},         {0x4040, {6, 14}, 2, "_Cs_Ch.wav", 0},
    {0x80040, {6, 19}, 2, "_Cs_Oh.wav", 0},     {0xA000, {13, 15}, 2, "_Lh_Rh.wav", 0},
    {0x180, {7, 8}, 2, "_Lsr_Rsr.wav", 0},      {0x1800, {11, 12}, 2, "_Lc_Rc.wav", 0},
    {0x60000, {17, 18}, 2, "_Lw_Rw.wav", 0},    {0x600, {9, 10}, 2, "_Lss_Rss.wav", 0},
    {0x300000, {20, 21}, 2, "_Lhs_Rhs.wav", 0}, {0x1800000, {23, 24}, 2, "_Lhr_Rhr.wav", 0},
    {0xC000000, {26, 27}, 2, "_Llf_Rlf.wav", 0}, {0x6, {1, 2}, 2, "_Lt_Rt.wav", 2},
    {0x6, {1, 2}, 2, "_Lhp_Rhp.wav", 4},        {0x480000, {19, 22}, 2, "_Oh_Chr.wav", 0},
    {0x1, {0, S}, 2, "_C_0.wav", 0},            {0x40, {6, S}, 2, "_Cs_0.wav", 0},
    {0x4000, {14, S}, 2, "_Ch_0.wav", 0},       {0x80000, {19, S}, 2, "_Oh_0.wav", 0},
    {0x400000, {22, S}, 2, "_Chr_0.wav", 0},    {0x2000000, {25, S}, 2, "_Clf_0.wav", 0},
    {0x20, {S, 5}, 2, "_0_LFE1.wav", 0},        {0x20, {S, 5}, 2, "_0_LFE1.wav", 2},
    {0x10000, {S, 16}, 2, "_0_LFE2.wav", 0},    {0x2, {1, S}, 1, "L.wav", 0},
    {0x4, {2, S}, 1, "R.wav", 0},               {0x8, {3, S}, 1, "Ls.wav", 0},
    {0x10, {4, S}, 1, "Rs.wav", 0},             {0x1, {0, S}, 1, "C.wav", 0},
    {0x20, {5, S}, 1, "LFE1.wav", 0},           {0x20, {5, S}, 1, "LFE1.wav", 2},
    {0x2000, {13, S}, 1, "Lh.wav", 0},          {0x8000, {15, S}, 1, "Rh.wav", 0},
    {0x80, {7, S}, 1, "Lsr.wav", 0},            {0x100, {8, S}, 1, "Rsr.wav", 0},
    {0x800, {11, S}, 1, "Lc.wav", 0},           {0x1000, {12, S}, 1, "Rc.wav", 0},
    {0x20000, {17, S}, 1, "Lw.wav", 0},         {0x40000, {18, S}, 1, "Rw.wav", 0},
    {0x200, {9, S}, 1, "Lss.wav", 0},           {0x400, {10, S}, 1, "Rss.wav", 0},
    {0x100000, {20, S}, 1, "Lhs.wav", 0},       {0x200000, {21, S}, 1, "Rhs.wav", 0},
    {0x800000, {23, S}, 1, "Lhr.wav", 0},       {0x1000000, {24, S}, 1, "Rhr.wav", 0},
    {0x40, {6, S}, 1, "Cs.wav", 0},             {0x10000, {16, S}, 1, "LFE2.wav", 0},
    {0x4000, {14, S}, 1, "Ch.wav", 0},          {0x400000, {22, S}, 1, "Chr.wav", 0},
    {0x4000000, {26, S}, 1, "Llf.wav", 0},      {0x8000000, {27, S}, 1, "Rlf.wav", 0},
    {0x80000, {19, S}, 1, "Oh.wav", 0},         {0x2000000, {25, S}, 1, "Clf.wav", 0},
    {0x2, {1, S}, 1, "Lt.wav", 2},              {0x4, {2, S}, 1, "Rt.wav", 2},
    {0x2, {1, S}, 1, "Lhp.wav", 4},             {0x4, {2, S}, 1, "Rhp.wav", 4},
};

namespace {

// A reference to the array, not a pointer, keeps the row count in the type, which the range-based
// loops over the table need.
constexpr const zorWavOutputRow (&kTable)[ZOR_WAV_OUTPUT_ROWS] = zorWavOutputTable;

// Every row names exactly the speakers of its slots.
constexpr bool tableConsistent() {
  // Rebuilds each mask from its slots: {0, 5} gives 1 | 0x20 = 0x21, and {S, 5} gives 0x20 because
  // the silent slot adds no bit.
  for (const zorWavOutputRow &r : kTable) {
    zorUInt32 m = 0;
    for (int c = 0; c < 2; ++c)
      if (r.slots[c] != S) m |= 1u << r.slots[c];
    // A one-channel row must hold its speaker in the first slot, as the write loop reads only that
    // slot when channels is 1.
    if (m != r.mask || (r.channels == 1 && r.slots[1] != S) || r.channels < 1 || r.channels > 2) return false;
  }
  return true;
}
static_assert(tableConsistent(), "speaker table rows and slots disagree");

// The zero test is needed because __builtin_ctz is undefined for 0; an empty mask yields the
// silent slot. Mask 0x28 gives 3.
int lowestSlot(zorUInt32 mask) { return mask ? __builtin_ctz(mask) : static_cast<int>(S); }

// The name without its extension: the last "." of the file part only.
void stemOf(const char *name, char *out, size_t bytes) {
  std::snprintf(out, bytes, "%s", name);
  char *slash = std::strrchr(out, '/');
  char *back = std::strrchr(out, '\\');
  if (back > slash) slash = back;
  // Searching from the last separator keeps dots in directory names: "a.b/take" stays whole, while
  // "a.b/take.wav" becomes "a.b/take".
  char *dot = std::strrchr(slash ? slash : out, '.');
  if (dot) *dot = '\0';
}

// snprintf returns the length the full text needs without its terminator, so a result equal to the
// buffer size already means a cut name. Negative results are errors.
bool fits(int n, size_t bytes) { return n >= 0 && static_cast<size_t>(n) < bytes; }

// Cleans up after a failed open. It goes by the handle and not by isOpen, so it also closes a file
// whose header could not be written.
void closeAll(zorOutputWavFileSet *set) {
  for (zorUInt32 r = 0; r < ZOR_WAV_OUTPUT_ROWS; ++r) {
    if (set->file[r]) std::fclose(set->file[r]);
    set->file[r] = nullptr;
    set->isOpen[r] = 0;
  }
}

bool openSlot(zorOutputWavFileSet *set, zorUInt32 r, const zorDecoderIOParameters *io, const char *name,
              zorUInt16 channels, zorUInt32 rate, zorUInt32 bits) {
  FILE *f = zorOpenOutputFile(io, name);
  if (!f) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to open file %s", name);
    return false;
  }
  // Stored before the header is written, so that closeAll finds the handle if the next step fails.
  set->file[r] = f;
  if (bits > kMaxWavBits) bits = kMaxWavBits;
  if (!zorWavFileInitWrite(f, &set->wavInfo[r], channels, rate, static_cast<zorUInt16>(bits),
                           &set->bytesWritten[r])) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to initialise wav file %s", name);
    return false;
  }
  // Set last: the write loop skips a file until its header is in place.
  set->isOpen[r] = 1;
  return true;
}

}  // namespace

extern "C" {


void zorInitialiseWavFileConfig(zorWavFileConfig *config, zorPCMDescriptor *block) {
  ZOR_CHECK_PTR_VOID(config);
  ZOR_CHECK_PTR_VOID(block);
  std::memset(config, 0, sizeof *config);
  // Slot 0 takes the first non-zero width among the higher slots, written into the caller's block.
  // With slot 0 at 0 and slot 1 at 24, slot 0 becomes 24; if all are 0 it stays 0.
  for (zorUInt32 s = 1; s < kSlots && block->bitWidth[0] == 0; ++s)
    if (block->bitWidth[s] != 0) block->bitWidth[0] = block->bitWidth[s];
  // Searched apart from the width, so rate and width may come from different slots.
  for (zorUInt32 s = 1; s < kSlots && block->sampleRate[0] == 0; ++s)
    if (block->sampleRate[s] != 0) block->sampleRate[0] = block->sampleRate[s];
  std::memcpy(config->bitWidth, block->bitWidth, sizeof config->bitWidth);
  std::memcpy(config->sampleRate, block->sampleRate, sizeof config->sampleRate);
  // Flag value 1 selects numbered files, which bypass the speaker table; the table's own rows use
  // the values 0, 2 and 4.
  config->numberedFiles = block->flags == 1 ? 1 : 0;
}

// Fills one mask per file. channelsPerFile goes in as the wish and comes back as the result: 2 can
// drop to 1, so callers must use the returned value for names and headers. fileMasks needs room
// for kSlots entries.
void zorSeperateCombinedSpeakerMask(zorUInt32 fileMasks[ZOR_PCM_NUM_SLOTS], const zorPCMDescriptor *block,
                                    zorUInt32 *channelsPerFile, zorUInt32 numbered, zorUInt32 *fileCount) {
  ZOR_CHECK_PTR_VOID(fileMasks);
  ZOR_CHECK_PTR_VOID(block);
  ZOR_CHECK_PTR_VOID(channelsPerFile);
  ZOR_CHECK_PTR_VOID(fileCount);
  const zorUInt32 mask = block->speakerMask & kSpeakerBits;
  const zorUInt32 speakers = zorDecoderGetNumSpkrOutFromSpkrOutMask(mask, 0);
  // Two channels in one file share a width and a rate, so one mismatch anywhere in the layout
  // turns pairing off for all files. L at 48000 and R at 96000 end up in separate files.
  if (*channelsPerFile == 2) {
    zorUInt32 width = 0, rate = 0;
    for (zorUInt32 s = 0; s < S; ++s) {
      // Speakers without a width are left out of the comparison, as they say nothing about the
      // format.
      if (!(mask >> s & 1u) || block->bitWidth[s] == 0) continue;
      if (width == 0) {
        width = block->bitWidth[s];
        rate = block->sampleRate[s];
      } else if (block->bitWidth[s] != width || (block->sampleRate[s] != 0 && block->sampleRate[s] != rate)) {
        *channelsPerFile = 1;
      }
    }
  }
  // Runs at most twice, since a one-channel pass returns. For named mask 0x3 with flags 0, the
  // pair pass puts the centre beside silence but finds no two-channel row for L alone; the second
  // pass then yields 0x2 and 0x1.
  for (;;) {
    // Cleared on each pass, so masks from an abandoned pair pass do not remain.
    std::memset(fileMasks, 0, sizeof(zorUInt32) * kSlots);
    const zorUInt32 perFile = *channelsPerFile;
    *fileCount = perFile == 2 ? (speakers + 1) / 2 : speakers;
    zorUInt32 remaining = mask, n = 0;
    if (numbered) {
      // Takes speakers from the lowest bit up. With pairs, mask 0x26 makes two files: the first
      // gets 0x2 and 0x4, the second only 0x20.
      for (zorUInt32 k = 0; k < *fileCount && k < kSlots; ++k)
        for (zorUInt32 c = 0; c < perFile && remaining; ++c) {
          // Anding a value with its negation leaves the lowest set bit: 0x26 gives 0x2.
          const zorUInt32 bit = remaining & (0u - remaining);
          fileMasks[k] |= bit;
          remaining &= ~bit;
        }
      return;
    }
    // Table order decides, since each match removes its speakers from the rest. In pairs with
    // flags 0, mask 0x3F loses 0x21, then 0x6, then 0x18, giving three files. Moving the
    // half-silent rows ahead of the pairs would split those pairs.
    for (const zorWavOutputRow &r : kTable) {
      // Flags must match exactly: mask 0x6 has three pair rows, for flags 0, 2 and 4, which differ
      // in file name.
      if (r.channels != perFile || (remaining & r.mask) != r.mask || r.flags != block->flags) continue;
      // Below 8 speakers the centre goes with LFE1 or alone.
      if (speakers != 8 && (r.mask & kCentre) && (r.mask & ~(kCentre | kLfe1))) continue;
      if (n < kSlots) fileMasks[n++] = r.mask;
      remaining &= ~r.mask;
    }
    // A speaker no pair takes would be lost: one file per speaker instead.
    if (remaining == 0 || perFile == 1) return;
    *channelsPerFile = 1;
  }
}

// A configured directory replaces any path in the name: "out" with "in/take.wav" opens
// "out/take.wav". Without one, the path in the name is kept.
FILE *zorOpenOutputFile(const zorDecoderIOParameters *io, const char *name) {
  ZOR_CHECK_PTR(io, nullptr);
  ZOR_CHECK_PTR(name, nullptr);
  constexpr size_t kPath = ZOR_WAV_OUTPUT_PATH_BYTES;
  char path[kPath] = {};
  const char *slash = std::strrchr(name, '/');
  // A backslash counts as a separator only when the name has no forward slash.
  if (!slash) slash = std::strrchr(name, '\\');
  const char *file = slash ? slash + 1 : name;
  size_t used = 0;
  if (io->outputDir[0] != '\0') {
    // The directory is known not to be empty here, so indexing at used - 1 stays inside it.
    used = strnlen(io->outputDir, sizeof io->outputDir);
    const bool endsInSeparator = io->outputDir[used - 1] == '/' || io->outputDir[used - 1] == '\\';
    // A path that does not fit is refused rather than opened cut short.
    if (used >= kPath - 1 || (!endsInSeparator && used >= kPath - 2)) {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Absolute output path too long for path buffer");
      return nullptr;
    }
    std::memcpy(path, io->outputDir, used);
    if (!endsInSeparator) path[used++] = '/';
  } else if (slash) {
    // The length includes the separator, so the file part can follow directly.
    used = static_cast<size_t>(file - name);
    if (used >= kPath) {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Absolute output path too long for path buffer");
      return nullptr;
    }
    std::memcpy(path, name, used);
  }
  const size_t fileLength = std::strlen(file);
  if (used + fileLength >= kPath - 1) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Absolute output path too long for path buffer");
    return nullptr;
  }
  // The extra byte copies the terminator.
  std::memcpy(path + used, file, fileLength + 1);
  ZOR_DEBUG(ZOR_DEBUG_DETAIL, "Opening output file %s", path);
  // Mode "wb+" empties an existing file of that name, and binary mode keeps sample bytes from
  // being altered as line ends.
  return std::fopen(path, "wb+");
}

zorInt32 zorOpenOutputWavFiles(zorWavFileConfig *config, zorOutputWavFileSet *set, const zorPCMDescriptor *block,
                               const zorDecoderIOParameters *io) {
  ZOR_CHECK_PTR(config, 0);
  ZOR_CHECK_PTR(set, 0);
  ZOR_CHECK_PTR(block, 0);
  ZOR_CHECK_PTR(io, 0);
  // Handles are reset without being closed, so a set that still holds open files must be closed
  // first. The reset also lets closeAll run on a set that was never initialised.
  for (zorUInt32 r = 0; r < ZOR_WAV_OUTPUT_ROWS; ++r) {
    set->isOpen[r] = 0;
    set->file[r] = nullptr;
  }
  zorUInt32 perFile = io->pairedFiles ? 2 : 1;
  zorUInt32 numbered = config->numberedFiles;
  // The S/PDIF name has no number or speaker in it, so this mode goes through the named branch
  // with two channels per file.
  if (io->spdifFile) {
    perFile = 2;
    numbered = 0;
  }
  set->spdifFile = io->spdifFile;
  set->dmixLess5Ch = io->dmixLess5Ch;
  set->dmix6Ch = io->dmix6Ch;
  // The write loop uses this to choose between the recorded slots and the table's slots.
  set->numbered = numbered;
  zorUInt32 count = 0;
  // perFile may come back as 1; the row match, names and headers below depend on the updated
  // value.
  zorSeperateCombinedSpeakerMask(config->fileMask, block, &perFile, numbered, &count);

  char stem[kNameBytes];
  stemOf(io->outputName, stem, sizeof stem);
  char name[kNameBytes];
  bool ok = true;
  if (!numbered) {
    for (zorUInt32 r = 0; r < ZOR_WAV_OUTPUT_ROWS && ok; ++r) {
      const zorWavOutputRow &row = kTable[r];
      for (zorUInt32 k = 0; k < kSlots && ok; ++k) {
        if (config->fileMask[k] == 0 || config->fileMask[k] != row.mask) continue;
        // Several rows share a mask, so flags and channel count settle which one is meant: 0x1 is
        // "_C_0.wav" with two channels and "C.wav" with one.
        if (row.flags != block->flags || row.channels != perFile || set->isOpen[r]) continue;
        int n;
        if (set->spdifFile)
          n = std::snprintf(name, sizeof name, "%s_SPDIF.wav", stem);
        else if (set->dmixLess5Ch)
          n = std::snprintf(name, sizeof name, "%s_MultDmixLess5xCh%s", stem, row.suffix);
        else if (set->dmix6Ch)
          n = std::snprintf(name, sizeof name, "%s_MultDmix6Ch%s", stem, row.suffix);
        else
          n = std::snprintf(name, sizeof name, "%s%s", stem, row.suffix);
        // Rate and width come from the row's real speaker: "_0_LFE1.wav" has silence first, so
        // slot 5 is used.
        const zorUInt32 slot = row.slots[0] != S ? row.slots[0] : row.slots[1];
        // The name is tested first, so a cut name never reaches the open call.
        ok = fits(n, sizeof name) &&
             openSlot(set, r, io, name, row.channels, config->sampleRate[slot], config->bitWidth[slot]);
      }
    }
  } else {
    zorUInt32 n = 0;
    // n counts channels while k counts files. Three speakers in pairs give "_0_1.wav" and then
    // "_2_Empty.wav"; one per file gives 0, 1 and 2.
    for (zorUInt32 k = 0; k < count && k < kSlots && ok; n += perFile, ++k) {
      if (set->isOpen[k]) continue;
      const zorUInt32 m = config->fileMask[k];
      const int speakers = __builtin_popcount(m);
      int written;
      if (perFile == 2 && speakers != 2)
        written = std::snprintf(name, sizeof name, "%s_%u_Empty.wav", stem, static_cast<unsigned>(n));
      else if (perFile == 2)
        written = std::snprintf(name, sizeof name, "%s_%u_%u.wav", stem, static_cast<unsigned>(n),
                                static_cast<unsigned>(n + 1));
      else
        written = std::snprintf(name, sizeof name, "%s_%u.wav", stem, static_cast<unsigned>(n));
      // Each file takes the rate and width of its own first speaker.
      const int first = lowestSlot(m);
      // m & (m - 1) clears the lowest bit: 0x6 becomes 0x4, so the second slot is 2. With a single
      // speaker nothing is left and the result is the silent slot.
      const int second = lowestSlot(m & (m - 1));
      set->numberedSlots[k][0] = static_cast<zorUInt8>(first);
      set->numberedSlots[k][1] = static_cast<zorUInt8>(second);
      set->numberedChannels[k] = static_cast<zorUInt8>(perFile);
      // An empty mask has no speaker to take a format from, so the file's own index, which is
      // below kSlots, is used as the slot.
      const zorUInt32 ref = first != static_cast<int>(S) ? static_cast<zorUInt32>(first) : k;
      ok = fits(written, sizeof name) && openSlot(set, k, io, name, static_cast<zorUInt16>(perFile),
                                                  config->sampleRate[ref], config->bitWidth[ref]);
    }
  }
  // Opening is all or nothing for the handles, but files already created stay on disk.
  if (!ok) closeAll(set);
  return ok ? 1 : 0;
}

// Lets side and side-surround speakers stand in for each other when a block lacks the wanted
// buffer: a file opened for Ls receives Lss. It takes one step only, so the slot returned may have
// no buffer either, and silence is then written.
zorUInt32 zorSpeakerFallback(const zorPCMDescriptor *block, zorUInt32 slot) {
  ZOR_CHECK_PTR(block, slot);
  if (slot >= kSlots || block->sampleBuffer[slot] != nullptr) return slot;
  switch (slot) {
    case ZOR_PCM_SLOT_LS: return ZOR_PCM_SLOT_LSS;
    case ZOR_PCM_SLOT_RS: return ZOR_PCM_SLOT_RSS;
    case ZOR_PCM_SLOT_LSS: return ZOR_PCM_SLOT_LS;
    case ZOR_PCM_SLOT_RSS: return ZOR_PCM_SLOT_RS;
    default: return slot;
  }
}

zorInt32 zorWriteToOutputWavFiles(zorOutputWavFileSet *set, const zorPCMDescriptor *block) {
  ZOR_CHECK_PTR(set, 0);
  ZOR_CHECK_PTR(block, 0);
  zorInt32 result = 1;
  for (zorUInt32 r = 0; r < ZOR_WAV_OUTPUT_ROWS; ++r) {
    if (!set->isOpen[r] || !set->file[r]) continue;
    // Must agree with the header: 16 bits take two bytes, any other depth three.
    const zorUInt32 bytesPerSample = set->wavInfo[r].bitsPerSample == 16 ? 2 : 3;
    zorUInt32 channels, slots[2];
    if (set->numbered) {
      channels = set->numberedChannels[r];
      slots[0] = set->numberedSlots[r][0];
      slots[1] = set->numberedSlots[r][1];
    } else {
      channels = kTable[r].channels;
      slots[0] = zorSpeakerFallback(block, kTable[r].slots[0]);
      slots[1] = zorSpeakerFallback(block, kTable[r].slots[1]);
    }
    // A null source stands for silence, both for the silent slot and for a speaker without a
    // buffer in this block, so the channel count stays that of the header.
    const zorInt32 *src[2] = {nullptr, nullptr};
    zorUInt32 width[2] = {0, 0};
    for (zorUInt32 c = 0; c < channels; ++c)
      if (slots[c] < S) {
        src[c] = block->sampleBuffer[slots[c]];
        // The width is that of the current block, which may differ from the one the file was
        // opened with.
        width[c] = block->bitWidth[slots[c]];
      }
    for (zorUInt32 done = 0; done < block->numSamples;) {
      zorUInt32 frames = block->numSamples - done;
      // Limits each pass to what the interleave buffer takes; a frame needs up to 6 bytes, two
      // channels of three.
      if (frames > ZOR_WAV_OUTPUT_CHUNK_FRAMES) frames = ZOR_WAV_OUTPUT_CHUNK_FRAMES;
      std::memset(set->interleave, 0, sizeof set->interleave);
      zorUInt8 *out = set->interleave;
      for (zorUInt32 t = 0; t < frames; ++t)
        for (zorUInt32 c = 0; c < channels; ++c) {
          // Unsigned, so the shifts below act on the plain bit pattern. A 24-bit sample 0x123456
          // goes out as 56 34 12 in a 24-bit file and as 34 12, its upper 16 bits, in a 16-bit
          // file. A 16-bit sample 0x1234 keeps both bytes: 34 12.
          const zorUInt32 v = src[c] ? static_cast<zorUInt32>(src[c][done + t]) : 0;
          if (bytesPerSample == 3) {
            *out++ = static_cast<zorUInt8>(v);
            *out++ = static_cast<zorUInt8>(v >> 8);
            *out++ = static_cast<zorUInt8>(v >> 16);
          } else if (width[c] == 16) {
            *out++ = static_cast<zorUInt8>(v);
            *out++ = static_cast<zorUInt8>(v >> 8);
          } else {
            *out++ = static_cast<zorUInt8>(v >> 8);
            *out++ = static_cast<zorUInt8>(v >> 16);
          }
        }
      const zorUInt32 bytes = static_cast<zorUInt32>(out - set->interleave);
      result = zorWavFileWrite(set->file[r], set->interleave, bytes, &set->wavInfo[r], 1);
      // Stops at the first failure, so files earlier in the set already hold this block and later
      // ones do not.
      if (!result) return 0;
      // Closing looks at whether this total is odd, as with one 24-bit channel of 3 samples: 9
      // bytes.
      set->bytesWritten[r] += bytes;
      done += frames;
    }
  }
  return result;
}

void zorCloseOutputWavFiles(zorOutputWavFileSet *set) {
  ZOR_CHECK_PTR_VOID(set);
  static const zorUInt8 kFill = 0;
  for (zorUInt32 r = 0; r < ZOR_WAV_OUTPUT_ROWS; ++r) {
    if (!set->file[r]) continue;
    // Odd data is followed by a fill byte that the RIFF length counts.
    if (set->bytesWritten[r] & 1u) zorWavFileWrite(set->file[r], &kFill, 1, &set->wavInfo[r], 0);
    std::fclose(set->file[r]);
    // A cleared handle makes a second close of the same set harmless.
    set->file[r] = nullptr;
  }
  for (zorUInt32 r = 0; r < ZOR_WAV_OUTPUT_ROWS; ++r) set->isOpen[r] = 0;
}

// ---- The player's debug outputs ----

}  // extern "C"

namespace {

zorInt32 openDebug(zorOutputWavFileSet *set, const char *name, zorUInt32 pairs, zorUInt32 spdif,
                   zorPCMDescriptor *block) {
  ZOR_CHECK_PTR(set, 0);
  ZOR_CHECK_PTR(name, 0);
  ZOR_CHECK_PTR(block, 0);
  zorDecoderIOParameters io;
  zorDecoderInitialiseIOParameters(&io);
  std::snprintf(io.outputName, sizeof io.outputName, "%s", name);
  // S/PDIF forces pairs; otherwise only the value 1 does.
  io.pairedFiles = spdif ? 1 : (pairs == 1 ? 1 : 0);
  io.spdifFile = spdif;
  // May live on the stack, since the set itself keeps what writing and closing need.
  zorWavFileConfig config;
  // Works on the caller's own descriptor, so a missing width or rate in slot 0 is filled in there
  // as well.
  zorInitialiseWavFileConfig(&config, block);
  return zorOpenOutputWavFiles(&config, set, block, &io);
}

}  // namespace

extern "C" {

zorInt32 ZORDecPlayer_OpenDebugPCMFiles(zorOutputWavFileSet *set, const char *name, zorUInt32 pairs,
                                        zorPCMDescriptor *block) {
  return openDebug(set, name, pairs, 0, block);
}

zorInt32 ZORDecPlayer_OpenDebugSPDIFFile(zorOutputWavFileSet *set, const char *name, zorPCMDescriptor *block) {
  return openDebug(set, name, 1, 1, block);
}

zorInt32 ZORDecPlayer_WriteDebugPCMFiles(zorOutputWavFileSet *set, const zorPCMDescriptor *block) {
  return zorWriteToOutputWavFiles(set, block);
}

// Same path as the PCM variant; what is written depends on how the set was opened.
zorInt32 ZORDecPlayer_WriteDebugSPDIFFile(zorOutputWavFileSet *set, const zorPCMDescriptor *block) {
  return zorWriteToOutputWavFiles(set, block);
}

void ZORDecPlayer_CloseDebugFiles(zorOutputWavFileSet *set) { zorCloseOutputWavFiles(set); }

}  // extern "C"
