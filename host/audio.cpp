// The SDL audio device behind AudioOutput.
#include "host/audio.h"

#include <SDL.h>

#include <cstring>

namespace host {

bool AudioOutput::open() {
  if (device_ != 0) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = kChannels;
  want.samples = kBufferFrames;
  want.callback = &AudioOutput::fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device really takes,
  // so the callback always produces exactly the format above.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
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

void AudioOutput::fill(void* self, std::uint8_t* stream, int bytes) {
  auto* out = static_cast<AudioOutput*>(self);
  std::memset(stream, 0, static_cast<std::size_t>(bytes));
  out->frames_played_.fetch_add(static_cast<std::uint64_t>(bytes / kBytesPerFrame),
                                std::memory_order_relaxed);
}

}  // namespace host
