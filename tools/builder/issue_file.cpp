// Finding, writing and reading the issue directory in a program file.
#include "issue_file.h"

#include <algorithm>
#include <functional>

#include "files.h"
#include "format/sample_bank.h"

namespace builder {
namespace {

// Built with an explicit length of 16, so every byte of the magic counts, including zero bytes.
constexpr std::string_view kMagic(issue::kDirectoryMagic, 16);

}  // namespace

// Searches the whole file for the magic. It must occur exactly once, so any second copy in the
// reader makes this fail. The result points just past the magic, and the whole directory must fit
// before the file ends.
std::optional<std::size_t> find_directory(std::span<const std::uint8_t> file, std::string& error) {
  const std::boyer_moore_horspool_searcher searcher(kMagic.begin(), kMagic.end());
  const auto* begin = reinterpret_cast<const char*>(file.data());
  const auto* end = begin + file.size();
  const auto* first = std::search(begin, end, searcher);
  if (first == end) {
    error = "has no issue directory";
    return std::nullopt;
  }
  // Searching again from first + 1 also finds a copy that overlaps the first one.
  if (std::search(first + 1, end, searcher) != end) {
    error = "has several issue directories";
    return std::nullopt;
  }
  const auto at = static_cast<std::size_t>(first - begin) + kMagic.size();
  if (at + issue::kDirectoryBytes > file.size()) {
    error = "ends inside its issue directory";
    return std::nullopt;
  }
  return at;
}

std::optional<std::vector<std::uint8_t>> assemble_issue(std::span<const std::uint8_t> reader, const IssueImage& image,
                                                        std::string& error) {
  const auto at = find_directory(reader, error);
  if (!at) return std::nullopt;
  const auto old = issue::decode_directory(reader.subspan(*at).first<issue::kDirectoryBytes>());
  // A nonzero content length means an issue is already written in, and patching it again would add
  // a second content area.
  if (old.content_length != 0) {
    error = "already carries an issue (content length " + std::to_string(old.content_length) +
            "); build from the bare reader";
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  out.reserve(reader.size() + image.content.size());
  // Copy the reader, overwrite its directory in place, then append the content. The content then
  // ends at the file's end, which content_start relies on.
  out.assign(reader.begin(), reader.end());
  issue::encode_directory(image.directory, std::span(out).subspan(*at).first<issue::kDirectoryBytes>());
  out.insert(out.end(), image.content.begin(), image.content.end());
  return out;
}

bool IssueView::inside(std::int64_t offset, std::int64_t size) const {
  // Written as size <= length - offset instead of offset + size <= length, so large values cannot
  // overflow. With length 100, inside(90, 10) is true and inside(90, 11) is false.
  return offset >= 0 && size >= 0 && offset <= content_length() && size <= content_length() - offset;
}

std::vector<std::uint8_t> IssueView::read(std::int64_t offset, std::int64_t size, bool scrambled) const {
  // The content is the last content_length bytes of the file, so offsets count from file.size() -
  // content_length.
  const auto from = file.begin() + content_start() + offset;
  std::vector<std::uint8_t> out(from, from + size);
  if (scrambled) scramble(out);
  return out;
}

std::span<const std::uint8_t> IssueView::rest_from(std::int64_t offset) const {
  return std::span(file).subspan(static_cast<std::size_t>(content_start() + offset));
}

std::uint32_t IssueView::sample_length_at(std::int64_t bank, std::int64_t at) const {
  const auto f = read(at, 4, false);
  // Little-endian 32 bits. f[3] is widened before the 24-bit shift, so its top bit does not land
  // in int's sign bit.
  const std::uint32_t stored = f[0] | (f[1] << 8) | (f[2] << 16) | (static_cast<std::uint32_t>(f[3]) << 24);
  // The unscrambling is keyed by the record's distance from the start of the bank.
  return issue::unscramble_sample_length(stored, static_cast<std::uint32_t>(at - bank));
}

issue::MenuRecord IssueView::record_at(std::int64_t offset) const {
  const auto bytes = read(offset, issue::kMenuRecordBytes, true);
  return issue::decode_menu_record(std::span(bytes).first<issue::kMenuRecordBytes>());
}

std::optional<IssueView> open_issue(const std::string& path, std::string& error) {
  IssueView view;
  if (!read_file(path, view.file, error)) return std::nullopt;
  const auto at = find_directory(view.file, error);
  if (!at) return std::nullopt;
  view.directory_at = *at;
  view.directory = issue::decode_directory(std::span(view.file).subspan(*at).first<issue::kDirectoryBytes>());
  const std::int64_t length = view.content_length();
  // The first byte after the directory; the content must fit between here and the end of the file.
  const std::int64_t program_end = static_cast<std::int64_t>(*at + issue::kDirectoryBytes);
  // Rejects a bare reader (length 0) and negative lengths.
  if (length <= 0) {
    error = "carries no issue (content length " + std::to_string(length) + ")";
    return std::nullopt;
  }
  // A longer length would put content_start inside the program or the directory.
  if (length > static_cast<std::int64_t>(view.file.size()) - program_end) {
    error = "content length " + std::to_string(length) + " is more than the " +
            std::to_string(static_cast<std::int64_t>(view.file.size()) - program_end) +
            " bytes behind the directory: the file is cut short";
    return std::nullopt;
  }
  view.directory_at = *at;
  return view;
}

}  // namespace builder
