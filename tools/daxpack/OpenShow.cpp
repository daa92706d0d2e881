/*
 * Opens a show by its path: a project file goes to OpenProjectFile and any other path to
 * OpenPackedShow. On failure the locator is null and `error` names the path.
 */
#include "OpenShow.h"

#include "container/ShowPath.h"

namespace dax::daxpack {

std::unique_ptr<container::TDaxShowLocator> OpenShowLocator(const std::string& path,
                                                            std::string& error) {
  if (container::IsProjectFile(path)) {
    std::unique_ptr<container::TDaxShowLocator> locator = container::OpenProjectFile(path);
    if (!locator) error = "cannot open project " + path;
    return locator;
  }
  container::TOpenShowResult opened = container::OpenPackedShow(path);
  // The packed opener's own text is added as ": TEXT" only when it gave one.
  if (!opened.locator)
    error = "cannot open show " + path + (opened.errorText.empty() ? "" : ": " + opened.errorText);
  return std::move(opened.locator);
}

}  // namespace dax::daxpack
