#include "settings/settings.h"

#include "format/issue_format.h"
#include "issue/container.h"
#include "platform/dos.h"

namespace options {

Settings settings;

void load_settings() {
  std::array<std::uint8_t, issue::kOptionsRecordBytes> bytes{};
  const std::int64_t position =
      static_cast<std::int64_t>(issue::content_start) + issue::directory.well_known[issue::kOptionsRecord];
  int error = 0;
  if (position < 0 || position > INT32_MAX) {
    error = dos::kErrReadPastEnd;
  } else if (!dos::seek(issue::issue_file, static_cast<std::int32_t>(position)) ||
             !dos::read(issue::issue_file, bytes.data(), static_cast<std::uint16_t>(bytes.size()))) {
    error = dos::io_result();
  }
  if (error != 0) dos::terminate(error);
  const issue::OptionsRecord record = issue::decode_options(bytes);
  settings.music_volume = record.music_volume;
  settings.sound_volume = record.sound_volume;
  settings.tune = record.tune;
  settings.rotate_music = record.rotate_music != 0;
  settings.mouse_support = record.mouse_support != 0;
  settings.brightness = record.brightness;
  // A damaged record must not select a font that does not exist.
  settings.font = record.font <= 11 ? record.font : 10;
}

}  // namespace options
