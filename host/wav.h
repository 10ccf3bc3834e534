// A 16-bit PCM WAV file written as the sound is made: the samples go to a
// temporary file beside the target, and finish() completes the header and
// renames it into place, so a run that dies leaves no half-written WAV
// under the name asked for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace host {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Starts a mono file at rate_hz; false with a reason when the temporary
  // file cannot be made.
  bool open(const std::string& path, int rate_hz, std::string* error);
  bool is_open() const { return file_ != nullptr; }
  void append(std::span<const std::int16_t> samples);
  // Completes the header and renames the file into place.
  bool finish(std::string* error);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string temp_path_;
  int rate_hz_ = 0;
  std::uint64_t samples_ = 0;
  bool failed_ = false;
};

}  // namespace host
