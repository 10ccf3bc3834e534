// Helpers for the builder's tests: scratch folders, files, a fake reader
// program and readable views of text page cells.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "format/issue_format.h"
#include "text_page.h"

namespace builder_test {

namespace fs = std::filesystem;

// A folder that is removed with everything in it when the test ends.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("lqg-builder-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

    fs::path write(const std::string& name, std::string_view bytes) const {
        const fs::path p = path_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

private:
    fs::path path_;
};

inline std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stand-in for the reader program: some code bytes, the magic, an empty
// directory and more bytes, as the real program file has them.
inline std::string fake_reader() {
    std::string bytes = "\x7f" "ELF pretend program code ";
    bytes += std::string(issue::kDirectoryMagic, 16);
    bytes += std::string(issue::kDirectoryBytes, '\0');
    bytes += " more program data after the directory";
    return bytes;
}

// The characters of one page line (0-based), as a string of 80.
inline std::string row_text(const builder::TextPage& page, int line) {
    std::string s;
    for (int c = 0; c < builder::kColumns; ++c) s += static_cast<char>(page.at(line, c).ch);
    return s;
}

inline std::string rtrim(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace builder_test
