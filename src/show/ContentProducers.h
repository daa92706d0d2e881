// The producers of text and button content that a slide host gives its objects.
#pragma once

#include "show/SlideHost.h"

namespace dax::show {

// Gives a host both producers: texts through the text library's bitmap store, buttons their
// theme picture.
void SetContentProducers(TDaxSlideHost& host);

}  // namespace dax::show
