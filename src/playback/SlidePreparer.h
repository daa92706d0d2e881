// Makes a draw container ready to draw: the slide is evaluated at the time its first frame
// shows and walked once through a preload drawer, which uploads every picture that frame
// draws at the level it draws it. Runs on the loader's thread for what it makes, and on the
// drawing thread for what missed that (no device yet, or a device that came back).
#pragma once

#include "gfx/compose/Drawer3D.h"
#include "playback/SlideProducer.h"

namespace dax::playback {

// `drawer` may be none: nothing can be uploaded, and the container counts as prepared (a
// slide that failed to load draws nothing either). `time` is clamped into the slide's span.
void PrepareSlide(TDrawContainer& container, gfx::T3DDrawer* drawer, const TSlideRect& slideRect,
                  double time);

// Whether the shadows of the objects visible at `time` are made: the slide is evaluated then and
// walked once as a frame would draw it, which asks for the shadows not yet asked for.
bool ShadowsReady(TDrawContainer& container, const TSlideRect& slideRect, double time);

}  // namespace dax::playback
