// The build command: manifest and reader in, issue executable out.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "diagnostics.h"
#include "layout.h"

namespace builder {

// Reads, checks and compiles the manifest and lays out its content. Nothing
// comes back if any mistake was found; all of them are in `diagnostics`.
// A file that is not in the manifest's folder is looked for in the `search`
// folders in turn (made files, such as assembled programs, live in a build
// folder).
std::optional<IssueImage> compile_issue(const std::filesystem::path& manifest, Diagnostics& diagnostics,
                                        const std::vector<std::filesystem::path>& search = {});

// compile_issue, then the reader patched with the result written to
// `output` (mode 0755) in one step. On any mistake nothing is written. A
// reader with debug sections is used as it is, with a note.
bool build_issue(const std::filesystem::path& manifest, const std::filesystem::path& reader,
                 const std::filesystem::path& output, Diagnostics& diagnostics,
                 const std::vector<std::filesystem::path>& search = {});

}  // namespace builder
