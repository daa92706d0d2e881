// The process-wide services both programs set up before they open a show, in one place and one
// order: the memory policy, the image loaders, the command line's colour switches and the random
// service. Everything that belongs to one show lives in that show's own objects instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dax::app {

struct TRuntimeOptions {
  // "-noicc": colour management off for every show of the run.
  bool noIcc = false;
  // "-icc VALUE": the output profile that replaces each show's own choice.
  std::optional<std::string> outputProfile;
  // A fixed seed makes random choices repeatable; none seeds from the system's entropy.
  std::optional<uint64_t> randomSeed;
};

// Runs once per process, before the first show opens; a second call changes nothing but the
// colour switches and the seed. A show opened without it fails as it opens (or at its first
// picture) with an assertion that names the missing service.
void SetUpRuntime(const TRuntimeOptions& options);

}  // namespace dax::app
