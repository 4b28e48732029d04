/* Certification dumps and file mode: the directory of the component's
 * files, names taken from the option properties, the WAV dumps of the
 * output buffers (trimmed to the programme that "header_info.tmp"
 * describes) and the writers they go through. */
#ifndef ZOR_OMX_CERT_H
#define ZOR_OMX_CERT_H

#include <string>

#include "zor_file_writer.h"
#include "zor_omx_context.h"

/* Directory of the certification input, the dumps and the file-mode files,
 * with its closing "/"; "/data/" unless set. A null or empty text, or one
 * longer than the writers keep, restores "/data/". */
void zorOmxSetDataDirectory(const char *directory);
std::string zorOmxDataDirectory();

/* A name given by "-fn" must stay inside the directory: one path component,
 * not empty, no '/', not "." or "..". */
bool zorOmxNameIsOneComponent(const char *name);

/* The "-fn" name of a property. */
enum zorOmxPropertyName { ZOR_OMX_NAME_NONE, ZOR_OMX_NAME_OK, ZOR_OMX_NAME_REFUSED };
zorOmxPropertyName zorOmxNameFromProperty(const char *property, std::string *name);

/* Frames of one block at most that writer_buffer_cert holds per channel, and
 * its channels. */
#define ZOR_OMX_CERT_FRAMES 19198u
#define ZOR_OMX_CERT_CHANNELS 8u

/* Reads the programme's delay, rate and length from "header_info.tmp" and
 * opens writer_cert for the base name: 0, or -1 (writer_cert then does not
 * exist). */
OMX_S32 ZORDec_Cert_WavDump_Init(OMX_HANDLETYPE handle, const char *name);
/* The PCM of one filled output buffer (from nOffset, nFilledLen bytes) in
 * the mode record's layout into the writer, less what lies in the codec
 * delay or past the programme. The header is left as it is. */
void ZORDec_Cert_WavDump_Write(OMX_HANDLETYPE handle, ZORDecFileWriterInstance *writer,
                               const OMX_BUFFERHEADERTYPE *header, const OMX_AUDIO_PARAM_PCMMODETYPE *mode);

/* The output task's part for the held buffer, which holds data: at the first
 * such buffer the writers are opened (else certification mode ends here,
 * before the buffer is finished as usual). Then, still in certification
 * mode, zorOmxCertDumpOutput writes the buffer and the decode's extra
 * outputs and gives the buffer back empty. */
void zorOmxCertOpenOutput(OMX_HANDLETYPE handle, omxZORDecContext *ctx);
void zorOmxCertDumpOutput(OMX_HANDLETYPE handle, omxZORDecContext *ctx);

/* The writers belong to one component at a time. True when this one holds
 * them (taking them when nobody does). */
bool zorOmxCertClaimWriters(omxZORDecContext *ctx);
/* The four writers of secondary-file mode, for the primary file's name;
 * false (logged, none of them left) when another component holds the
 * writers or one could not be made. */
bool zorOmxCertCreateFileWriters(omxZORDecContext *ctx, const char *name);
/* Thread end: the owner destroys every writer that exists and clears the
 * counts; certification mode ends with its flags and timed settings. */
void zorOmxCertThreadEnd(omxZORDecContext *ctx);

/* File mode at thread start (the properties' files through a file player)
 * and at thread end. */
void zorOmxFileModeStart(omxZORDecContext *ctx);
void zorOmxFileModeEnd(omxZORDecContext *ctx);

/* After each decoded block: the secondary file's timecode follows the
 * primary's (with "-sec" and a file player), and the timed settings the
 * block reached are applied. */
void zorOmxDecodedBlock(omxZORDecContext *ctx, const zorPCMDescriptor *pcm);

/* The timed settings whose sample position the decode has reached, in order,
 * each once, to the frame player; after a reset of the frame player every
 * one applied so far is given again. */
void zorOmxApplyTimedSettings(omxZORDecContext *ctx, bool afterReset);

#endif
