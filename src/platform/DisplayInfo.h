// What the program asks of the display beyond windows: its vertical resolution in dots per
// inch, for sizes the show gives at the desktop's 96.
#pragma once

namespace dax::platform {

constexpr double kDefaultDpi = 96;

// The first display's vertical DPI; kDefaultDpi without a video subsystem (headless) or when
// the display does not say.
double VerticalDpi();

}  // namespace dax::platform
