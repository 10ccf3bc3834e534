// Content layout. Menu records are written last: a record holds the offsets
// of its menu's page and items, which are only known once those are placed,
// so each record gets a reserved slot first and its bytes at the end.
#include "layout.h"

#include <map>

#include "item_types.h"

namespace builder {
namespace {

// One Layout serves one run. place lays out the menus depth first from the root, reserving a
// zeroed slot for each menu record that is referenced. run then appends the options, the sound
// bank and the pictures, and finally encodes every record into its slot. run moves image_ out, so
// it is meant to be called once.
class Layout {
 public:
  explicit Layout(const Manifest& m) : m_(m) {}

  IssueImage run() {
    const MenuSpec* root = m_.find("root");
    // The root page is the first append, so it lands at offset 0.
    place(*root);
    // The root's record goes into the directory itself rather than into a content slot.
    image_.directory.root = records_.at(root);
    auto& known = image_.directory.well_known;
    // reserve zero-fills the bytes, and the options are then encoded straight into them,
    // unscrambled.
    known[issue::kOptionsRecord] = reserve(issue::kOptionsRecordBytes);
    issue::encode_options(m_.issue.options, std::span(image_.content).subspan(static_cast<std::size_t>(known[issue::kOptionsRecord]))
                                                .first<issue::kOptionsRecordBytes>());
    if (m_.issue.sound_bank.present()) known[issue::kSoundBank] = shared(m_.issue.sound_bank.path);
    // A bank packed from sound_effects overwrites the slot set from sound_bank. read_issue reports
    // it as an error when both are given.
    if (!m_.issue.packed_sound_bank.empty()) known[issue::kSoundBank] = append(m_.issue.packed_sound_bank, false);
    for (std::size_t i = 0; i < m_.issue.pictures.size(); ++i) {
      // Picture i goes to well-known slot i, following kPictureKeys. Going through shared means a
      // picture file that an item also uses is stored only once.
      if (m_.issue.pictures[i].present()) known[i] = shared(m_.issue.pictures[i].path);
    }
    // slots_ is ordered by offset. Every record in records_ is complete by this point, so each
    // slot receives final offsets and is scrambled only after it is encoded.
    for (const auto& [at, menu] : slots_) {
      auto slot = std::span(image_.content).subspan(static_cast<std::size_t>(at)).first<issue::kMenuRecordBytes>();
      issue::encode_menu_record(records_.at(menu), slot);
      scramble(slot);
    }
    image_.directory.content_length = static_cast<std::int32_t>(image_.content.size());
    return std::move(image_);
  }

 private:
  std::int32_t here() const { return static_cast<std::int32_t>(image_.content.size()); }

  std::int32_t reserve(std::size_t n) {
    const std::int32_t at = here();
    image_.content.resize(image_.content.size() + n);
    return at;
  }

  std::int32_t append(std::span<const std::uint8_t> bytes, bool scrambled) {
    const std::int32_t at = here();
    image_.content.insert(image_.content.end(), bytes.begin(), bytes.end());
    // Only the newly appended bytes, from `at` onward, are scrambled.
    if (scrambled) scramble(std::span(image_.content).subspan(static_cast<std::size_t>(at)));
    return at;
  }

  // Bytes are cached by path, so a file named many times is stored once. m_.files must already
  // hold every path, because at() throws when one is missing.
  std::int32_t shared(const std::string& path) {
    if (const auto it = shared_.find(path); it != shared_.end()) return it->second;
    return shared_[path] = append(m_.files.at(path), false);
  }

  // Each reserve moves here() forward, so no two slots share an offset key.
  std::int32_t record_slot(const MenuSpec* menu) {
    const std::int32_t at = reserve(issue::kMenuRecordBytes);
    slots_.emplace(at, menu);
    return at;
  }

  // The menu's page goes into index 0 of the record and its items into indices 1..n. A child menu
  // is placed as soon as the item opening it is met, which keeps the order depth first and the
  // same bytes for the same sources.
  void place(const MenuSpec& menu) {
    issue::MenuRecord& r = records_[&menu];
    r.left_count = static_cast<std::int16_t>(menu.left_count);
    // Items hold the left column first, so the right count is whatever follows left_count. For
    // example, 5 items with left_count 2 give 3.
    r.right_count = static_cast<std::int16_t>(menu.items.size() - static_cast<std::size_t>(menu.left_count));
    r.first_row = static_cast<std::int16_t>(menu.first_row);
    r.left_column = static_cast<std::int16_t>(menu.left_column);
    r.left_width = static_cast<std::int16_t>(menu.left_width);
    r.right_column = static_cast<std::int16_t>(menu.right_column);
    r.right_width = static_cast<std::int16_t>(menu.right_width);
    r.offset[0] = append(menu.page_bytes, true);
    r.size[0] = static_cast<std::int32_t>(menu.page_bytes.size());
    for (std::size_t k = 0; k < menu.items.size(); ++k) {
      const ItemSpec& item = menu.items[k];
      const std::size_t i = k + 1;
      std::int32_t offset = 0;
      std::int32_t size = 0;
      // A picture offset of 0 marks an item without a picture.
      const std::int32_t picture = item.picture.present() ? shared(item.picture.path) : 0;
      const auto info = item_type(item.type);
      // An unlisted type is treated as carrying nothing, so its offset and size stay 0.
      const ItemData data = info ? info->data : ItemData::kNone;
      const MenuSpec* child = item.menu.empty() ? nullptr : m_.find(item.menu);
      // The contains check stops a menu that was already placed, for example behind a locked item,
      // from being laid out twice.
      if (data == ItemData::kMenu) {
        // A menu opened from several items keeps one record.
        if (const auto it = standalone_.find(child); it != standalone_.end()) {
          offset = it->second;
        } else {
          offset = standalone_[child] = record_slot(child);
          if (!records_.contains(child)) place(*child);
        }
      } else if (data == ItemData::kLocked) {
        offset = append(item.bytes, true);
        size = static_cast<std::int32_t>(item.bytes.size());
        // A locked item always reserves its own slot right after its password, even for a menu
        // that already has a standalone record. The reader finds that slot at the password's
        // offset plus its size.
        record_slot(child);  // the reader finds the record right behind the password
        if (!records_.contains(child)) place(*child);
      } else if (data != ItemData::kNone) {
        offset = append(item.bytes, true);
        size = static_cast<std::int32_t>(item.bytes.size());
        // Sections outside 1..4 leave the directory unchanged. A later sectioned item with the
        // same section overwrites an earlier one.
        if (data == ItemData::kSectioned && item.section >= 1 && item.section <= 4) {
          // Search reads the page behind this offset through table `section`.
          const auto t = static_cast<std::size_t>(item.section);
          image_.directory.sectioned_offset[t] = offset;
          image_.directory.section_table[t] = item.sections;
        }
      }
      // std::map keeps `r` valid while the children are placed.
      r.offset[i] = offset;
      r.size[i] = size;
      r.picture[i] = picture;
      r.type[i] = item.type;
    }
  }

  const Manifest& m_;
  IssueImage image_;
  std::map<const MenuSpec*, issue::MenuRecord> records_;
  std::map<const MenuSpec*, std::int32_t> standalone_;
  std::map<std::int32_t, const MenuSpec*> slots_;
  std::map<std::string, std::int32_t> shared_;
};

}  // namespace

// Chunks run 65,535 bytes at a time. A 160,768-byte article is done as 65,535 + 65,535 + 29,698,
// with each chunk starting afresh, as the reader does it.
void scramble(std::span<std::uint8_t> bytes) {
  // issue::descramble takes at most 65,535 bytes a call, as the reader does.
  while (!bytes.empty()) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), 0xFFFF);
    issue::descramble(bytes.data(), static_cast<std::uint16_t>(n));
    bytes = bytes.subspan(n);
  }
}

IssueImage lay_out(const Manifest& manifest) { return Layout(manifest).run(); }

}  // namespace builder
