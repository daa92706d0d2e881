/* A plug-in that proves whether it was loaded: its constructor writes the file that
 * DAX_PLUGIN_MARKER names. Built with DAX_LACK_SET_POSITION it lacks one entry point. */
#include <stdio.h>
#include <stdlib.h>

#include "DaxSoundPlugin.h"

/* Writes one line to the path named in DAX_PLUGIN_MARKER as soon as the library is loaded, before
   any exported function runs, so a test can check for that file afterwards. The exported decoder
   entry points accept their arguments and do nothing: media info reports 0 and no decoder is ever
   created, so the library loads without decoding anything. */
__attribute__((constructor)) static void WriteMarker(void) {
  const char* path = getenv("DAX_PLUGIN_MARKER");
  /* Without the variable the constructor writes nothing, so loading has no visible effect outside
     the test. */
  if (!path) return;
  FILE* file = fopen(path, "w");
  if (file) {
    fputs("loaded\n", file);
    fclose(file);
  }
}

DAX_SOUND_PLUGIN_EXPORT int32_t GetMediaInfo(DaxSoundStream* stream, DaxSoundReadFn read,
                                             uint32_t* durationMs, uint32_t* dataOffset,
                                             DaxWaveFormat* format) {
  (void)stream, (void)read, (void)durationMs, (void)dataOffset, (void)format;
  return 0;
}

DAX_SOUND_PLUGIN_EXPORT void* CreateDecoder(DaxSoundStream* stream, DaxSoundReadFn read,
                                            void* reserved, void* outputContext,
                                            DaxSoundWriteFn write) {
  (void)stream, (void)read, (void)reserved, (void)outputContext, (void)write;
  return NULL;
}

DAX_SOUND_PLUGIN_EXPORT void DestroyDecoder(void* decoder) {
  (void)decoder;
}

DAX_SOUND_PLUGIN_EXPORT void Decode(void* decoder) {
  (void)decoder;
}

#ifndef DAX_LACK_SET_POSITION
DAX_SOUND_PLUGIN_EXPORT void SetPosition(void* decoder, double* positionMs) {
  (void)decoder, (void)positionMs;
}
#endif
