// Reading one item of a menu from the manifest (manifest_item.cpp).
#pragma once

#include <string>

#include <toml++/toml.h>

#include "diagnostics.h"
#include "manifest.h"
#include "toml_fields.h"

namespace builder {

// `what` names the item in messages, e.g. "item 3 of menu 'root'".
ItemSpec read_item(const toml::table& table, const std::string& what, const std::string& file,
                   Diagnostics& diagnostics);

// art_starts_at_line of an item or menu whose `file` (named by `file_key`)
// is ANSI art: 1 or 2, the default when not given. Anywhere else the
// setting is an error, since it could only be a mistake.
int read_art_starts_at_line(TableFields& fields, const PathValue& file, std::string_view file_key);

}  // namespace builder
