/* The C interface of a sound decoder plug-in: a shared object that exports exactly the five
 * entry points below. The host hands the plug-in a stream record (its own context and seek,
 * position and size functions) and a read function; decoded PCM comes back through a write
 * function. Every entry point must return normally: nothing may unwind into the host. */
#ifndef DAX_SOUND_PLUGIN_H
#define DAX_SOUND_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DAX_SOUND_PLUGIN_EXPORT __attribute__((visibility("default")))

/* Seek origins. */
#define DAX_SEEK_SET 0
#define DAX_SEEK_CUR 1
#define DAX_SEEK_END 2

typedef struct DaxSoundStream {
  void* context; /* the host's; plug-ins pass the record back unchanged */
  /* New position, or -1 when the seek fails. */
  int64_t (*seek)(struct DaxSoundStream* stream, int64_t offset, int32_t origin);
  int64_t (*position)(struct DaxSoundStream* stream);
  int64_t (*size)(struct DaxSoundStream* stream);
} DaxSoundStream;

/* Bytes read (0 at the end), or -1 on an error. */
typedef int32_t (*DaxSoundReadFn)(DaxSoundStream* stream, void* buffer, int32_t count);
/* Appends count decoded bytes to the host's output. */
typedef void (*DaxSoundWriteFn)(void* context, const void* bytes, int32_t count);

/* The 18-byte wave format, little-endian and unpadded as in RIFF files. */
#pragma pack(push, 1)
typedef struct DaxWaveFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
} DaxWaveFormat;
#pragma pack(pop)

/* Nonzero when the plug-in decodes the stream; then the duration, the data offset and the
 * format of the decoded output (PCM 16-bit) are filled. */
typedef int32_t (*DaxGetMediaInfoFn)(DaxSoundStream* stream, DaxSoundReadFn read,
                                     uint32_t* durationMs, uint32_t* dataOffset,
                                     DaxWaveFormat* format);
/* A decoder on the stream (which must outlive it), or null. reserved is 0. */
typedef void* (*DaxCreateDecoderFn)(DaxSoundStream* stream, DaxSoundReadFn read, void* reserved,
                                    void* outputContext, DaxSoundWriteFn write);
typedef void (*DaxDestroyDecoderFn)(void* decoder);
/* Decodes the next piece and writes it; writes nothing at the end of the data. */
typedef void (*DaxDecodeFn)(void* decoder);
/* Seeks to *positionMs; writes back the position reached. */
typedef void (*DaxSetPositionFn)(void* decoder, double* positionMs);

#ifdef __cplusplus
}
#endif

#endif
