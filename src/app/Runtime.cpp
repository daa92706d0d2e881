#include "app/Runtime.h"

#include "foundation/Memory.h"
#include "foundation/Random.h"
#include "image/ImageLibrary.h"
#include "image/StandardLoaders.h"

namespace dax::app {

void SetUpRuntime(const TRuntimeOptions& options) {
  // First: everything allocated from here on is kept for reuse when freed.
  KeepFreedMemory();
  // Before the first show: its pictures are decoded through the registered loaders.
  image::RegisterStandardImageLoaders();
  // Before the first show: its target profile is chosen under these switches.
  image::SetColorSwitches(options.noIcc, options.outputProfile);
  // Shuffled slide orders and random transitions differ from run to run unless seeded.
  if (options.randomSeed)
    Random().Seed(*options.randomSeed);
  else
    Random().Randomize();
}

}  // namespace dax::app
