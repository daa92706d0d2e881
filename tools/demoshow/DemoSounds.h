// The demo show's sounds, synthesised: two soft chords that the soundtrack cross-fades and a
// chime that one slide plays as its own sound.
#pragma once

#include <string>

namespace dax::demoshow {

constexpr char kChordAName[] = "chord-a.wav";
constexpr char kChordBName[] = "chord-b.wav";
constexpr char kChimeName[] = "chime.wav";
constexpr int kChordLength = 16000;  // ms
constexpr int kChordCross = 2000;    // ms the second chord fades in over the first
constexpr int kChimeLength = 1500;   // ms

// RIFF WAVE bytes: mono 16-bit at 22 050 Hz (the player resamples them for the mix).
std::string ChordA();
std::string ChordB();
std::string Chime();

}  // namespace dax::demoshow
