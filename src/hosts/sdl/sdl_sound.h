// The sound cues through SDL audio, in the window and headless alike: each cue synthesised
// here (sine tones with a short fade in and out, a falling thud, a click), no sample files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound_cue.h"

namespace korvane::hosts::sdl {

inline constexpr int kSoundRate = 44100;
// Each cue ends with this much silence, so two cues in a row stay two.
inline constexpr int kCueGapFrames = kSoundRate * 30 / 1000;

// One cue as 16-bit stereo frames (left, right, left, ...) at kSoundRate, its silence after it
// included; `volume` 0..100.
std::vector<std::int16_t> RenderCue(const platform::SoundCue& cue, int volume);

// How cues follow each other.
enum class SoundPacing {
  Live,    // a new step cuts what still plays short, as the game waits for nobody
  Queued,  // headless: every cue is kept and played, in order, once the game has ended
};

class SdlSound {
 public:
  // Opens the audio device; null, and why, when there is none.
  static std::unique_ptr<SdlSound> Open(int volume, SoundPacing pacing, std::string& why);
  ~SdlSound();
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  // The cues of one step.
  void Play(const std::vector<platform::SoundCue>& cues);
  // At the end: plays what is queued to its end (at most a few seconds of it).
  void Drain();

 private:
  SdlSound(std::uint32_t device, int volume, SoundPacing pacing);
  std::uint32_t device_;
  int volume_;
  SoundPacing pacing_;
};

}  // namespace korvane::hosts::sdl
