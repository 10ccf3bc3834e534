// Reading one item of a menu from the manifest (manifest_item.cpp).
#pragma once

#include <string>

#include <toml++/toml.h>

#include "diagnostics.h"
#include "manifest.h"

namespace builder {

// `what` names the item in messages, e.g. "item 3 of menu 'root'".
ItemSpec read_item(const toml::table& table, const std::string& what, const std::string& file,
                   Diagnostics& diagnostics);

}  // namespace builder
