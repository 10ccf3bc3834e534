// Retrace timing of the emulated VGA (see video_timing.h for the geometry).
#include "platform/video_timing.h"

#include "platform/private/machine_wiring.h"

namespace video {
namespace {

// One scan line lasts 800 dots / 25.175 MHz = 32,000,000 / 1007 ns.
constexpr std::int64_t kLineNum = 32'000'000;
constexpr std::int64_t kLineDen = 1007;
// The active part of a line: 640 of its 800 dots.
constexpr std::int64_t kActiveNum = kLineNum * 640 / 800;

// Time in units of 1/1007 ns, so that a line is exactly kLineNum units.
std::int64_t units(Nanos t) { return t * kLineDen; }
Nanos ceil_ns(std::int64_t u) { return (u + kLineDen - 1) / kLineDen; }

bool in_vblank(std::int64_t line) { return line % kLinesPerFrame >= kVisibleLines; }

bool in_vsync(std::int64_t line) {
  const std::int64_t l = line % kLinesPerFrame;
  return l >= kVsyncFirstLine && l < kVsyncFirstLine + kVsyncLines;
}

}  // namespace

Nanos line_start(std::int64_t line) { return ceil_ns(line * kLineNum); }

std::int64_t line_at(Nanos t) { return units(t) / kLineNum; }

std::uint8_t input_status_at(Nanos t) {
  const std::int64_t u = units(t);
  const std::int64_t line = u / kLineNum;
  const std::int64_t dot_units = u % kLineNum;
  std::uint8_t status = 0;
  if (in_vblank(line) || dot_units >= kActiveNum) status |= kStatusDisplayDisabled;
  if (in_vsync(line)) status |= kStatusVerticalRetrace;
  return status;
}

Nanos next_status_time(Nanos t, std::uint8_t mask, bool set) {
  const std::uint8_t want = set ? mask : 0;
  if ((input_status_at(t) & mask) == want) return t;
  const std::int64_t line = line_at(t);
  const std::int64_t frame_first = line - line % kLinesPerFrame;
  // The two waits every retrace loop makes, straight from the geometry.
  if (mask == kStatusDisplayDisabled) {
    // Blanking wanted: we are in a visible line's active part, which ends
    // at its horizontal blanking. Display wanted: the next visible line.
    if (set) return ceil_ns(line * kLineNum + kActiveNum);
    const std::int64_t next = line + 1;
    return line_start(next % kLinesPerFrame < kVisibleLines ? next : frame_first + kLinesPerFrame);
  }
  if (mask == kStatusVerticalRetrace) {
    if (!set) return line_start(frame_first + kVsyncFirstLine + kVsyncLines);
    const std::int64_t sync = frame_first + kVsyncFirstLine;
    return line_start(line < sync ? sync : sync + kLinesPerFrame);
  }
  // The status only changes at a line start or at the start of a line's
  // horizontal blanking; walk those instants. A frame holds every case.
  for (std::int64_t l = line; l <= line + 2 * kLinesPerFrame; ++l) {
    const Nanos blank = ceil_ns(l * kLineNum + kActiveNum);
    if (blank >= t && (input_status_at(blank) & mask) == want) return blank;
    const Nanos next_line = line_start(l + 1);
    if ((input_status_at(next_line) & mask) == want) return next_line;
  }
  return t;  // unreachable for masks of bits 0 and 3
}

Nanos next_vsync_after(Nanos t) {
  const std::int64_t line = line_at(t);
  std::int64_t frame = line / kLinesPerFrame;
  Nanos at = line_start(frame * kLinesPerFrame + kVsyncFirstLine);
  while (at <= t) {
    ++frame;
    at = line_start(frame * kLinesPerFrame + kVsyncFirstLine);
  }
  return at;
}

void wait_status(std::uint8_t mask, bool set) {
  machine::service();
  machine::note_activity();
  const Nanos t = next_status_time(machine::now(), mask, set);
  if (t > machine::now()) machine::wait_until(t);
}

}  // namespace video
