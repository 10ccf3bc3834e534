// The build command's steps in order; each step reports into the same list
// so that one run shows every mistake it can find.
#include "build.h"

#include "content.h"
#include "elf_debug.h"
#include "files.h"
#include "issue_file.h"
#include "manifest.h"

namespace builder {

// Stages run while their results still mean something. A missing manifest ends the call at once.
// The menu graph check and content compilation both run even after errors, so one run reports the
// mistakes of both. Layout runs only when no error at all was recorded.
std::optional<IssueImage> compile_issue(const std::filesystem::path& path, Diagnostics& diagnostics,
                                        const std::vector<std::filesystem::path>& search) {
  auto manifest = read_manifest(path, diagnostics);
  if (!manifest) return std::nullopt;
  // Set before compile_content, which looks files up through these folders.
  manifest->search = search;
  check_menu_graph(*manifest, diagnostics);
  compile_content(*manifest, diagnostics);
  if (!diagnostics.ok()) return std::nullopt;
  return lay_out(*manifest);
}

bool build_issue(const std::filesystem::path& manifest, const std::filesystem::path& reader,
                 const std::filesystem::path& output, Diagnostics& diagnostics,
                 const std::vector<std::filesystem::path>& search) {
  // Compiled before the reader is read, so manifest mistakes are reported even when the reader
  // cannot be read.
  const auto image = compile_issue(manifest, diagnostics, search);
  std::vector<std::uint8_t> program;
  std::string error;
  if (!read_file(reader, program, error)) {
    diagnostics.error(reader.string(), 0, "cannot read the reader program: " + error);
    return false;
  }
  if (!image) {
    // Still say whether the reader would have done, so the next run is the last.
    if (!find_directory(program, error)) diagnostics.error(reader.string(), 0, "reader " + error);
    return false;
  }
  const auto issue = assemble_issue(program, *image, error);
  if (!issue) {
    diagnostics.error(reader.string(), 0, "reader " + error);
    return false;
  }
  // Written only after assembly succeeded, so any earlier failure leaves `output` untouched.
  if (!write_file_atomically(output, *issue, 0755, error)) {
    diagnostics.error(output.string(), 0, error);
    return false;
  }
  // Only a note: the issue has already been written, and the build still counts as a success.
  if (const std::uint64_t debug = debug_section_bytes(program); debug > 0) {
    diagnostics.note(reader.string(), "the reader carries " + std::to_string(debug) +
                                          " bytes of debug information (.debug_* sections), and so does every copy "
                                          "of the issue; strip them first (objcopy --strip-debug READER), as the "
                                          "project's build does for build/lqg");
  }
  return true;
}

}  // namespace builder
