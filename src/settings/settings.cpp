/*
 * Moves the reader's settings between the in-memory `settings`, the seven-byte options record
 * inside the issue, and a per-issue copy in a configuration folder. load_settings reads the
 * record, works out the copy's path from a hash of the content area, lets the copy overwrite the
 * record's bytes and range-checks the result; save_settings writes the record back where it can
 * and falls back to the copy otherwise. The copy path stays in g_copy_path between the two.
 */
#include "settings/settings.h"

#include <algorithm>
#include <cstdio>

#include "format/issue_format.h"
#include "issue/container.h"
#include "platform/dos.h"

namespace options {

Settings settings;

namespace {

std::string g_copy_path;

std::int32_t record_position() {
  const std::int64_t position =
      static_cast<std::int64_t>(issue::content_start) + issue::directory.well_known[issue::kOptionsRecord];
  // -1 when the record's offset lies before the file start or past 32-bit positions; load_settings
  // treats that as a read past the end.
  return position < 0 || position > INT32_MAX ? -1 : static_cast<std::int32_t>(position);
}

// FNV-1a over the content area, the options record counted as zeros so that
// saving the settings does not change the issue's identity.
bool content_identity(std::int32_t record_at, std::uint64_t& hash) {
  hash = 14695981039346656037ull;
  const std::int32_t end = dos::file_size(issue::issue_file);
  if (end < 0 || !dos::seek(issue::issue_file, issue::content_start)) return false;
  // Static, so the 32 KB block stays off the stack.
  static std::array<std::uint8_t, 32768> block;
  for (std::int32_t at = issue::content_start; at < end;) {
    // At most 32,768 bytes a pass; a 70,000-byte content area is read as 32,768, 32,768 and 4,464.
    const auto n = static_cast<std::uint16_t>(std::min<std::int32_t>(end - at, block.size()));
    if (!dos::read(issue::issue_file, block.data(), n)) return false;
    for (std::uint16_t i = 0; i < n; ++i) {
      const std::int32_t offset = at + i;
      const bool in_record = offset >= record_at && offset < record_at + std::int32_t{issue::kOptionsRecordBytes};
      hash = (hash ^ (in_record ? 0u : block[i])) * 1099511628211ull;
    }
    at += n;
  }
  return true;
}

std::string config_folder() {
  std::string base = dos::get_env("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored in favour of $HOME/.config; with HOME unset too there is
  // no copy path.
  if (base.empty() || base[0] != '/') {
    base = dos::get_env("HOME");
    if (base.empty()) return {};
    base += "/.config";
  }
  return base + "/lqg";
}

std::string copy_path_for(std::uint64_t identity) {
  const std::string folder = config_folder();
  if (folder.empty()) return {};
  char name[32];
  // The identity as 16 hex digits: 26 characters with the slash and prefix, within the 32-byte
  // buffer.
  std::snprintf(name, sizeof name, "/settings-%016llx", static_cast<unsigned long long>(identity));
  return folder + name;
}

bool read_copy(std::array<std::uint8_t, 7>& bytes) {
  if (g_copy_path.empty()) return false;
  dos::File file;
  if (!dos::open(file, g_copy_path, dos::Access::kRead)) {
    // A missing copy is the usual case; its error result is fetched and dropped, and `bytes` keep
    // the issue's record.
    dos::io_result();
    return false;
  }
  const bool ok = dos::read(file, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  dos::close(file);
  dos::io_result();
  return ok;
}

// Makes every folder of `path` above the file.
void make_folders(const std::string& path) {
  // Starts after the leading slash and stops before the file name: for /h/.config/lqg/settings-x
  // it makes /h, /h/.config and /h/.config/lqg, with the results of each attempt not checked.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    dos::make_directory(path.substr(0, slash));
  }
  dos::io_result();
}

}  // namespace

Settings settings_from_record(const std::array<std::uint8_t, 7>& bytes) {
  const issue::OptionsRecord shipped;
  const issue::OptionsRecord record = issue::decode_options(bytes);
  // A field above its maximum takes the shipped value: a font of 14 (above 11) becomes the shipped
  // font.
  auto pick = [](int value, int high, int fallback) { return value <= high ? value : fallback; };
  Settings s;
  s.music_volume = static_cast<std::uint8_t>(pick(record.music_volume, kMaxVolume, shipped.music_volume));
  s.sound_volume = static_cast<std::uint8_t>(pick(record.sound_volume, kMaxVolume, shipped.sound_volume));
  s.tune = static_cast<std::int16_t>(pick(record.tune, kMaxTune, shipped.tune));
  s.rotate_music = record.rotate_music != 0;
  s.mouse_support = record.mouse_support != 0;
  s.brightness = static_cast<std::int16_t>(pick(record.brightness, kMaxBrightness, shipped.brightness));
  s.font = static_cast<std::int16_t>(pick(record.font, kMaxFont, shipped.font));
  return s;
}

std::array<std::uint8_t, 7> record_of(const Settings& s) {
  issue::OptionsRecord record;
  record.music_volume = s.music_volume;
  record.sound_volume = s.sound_volume;
  record.tune = static_cast<std::uint8_t>(s.tune);
  record.rotate_music = s.rotate_music ? 1 : 0;
  record.mouse_support = s.mouse_support ? 1 : 0;
  record.brightness = static_cast<std::uint8_t>(s.brightness);
  record.font = static_cast<std::uint8_t>(s.font);
  std::array<std::uint8_t, 7> bytes{};
  issue::encode_options(record, bytes);
  return bytes;
}

void load_settings() {
  std::array<std::uint8_t, issue::kOptionsRecordBytes> bytes{};
  const std::int32_t position = record_position();
  int error = 0;
  if (position < 0) {
    // A record position outside the file ends the program with the read-past-end error, as a
    // failed seek or read does with its own I/O error.
    error = dos::kErrReadPastEnd;
  } else if (!dos::seek(issue::issue_file, position) ||
             !dos::read(issue::issue_file, bytes.data(), static_cast<std::uint16_t>(bytes.size()))) {
    error = dos::io_result();
  }
  if (error != 0) dos::terminate(error);

  std::uint64_t identity = 0;
  // The hash uses the record's position so the record counts as zeros; when hashing fails, no copy
  // path is kept and only the issue's record counts.
  g_copy_path = content_identity(position, identity) ? copy_path_for(identity) : std::string();
  dos::io_result();
  // A readable copy overwrites the bytes from the issue; when it cannot be read they stay as read
  // from the issue.
  read_copy(bytes);
  settings = settings_from_record(bytes);
}

bool save_settings() {
  // Nothing to write into without an open issue.
  if (issue::issue_file.handle < 0) return false;
  const std::array<std::uint8_t, 7> bytes = record_of(settings);
  const std::int32_t position = record_position();
  bool saved = false;
  if (position >= 0) {
    // A writable issue file is updated in place through its open handle; otherwise the same bytes
    // are replaced at that position in the file at program_path.
    if (issue::issue_file.writable) {
      saved = dos::seek(issue::issue_file, position) &&
              dos::write(issue::issue_file, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    } else {
      saved = dos::replace_bytes(dos::program_path(), position, bytes.data(),
                                 static_cast<std::uint16_t>(bytes.size()));
    }
  }
  dos::io_result();
  if (g_copy_path.empty()) return saved;
  if (saved) {
    // The issue holds the settings again: a copy from a read-only time
    // must not override them.
    dos::erase(g_copy_path);
  } else {
    // The folders come first, since the copy is written at offset 0 of a path whose folders may
    // not exist yet; a failure here is not reported and the result stays false.
    make_folders(g_copy_path);
    dos::replace_bytes(g_copy_path, 0, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  }
  dos::io_result();
  return saved;
}

std::string settings_copy_path() { return g_copy_path; }

}  // namespace options
