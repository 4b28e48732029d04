/* The option line of the system properties: its table of short and long
 * options, the splitter, and the file-name reader. */
#ifndef ZOR_OMX_OPTIONS_H
#define ZOR_OMX_OPTIONS_H

#include "zor_omx_context.h"

struct zorOmxOptMapRow {
  const char *shortOpt;
  int shortLen;
  const char *longOpt;
  int longLen;
  bool withValue; /* the rest of the token follows the long form */
};

#define ZOR_OMX_OPT_ROWS 32
#define ZOR_OMX_MAX_ARGS 128
#define ZOR_OMX_ARG_BYTES 64
#define ZOR_OMX_NAME_BYTES 128
/* Room of the option line: three property values and a zero. */
#define ZOR_OMX_OPTION_LINE_BYTES 384

extern const zorOmxOptMapRow dec_opt_map[ZOR_OMX_OPT_ROWS];

/* Splits and expands the line (first `length` characters, or up to its
 * zero). 1 when "-log" was found (also stored in *certFlag; "-sec" stores 1
 * in *secFlag), 0 otherwise, -1
 * when an allocation failed (later entries stay null). At most 128
 * arguments; each a calloc'ed text the caller frees. An argument whose
 * expansion does not fit its allocation is left empty. */
int get_argv_argc(const char *line, int length, int *argc, char **argv, OMX_U32 *certFlag, OMX_U32 *secFlag);

/* Length of the name after the first "-fn" of the text, copied into `name`
 * (at least 128 zero-filled bytes) without terminator; 0 when there is none
 * or it would not leave a terminator in 128 bytes. */
int Get_Filename_From_prop(const char *text, int length, char *name);

/* The certification-mode reading of split arguments into decoderOptions
 * and the timed table; stops at the first null argument. */
void zorOmxParseCertificationOptions(omxZORDecContext *ctx, int argc, char **argv);

/* Test seam: the k-th argument allocation of the next splits (from 1; 0
 * switches it off) fails. */
void zorOmxFailOptionAllocation(unsigned k);

#endif
