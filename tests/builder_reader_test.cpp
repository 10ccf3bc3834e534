// The reader program inside an issue: the sample issue carries it without
// debug sections, and a build from a reader that has them says so. The ELF
// section headers are read here independently of the builder's own reading.
#include <gtest/gtest.h>

#include "build.h"
#include "builder_test_support.h"
#include "elf_debug.h"
#include "issue_file.h"

namespace {

using builder_test::fs::path;
using builder_test::read_bytes;
using builder_test::ScratchDir;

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

// A small ELF64 file: the header, each section's bytes, the section name
// table, then the section header table.
std::string make_elf(const std::vector<std::pair<std::string, std::string>>& sections) {
    auto put = [](std::string& s, std::size_t at, std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    std::string file(64, '\0');
    file.replace(0, 6, "\x7f" "ELF\x02\x01");
    std::string names(1, '\0');
    std::string headers(64, '\0');  // section 0: none
    auto add = [&](const std::string& name, const std::string& bytes, std::uint32_t type) {
        std::string h(64, '\0');
        put(h, 0, names.size(), 4);
        put(h, 4, type, 4);
        put(h, 24, file.size(), 8);
        put(h, 32, bytes.size(), 8);
        names += name + '\0';
        file += bytes;
        headers += h;
    };
    for (const auto& [name, bytes] : sections) add(name, bytes, 1 /* SHT_PROGBITS */);
    const std::size_t names_index = sections.size() + 1;
    names += ".shstrtab";
    names += '\0';
    add(".shstrtab", names, 3 /* SHT_STRTAB */);
    put(file, 0x28, file.size(), 8);
    put(file, 0x3A, 64, 2);
    put(file, 0x3C, names_index + 1, 2);
    put(file, 0x3E, names_index, 2);
    return file + headers;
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

TEST(BuilderReader, ABuildFromAReaderWithDebugSectionsSaysSo) {
    const std::string program = builder_test::fake_reader();
    struct Case {
        const char* name;
        std::string reader;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"no ELF file", program, {}},
        {"stripped", make_elf({{".text", "code"}, {".data", program}}), {}},
        {"with debug sections",
         make_elf({{".text", "code"}, {".data", program}, {".debug_info", std::string(3000, 'i')},
                   {".zdebug_str", std::string(500, 's')}, {".comment", "GCC"}}),
         {"note: the reader carries 3500 bytes of debug information"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const path reader = dir.write("reader", c.reader);
        builder::Diagnostics d;
        ASSERT_TRUE(builder::build_issue(path(LQG_SOURCE_DIR) / "tests/fixtures/builder/small/issue.toml", reader,
                                         dir / "ISSUE", d))
            << c.name << "\n" << d.to_string();
        ASSERT_EQ(d.notes().size(), c.notes.size()) << c.name;
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            EXPECT_TRUE(d.notes()[i].to_string().starts_with(reader.string() + ": " + c.notes[i]))
                << c.name << ": " << d.notes()[i].to_string();
        }
        // The reader is used as it is, debug sections and all.
        const auto issue = read_bytes(dir / "ISSUE");
        EXPECT_EQ(elf_sections(issue).size(), elf_sections(read_bytes(reader)).size()) << c.name;
    }
}

// The reader file comes from the command line: a damaged one is read
// within its bounds and counts as carrying nothing.
TEST(BuilderReader, DamagedElfFilesAreReadWithinBounds) {
    const std::string elf = make_elf({{".data", "x"}, {".debug_line", std::string(70, 'l')}});
    const auto bytes = [](const std::string& s) {
        return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    ASSERT_EQ(builder::debug_section_bytes(bytes(elf)), 70u);
    for (std::size_t n = 0; n < elf.size(); ++n) {
        EXPECT_EQ(builder::debug_section_bytes(bytes(elf.substr(0, n))), 0u) << "cut to " << n;
    }
    for (std::size_t at = 0; at < elf.size(); ++at) {
        std::string damaged = elf;
        damaged[at] = '\xff';
        (void)builder::debug_section_bytes(bytes(damaged));  // must stay inside the file (checked under ASan)
    }
}

}  // namespace
