/* Layout of a file reader: its fields, then in the same block the parser and
 * the layered-audio area (eight layer frame buffers and the rebuilt frame,
 * the latter followed by zeroed padding for the bit reader). */
#ifndef ZOR_FILE_READER_INSTANCE_H
#define ZOR_FILE_READER_INSTANCE_H

#include "zor_file_reader.h"

#define ZOR_FILE_READER_LAYER_FRAME_BYTES 9220u
#define ZOR_FILE_READER_REBUILT_FRAME_BYTES 8192u
#define ZOR_FILE_READER_FRAME_PADDING 8u

struct ZORDecFileReaderInstance {
  ZORDecParserInstance *parser;
  zorUInt32 inputOffset;
  zorUInt32 bytesLeft;
  zorUInt8 *frame;
  zorUInt32 frameBytes;
  zorUInt32 captureFlags; /* 0: no frame pending */
  zorFileDescriptor descriptor; /* its read buffer is the input buffer */
  char fileName[ZOR_FILE_READER_MAX_NAME + 1];
  ZORDecFileReaderCallbacks callbacks;
  zorUInt32 isOpen;
  zorUInt32 seekDone;
  ZORDecAuxBitstreamData aux;
  ZORDecFileInfo info;
  zorUInt32 layeredMode;
  zorUInt32 firstLayeredFrameDelivered;
  FILE *layerFiles[ZOR_FILE_READER_MAX_LAYERS];
  zorUInt8 *layerBuffers[ZOR_FILE_READER_MAX_LAYERS];
  zorUInt8 *rebuiltFrame;
};

ZOR_EXTERN_C_BEGIN

/* Speaker mask of an HD presentation's 16-bit channel mask. */
zorUInt32 zorFileReaderChannelMaskToSpkrOutMask(zorUInt16 channelMask);
zorUInt32 zorFileReaderCountBits(zorUInt32 word);
/* Position and frame of a time or frame request from the file summary (raw
 * and WAV files) or the HD container's seek index. */
zorInt32 zorFrameOrTimeSeek(ZORDecFileReaderInstance *reader, const zorSeekRequest *request,
                            zorUInt64 *frameOut, zorUInt64 *position);
/* Any request type; timecode requests become frame requests. */
zorInt32 zorFileReaderComputeSeekPosition(ZORDecFileReaderInstance *reader,
                                          const zorSeekRequest *request, zorUInt64 *frameOut,
                                          zorUInt64 *position);

ZOR_EXTERN_C_END

#endif
