// The sound cues' synthesis and their SDL audio device.
#include "hosts/sdl/sdl_sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvane::hosts::sdl {

using namespace platform;  // the screen, the clocks and the host contract of platform/

namespace {

constexpr double kPeak = 0.3 * 32767;  // full volume, with room for nothing to clip
constexpr int kFadeFrames = kSoundRate * 5 / 1000;

// The lowest column's tone; each column to the right is a semitone higher.
constexpr double kColumnBase = 220.0;
constexpr double kChimeBase = 660.0;
constexpr int kHighestChime = 12;  // a long cascade's later chimes stay at the twelfth's pitch

struct Tone {
  double startHz, endHz;  // a glide from one to the other
  double seconds;
  double pan;    // 0 left .. 1 right
  double decay;  // per second, 0: none
  bool square = false;
};

Tone ToneOf(const SoundCue& cue) {
  switch (cue.kind) {
    case SoundKind::Column: {
      const int column = std::clamp(cue.step, 1, 20);
      const double hz = kColumnBase * std::pow(2.0, (column - 1) / 12.0);
      return {hz, hz, 0.08, (column - 1) / 19.0, 0.0};
    }
    case SoundKind::Thud:
      return {90.0, 45.0, 0.18, 0.5, 12.0};
    case SoundKind::Chime: {
      // Each triple a major third above the one before.
      const double hz = kChimeBase * std::pow(2.0, 4.0 * (std::clamp(cue.step, 1, kHighestChime) - 1) / 12.0);
      return {hz, hz, 0.2, 0.5, 8.0};
    }
    case SoundKind::Click:
      return {1800.0, 1800.0, 0.012, 0.5, 0.0, true};
  }
  return {0, 0, 0, 0.5, 0};
}

}  // namespace

std::vector<std::int16_t> RenderCue(const SoundCue& cue, int volume) {
  const Tone tone = ToneOf(cue);
  const int frames = static_cast<int>(tone.seconds * kSoundRate);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(2 * (frames + kCueGapFrames)), 0);
  const double gain = kPeak * std::clamp(volume, 0, 100) / 100.0;
  const double left = std::cos(tone.pan * std::numbers::pi / 2), right = std::sin(tone.pan * std::numbers::pi / 2);
  double phase = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kSoundRate;
    const double hz = tone.startHz + (tone.endHz - tone.startHz) * i / frames;
    phase += 2 * std::numbers::pi * hz / kSoundRate;
    const double wave = tone.square ? (std::sin(phase) >= 0 ? 1.0 : -1.0) : std::sin(phase);
    const double fade =
        std::min({1.0, static_cast<double>(i + 1) / kFadeFrames, static_cast<double>(frames - i) / kFadeFrames});
    const double value = gain * wave * fade * std::exp(-tone.decay * t);
    samples[static_cast<std::size_t>(2 * i)] = static_cast<std::int16_t>(std::lround(value * left));
    samples[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::int16_t>(std::lround(value * right));
  }
  return samples;
}

std::unique_ptr<SdlSound> SdlSound::Open(int volume, SoundPacing pacing, std::string& why) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kSoundRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = 1024;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device == 0) {
    why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // Queued cues wait for the end of the game; live ones play as they come.
  SDL_PauseAudioDevice(device, pacing == SoundPacing::Queued ? 1 : 0);
  return std::unique_ptr<SdlSound>(new SdlSound(device, volume, pacing));
}

SdlSound::SdlSound(std::uint32_t device, int volume, SoundPacing pacing)
    : device_(device), volume_(volume), pacing_(pacing) {}

SdlSound::~SdlSound() {
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSound::Play(const std::vector<SoundCue>& cues) {
  if (pacing_ == SoundPacing::Live) SDL_ClearQueuedAudio(device_);
  for (const SoundCue& cue : cues) {
    const std::vector<std::int16_t> samples = RenderCue(cue, volume_);
    SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
  }
}

void SdlSound::Drain() {
  SDL_PauseAudioDevice(device_, 0);
  // The queue empties at the device's pace; a long headless game's sounds are cut after this.
  constexpr Uint32 kLongestMs = 20000;
  const Uint32 start = SDL_GetTicks();
  while (SDL_GetQueuedAudioSize(device_) > 0 && SDL_GetTicks() - start < kLongestMs) SDL_Delay(5);
  // What the device holds in its own buffer still plays out.
  SDL_Delay(static_cast<Uint32>(2 * 1024 * 1000 / kSoundRate));
}

}  // namespace korvane::hosts::sdl
