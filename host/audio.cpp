// The SDL audio device behind AudioOutput.
#include "host/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace host {

bool AudioOutput::open() {
  if (device_ != 0) return true;
  // Should SDL still have to convert rates (a driver that will not say
  // what it wants), a better resampler than its default; the user's
  // environment may choose another.
  SDL_SetHintWithPriority(SDL_HINT_AUDIO_RESAMPLING_MODE, "medium", SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kWantedRate;
  want.format = AUDIO_S16SYS;
  want.channels = kChannels;
  want.samples = kBufferFrames;
  want.callback = &AudioOutput::fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The device's own rate is taken (no resampling); SDL converts anything
  // else, so the callback always writes 16-bit stereo.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  rate_ = have.freq;
  mono_.assign(static_cast<std::size_t>(std::max<int>(have.samples, kBufferFrames)), 0);
  started_ = false;
  frames_played_.store(0, std::memory_order_relaxed);
  device_ = id;
  SDL_PauseAudioDevice(id, 0);
  return true;
}

void AudioOutput::close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::render(std::int16_t* stereo, int frames) {
  const std::int64_t origin = origin_ns_.load(std::memory_order_relaxed);
  const std::int64_t machine_now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count() -
      origin;
  const auto to_frames = [this](Nanos t) { return static_cast<std::int64_t>(static_cast<__int128>(t) * rate_ / 1'000'000'000); };
  const std::int64_t target = to_frames(machine_now - kRenderDelay);
  const std::int64_t limit = to_frames(kDriftLimit);
  if (!started_ || position_ < target - limit || position_ > target + limit) {
    if (started_) resyncs_.fetch_add(1, std::memory_order_relaxed);
    position_ = target;
    started_ = true;
  }
  for (int done = 0; done < frames;) {
    const int n = std::min<int>(frames - done, static_cast<int>(mono_.size()));
    mixer_.mix(position_, rate_, std::span(mono_.data(), static_cast<std::size_t>(n)));
    for (int i = 0; i < n; ++i) stereo[2 * (done + i)] = stereo[2 * (done + i) + 1] = mono_[static_cast<std::size_t>(i)];
    position_ += n;
    done += n;
  }
}

void AudioOutput::fill(void* self, std::uint8_t* stream, int bytes) {
  auto* out = static_cast<AudioOutput*>(self);
  const int frames = bytes / kBytesPerFrame;
  out->render(reinterpret_cast<std::int16_t*>(stream), frames);
  std::memset(stream + frames * kBytesPerFrame, 0, static_cast<std::size_t>(bytes - frames * kBytesPerFrame));
  out->frames_played_.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
}

}  // namespace host
