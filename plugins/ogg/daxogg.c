/* The OGG sound plug-in: Ogg Vorbis through libvorbisfile, 1 or 2 channels, 16-bit output.
 * A chained stream plays while its links keep the first link's format; the data ends at the
 * first link that changes it. Written in C, so nothing can unwind into the host. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vorbis/vorbisfile.h>

#include "DaxSoundPlugin.h"

/* The stream record and read function passed to vorbisfile as its datasource. */
typedef struct {
  DaxSoundStream* stream;
  DaxSoundReadFn read;
} Source;

/* The Source is embedded so the file's datasource pointer stays valid for the decoder's whole
   life. channels and rate come from link 0; ended is set once data runs out and cleared by a
   successful seek. */
typedef struct {
  Source source;
  OggVorbis_File file;
  void* outputContext;
  DaxSoundWriteFn write;
  int channels;
  long rate;
  int ended;
} Decoder;

/* Bounds the retries over holes in the data, so damaged input cannot loop forever. */
enum { kMaxHoles = 64, kChunkBytes = 8192 };

static size_t SourceRead(void* ptr, size_t size, size_t nmemb, void* datasource) {
  Source* source = (Source*)datasource;
  if (size == 0 || nmemb == 0) return 0;
  size_t want = size * nmemb;
  /* The quotient test catches a product that wrapped around; 1 GiB keeps the count positive after
     the cast to int32_t. */
  if (want / size != nmemb || want > 1u << 30) want = 1u << 30;
  int32_t got = source->read(source->stream, ptr, (int32_t)want);
  /* Errors (-1) and the end (0) both report 0 to vorbisfile; bytes of a trailing partial item are
     not counted. */
  if (got <= 0) return 0;
  return (size_t)got / size;
}

static int SourceSeek(void* datasource, ogg_int64_t offset, int whence) {
  Source* source = (Source*)datasource;
  /* Any whence other than SEEK_SET or SEEK_CUR is treated as DAX_SEEK_END. */
  int origin = whence == SEEK_SET ? DAX_SEEK_SET : whence == SEEK_CUR ? DAX_SEEK_CUR : DAX_SEEK_END;
  if (!source->stream->seek) return -1;
  return source->stream->seek(source->stream, offset, origin) < 0 ? -1 : 0;
}

static long SourceTell(void* datasource) {
  Source* source = (Source*)datasource;
  return source->stream->position ? (long)source->stream->position(source->stream) : -1;
}

static int OpenFile(OggVorbis_File* file, Source* source) {
  /* No close function: ov_clear leaves the host's stream open. */
  ov_callbacks callbacks = {SourceRead, SourceSeek, NULL, SourceTell};
  if (!source->stream || !source->read) return 0;
  /* The stream is rewound before opening; the seek's result is ignored. */
  if (source->stream->seek) source->stream->seek(source->stream, 0, DAX_SEEK_SET);
  if (ov_open_callbacks(source, file, NULL, 0, callbacks) != 0) return 0;
  /* Opening a seekable chain may leave it at its last link: start at the first. */
  if (ov_seekable(file) && ov_pcm_seek(file, 0) != 0) {
    ov_clear(file);
    return 0;
  }
  vorbis_info* info = ov_info(file, 0);
  /* Only link 0 is checked here; later links are checked while counting and decoding. */
  if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0 || info->rate > 384000) {
    ov_clear(file);
    return 0;
  }
  return 1;
}

/* Samples of the links that keep the first link's format: all that plays. */
static ogg_int64_t PlayableSamples(OggVorbis_File* file) {
  /* A stream that cannot seek has no totals, so nothing counts as playable. Example: links of 1000
     and 1000 samples at 44100 Hz stereo, then one at 48000 Hz, give 2000. */
  if (!ov_seekable(file)) return 0;
  vorbis_info* first = ov_info(file, 0);
  ogg_int64_t total = 0;
  for (long link = 0; link < ov_streams(file); ++link) {
    vorbis_info* info = ov_info(file, (int)link);
    ogg_int64_t samples = ov_pcm_total(file, (int)link);
    if (!info || info->channels != first->channels || info->rate != first->rate || samples < 0)
      break;
    total += samples;
  }
  return total;
}

DAX_SOUND_PLUGIN_EXPORT int32_t GetMediaInfo(DaxSoundStream* stream, DaxSoundReadFn read,
                                             uint32_t* durationMs, uint32_t* dataOffset,
                                             DaxWaveFormat* format) {
  Source source = {stream, read};
  OggVorbis_File file;
  /* Null outputs are rejected before anything is opened. */
  if (!durationMs || !dataOffset || !format || !OpenFile(&file, &source)) return 0;
  vorbis_info* info = ov_info(&file, 0);
  double ms = (double)PlayableSamples(&file) * 1000.0 / (double)info->rate;
  *durationMs = ms < 4.0e9 ? (uint32_t)lround(ms) : 0;
  *dataOffset = 0;
  memset(format, 0, sizeof(*format));
  format->formatTag = 1;
  format->channels = (uint16_t)info->channels;
  format->samplesPerSec = (uint32_t)info->rate;
  /* Two bytes per channel: stereo gives 4, and 44100 Hz then gives 176400 bytes per second. */
  format->blockAlign = (uint16_t)(info->channels * 2);
  format->avgBytesPerSec = format->samplesPerSec * format->blockAlign;
  format->bitsPerSample = 16;
  ov_clear(&file);
  return 1;
}

DAX_SOUND_PLUGIN_EXPORT void* CreateDecoder(DaxSoundStream* stream, DaxSoundReadFn read,
                                            void* reserved, void* outputContext,
                                            DaxSoundWriteFn write) {
  (void)reserved;
  if (!write) return NULL;
  /* calloc leaves ended at 0. */
  Decoder* decoder = (Decoder*)calloc(1, sizeof(Decoder));
  if (!decoder) return NULL;
  decoder->source.stream = stream;
  decoder->source.read = read;
  /* OpenFile has already cleared the file on failure, so only the block is freed. */
  if (!OpenFile(&decoder->file, &decoder->source)) {
    free(decoder);
    return NULL;
  }
  vorbis_info* info = ov_info(&decoder->file, 0);
  decoder->channels = info->channels;
  decoder->rate = info->rate;
  decoder->outputContext = outputContext;
  decoder->write = write;
  return decoder;
}

DAX_SOUND_PLUGIN_EXPORT void DestroyDecoder(void* handle) {
  Decoder* decoder = (Decoder*)handle;
  if (!decoder) return;
  ov_clear(&decoder->file);
  free(decoder);
}

DAX_SOUND_PLUGIN_EXPORT void Decode(void* handle) {
  Decoder* decoder = (Decoder*)handle;
  char buffer[kChunkBytes];
  if (!decoder || decoder->ended) return;
  /* Up to kMaxHoles + 1 reads. Each call writes at most one chunk of up to 8192 bytes; an end, an
     error, too many holes or a link with another format sets ended, after which calls return
     without writing. */
  for (int holes = 0; holes <= kMaxHoles; ++holes) {
    int link = 0;
    /* Little-endian, 2-byte, signed samples. */
    long got = ov_read(&decoder->file, buffer, sizeof(buffer), 0, 2, 1, &link);
    if (got == OV_HOLE) continue;
    if (got <= 0) break;
    vorbis_info* info = ov_info(&decoder->file, link);
    if (!info || info->channels != decoder->channels || info->rate != decoder->rate) break;
    decoder->write(decoder->outputContext, buffer, (int32_t)got);
    return;
  }
  decoder->ended = 1;
}

DAX_SOUND_PLUGIN_EXPORT void SetPosition(void* handle, double* positionMs) {
  Decoder* decoder = (Decoder*)handle;
  if (!decoder || !positionMs) return;
  double ms = *positionMs;
  /* The negated test also turns NaN into 0. */
  if (!(ms > 0)) ms = 0;
  ogg_int64_t total = PlayableSamples(&decoder->file);
  /* E.g. 1500 ms at 44100 Hz gives 66150; a later request, infinity included, is clamped to the
     playable end. */
  double wanted = floor(ms * (double)decoder->rate / 1000.0);
  ogg_int64_t sample = wanted >= (double)total ? total : (ogg_int64_t)wanted;
  if (total > 0 && ov_pcm_seek(&decoder->file, sample) == 0) {
    decoder->ended = 0;
    *positionMs = (double)ov_pcm_tell(&decoder->file) * 1000.0 / (double)decoder->rate;
  } else {
    /* With no playable total or a failed seek the data is over, and the request is echoed back
       after clamping. */
    decoder->ended = 1;
    *positionMs = ms;
  }
}
