/*
 * Writes mono 16-bit PCM to a temporary file and renames it into place only when complete. open()
 * writes a header whose sizes are zero, append() converts and counts samples, and finish()
 * rewrites the header with the real sizes, syncs, closes and renames. Any write error leaves
 * failed_ set until the next open(), and finish() then deletes the temporary file.
 */
#include "host/wav.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace host {
namespace {

// Little-endian whatever the host's byte order.
void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

// The canonical 44-byte header of a mono 16-bit PCM file.
std::array<std::uint8_t, 44> header(int rate_hz, std::uint32_t data_bytes) {
  // Offset 4 counts the bytes after the first 8, hence 36 plus the data; the byte rate is two
  // bytes per sample, so 44100 Hz gives 88200.
  std::array<std::uint8_t, 44> h{};
  std::memcpy(h.data(), "RIFF", 4);
  put32(h.data() + 4, 36 + data_bytes);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  put32(h.data() + 16, 16);
  put16(h.data() + 20, 1);  // PCM
  put16(h.data() + 22, 1);  // mono
  put32(h.data() + 24, static_cast<std::uint32_t>(rate_hz));
  put32(h.data() + 28, static_cast<std::uint32_t>(rate_hz) * 2);
  put16(h.data() + 32, 2);
  put16(h.data() + 34, 16);
  std::memcpy(h.data() + 36, "data", 4);
  put32(h.data() + 40, data_bytes);
  return h;
}

}  // namespace

// Still open means finish() never ran: the partial file goes and the target name stays untouched.
WavWriter::~WavWriter() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  std::remove(temp_path_.c_str());
}

bool WavWriter::open(const std::string& path, int rate_hz, std::string* error) {
  path_ = path;
  // The process id keeps two processes writing one target apart.
  temp_path_ = path + ".tmp" + std::to_string(::getpid());
  rate_hz_ = rate_hz;
  samples_ = 0;
  failed_ = false;
  file_ = std::fopen(temp_path_.c_str(), "wb");
  if (file_ == nullptr) {
    *error = temp_path_ + ": " + std::strerror(errno);
    return false;
  }
  const auto h = header(rate_hz, 0);
  failed_ = std::fwrite(h.data(), 1, h.size(), file_) != h.size();
  return true;
}

void WavWriter::append(std::span<const std::int16_t> samples) {
  if (file_ == nullptr || samples.empty()) return;
  std::array<std::uint8_t, 2048> bytes{};
  for (std::size_t done = 0; done < samples.size();) {
    const std::size_t n = std::min(bytes.size() / 2, samples.size() - done);
    for (std::size_t i = 0; i < n; ++i) put16(bytes.data() + 2 * i, static_cast<std::uint16_t>(samples[done + i]));
    failed_ = failed_ || std::fwrite(bytes.data(), 2, n, file_) != n;
    done += n;
  }
  samples_ += samples.size();
}

bool WavWriter::finish(std::string* error) {
  if (file_ == nullptr) return false;
  // A RIFF size is 32 bits: a run longer than some 6 hours keeps its first
  // 4 GB.
  const std::uint64_t bytes = std::min<std::uint64_t>(samples_ * 2, 0xFFFFFFFFull - 36) & ~1ull;
  // Rounded down to even so the data ends on a whole sample.
  const auto h = header(rate_hz_, static_cast<std::uint32_t>(bytes));
  failed_ = failed_ || std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size();
  failed_ = failed_ || std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0;
  // file_ is cleared afterwards so the destructor does not close it again.
  failed_ = std::fclose(file_) != 0 || failed_;
  file_ = nullptr;
  if (failed_ || std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    *error = path_ + ": " + std::strerror(errno != 0 ? errno : EIO);
    std::remove(temp_path_.c_str());
    return false;
  }
  return true;
}

}  // namespace host
