// The reader program inside an issue: the sample issue carries it without
// debug sections. The ELF section headers are read here, by the test itself.
#include <gtest/gtest.h>

#include "builder_test_support.h"
#include "issue_file.h"

namespace {

using builder_test::fs::path;
using builder_test::read_bytes;

struct Section {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::uint64_t le(const std::vector<std::uint8_t>& f, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | f.at(at + static_cast<std::size_t>(i));
    return v;
}

// The sections of a 64-bit little-endian ELF file; .at() throws on anything
// out of bounds.
std::vector<Section> elf_sections(const std::vector<std::uint8_t>& f) {
    if (f.size() < 64 || std::string(f.begin(), f.begin() + 4) != "\x7f" "ELF" || f[4] != 2 || f[5] != 1) return {};
    const std::uint64_t table = le(f, 0x28, 8);
    const std::uint64_t count = le(f, 0x3C, 2);
    const auto field = [&](std::uint64_t i, std::size_t at, int width) {
        return le(f, static_cast<std::size_t>(table + i * 64) + at, width);
    };
    const std::uint64_t names = field(le(f, 0x3E, 2), 24, 8);
    std::vector<Section> out;
    for (std::uint64_t i = 0; i < count; ++i) {
        Section s;
        for (auto at = static_cast<std::size_t>(names + field(i, 0, 4)); f.at(at) != 0; ++at) s.name += static_cast<char>(f[at]);
        const auto offset = static_cast<std::size_t>(field(i, 24, 8));
        const auto size = static_cast<std::size_t>(field(i, 32, 8));
        if (field(i, 4, 4) != 8 /* SHT_NOBITS */ && size > 0) {
            (void)f.at(offset + size - 1);  // throws when the section does not fit
            s.bytes.assign(f.begin() + static_cast<std::ptrdiff_t>(offset),
                           f.begin() + static_cast<std::ptrdiff_t>(offset + size));
        }
        out.push_back(std::move(s));
    }
    return out;
}

TEST(BuilderReader, SampleIssueCarriesNoDebugSections) {
    const path issue = path(LQG_BINARY_DIR) / "LQG";
    const auto sections = elf_sections(read_bytes(issue));
    ASSERT_GT(sections.size(), 10u) << "not an ELF64 program: " << issue;
    for (const Section& s : sections) {
        EXPECT_FALSE(s.name.starts_with(".debug") || s.name.starts_with(".zdebug")) << s.name;
        // A debugger finds the symbols in the file the link names, beside the program.
        if (s.name == ".gnu_debuglink") {
            const std::string debug_file(reinterpret_cast<const char*>(s.bytes.data()));
            EXPECT_TRUE(builder_test::fs::exists(issue.parent_path() / debug_file)) << debug_file;
        }
    }
    // The directory was filled in inside the stripped program.
    std::string error;
    const auto view = builder::open_issue(issue.string(), error);
    ASSERT_TRUE(view) << error;
    EXPECT_GT(view->content_length(), 0);
}

}  // namespace
