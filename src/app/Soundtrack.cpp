/*
 * Builds the run's music device manager and the engine's per-source soundtrack makers.
 * MakeMusicDevice installs a factory only for its single CreateMusicPlayer call, and
 * SoundtrackMaker returns a closure that makes a TDaxMusicPlayer for each show source.
 */
#include "app/Soundtrack.h"

#include "audio/CompositeConverter.h"

namespace dax::app {

std::unique_ptr<audio::TMusicPlayerClass> MakeMusicDevice(audio::IAudioDevice& device,
                                                          IClock& ticks) {
  // The lambda captures device and ticks by reference, and it is removed again before this
  // function returns.
  audio::SetMusicPlayerFactory([&device, &ticks] {
    auto manager = audio::TMusicPlayerClass::Create(device, ticks);
    if (manager) manager->SetSpecialNameHooks(audio::CompositeNameHooks());
    return manager;
  });
  auto manager = audio::CreateMusicPlayer();
  audio::SetMusicPlayerFactory(nullptr);
  return manager;
}

playback::TPlayClock::TMusicMaker SoundtrackMaker(
    audio::TMusicPlayerClass* device, IClock& ticks, bool stepped,
    std::function<void(playback::TDaxMusicPlayer*)> made) {
  // ticks is held by reference, so the clock must outlive every call of the returned maker; device
  // is copied as a plain pointer into each player's setup.
  return [device, &ticks, stepped, made = std::move(made)](
             show::TDaxSource& source) -> std::unique_ptr<playback::IShowMusic> {
    playback::TMusicPlayerSetup setup;
    setup.device = device;
    setup.ticks = &ticks;
    setup.stepped = stepped;
    auto player =
        std::make_unique<playback::TDaxMusicPlayer>(TRef<show::TDaxSource>::Share(&source), setup);
    if (made) made(player.get());
    return player;
  };
}

}  // namespace dax::app
