/*
 * Turns an opened show's locator into its parsed source, failing early when the locator holds no
 * document.
 */
#include "show/ShowSourceFactory.h"

#include "container/UserTexts.h"

namespace dax::show {

TRef<TDaxSource> CreateShowSource(const container::TDaxShowLocator& locator,
                                  const std::string& programPath, std::string& error,
                                  bool* alreadyReported) {
  // This is cleared first, so the early failure below reads as not yet written out.
  if (alreadyReported) *alreadyReported = false;
  if (!locator.Document()) {
    error = container::kErrorCannotLoadShow;
    return nullptr;
  }
  return TDaxSource::TryCreate(locator.AccessorRef(), locator.DocumentRef(), programPath, error,
                               alreadyReported);
}

}  // namespace dax::show
