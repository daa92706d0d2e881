// The soundtrack's part of a run: one output device manager per run, and a music player per
// opened show that plays on it and gives the engine its clock.
#pragma once

#include <functional>
#include <memory>

#include "audio/AudioDevice.h"
#include "audio/MusicPlayer.h"
#include "foundation/Clock.h"
#include "playback/DaxMusicPlayer.h"
#include "playback/PlayClock.h"

namespace dax::app {

// The device manager for the run, composite descriptions recognised; null when the device
// does not play (the players then run on the tick clock). One per run: freeing a manager
// stops the device, so a player made anew while an old one goes must share it.
std::unique_ptr<audio::TMusicPlayerClass> MakeMusicDevice(audio::IAudioDevice& device,
                                                          IClock& ticks);

// The engine's music maker: a soundtrack player for each source, on `device` (borrowed, may
// be null). Stepped players run no threads; `made` learns of each player made.
playback::TPlayClock::TMusicMaker SoundtrackMaker(
    audio::TMusicPlayerClass* device, IClock& ticks, bool stepped = false,
    std::function<void(playback::TDaxMusicPlayer*)> made = {});

}  // namespace dax::app
