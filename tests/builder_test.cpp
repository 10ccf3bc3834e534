// End to end: the small fixture issue built against a fake reader, then read
// back field by field (directory, records, scrambling, stored data), checked,
// inspected and extracted; and the ways a build must refuse to write.
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "build.h"
#include "builder_test_support.h"
#include "commands.h"
#include "issue_file.h"
#include "markup.h"

namespace {

using builder_test::fs::path;
using builder_test::read_bytes;
using builder_test::ScratchDir;

const path kFixture = path(LQG_SOURCE_DIR) / "tests/fixtures/builder/small";

struct Built {
    ScratchDir dir;
    path reader;
    path output;
    std::vector<std::uint8_t> file;
};

void build_small(Built& b) {
    b.reader = b.dir.write("reader", builder_test::fake_reader());
    b.output = b.dir / "ISSUE";
    builder::Diagnostics d;
    ASSERT_TRUE(builder::build_issue(kFixture / "issue.toml", b.reader, b.output, d)) << d.to_string();
    b.file = read_bytes(b.output);
}

std::vector<std::uint8_t> descrambled(const std::vector<std::uint8_t>& file, std::size_t at, std::size_t n) {
    std::vector<std::uint8_t> out(file.begin() + static_cast<std::ptrdiff_t>(at),
                                  file.begin() + static_cast<std::ptrdiff_t>(at + n));
    for (auto& b : out) b ^= issue::kScrambleConstant;
    return out;
}

TEST(BuilderIssue, DirectoryAndRecordsDecodeBack) {
    Built b;
    build_small(b);
    const std::string reader = builder_test::fake_reader();
    const std::size_t dir_at = reader.find(issue::kDirectoryMagic) + 16;
    // The program part is the reader with only its directory changed.
    ASSERT_GT(b.file.size(), reader.size());
    EXPECT_TRUE(std::equal(reader.begin(), reader.begin() + static_cast<std::ptrdiff_t>(dir_at), b.file.begin()));
    EXPECT_TRUE(std::equal(reader.begin() + static_cast<std::ptrdiff_t>(dir_at + issue::kDirectoryBytes), reader.end(),
                           b.file.begin() + static_cast<std::ptrdiff_t>(dir_at + issue::kDirectoryBytes)));

    const auto d = issue::decode_directory(std::span(b.file).subspan(dir_at).first<issue::kDirectoryBytes>());
    const std::size_t start = reader.size();
    ASSERT_EQ(static_cast<std::size_t>(d.content_length), b.file.size() - start);

    // Root menu: 3 left and 2 right items, its page at offset 0.
    const issue::MenuRecord& root = d.root;
    EXPECT_EQ(root.left_count, 3);
    EXPECT_EQ(root.right_count, 2);
    EXPECT_EQ(root.first_row, 4);
    EXPECT_EQ(root.left_column, 3);
    EXPECT_EQ(root.left_width, 30);
    EXPECT_EQ(root.right_column, 42);
    EXPECT_EQ(root.right_width, 30);
    EXPECT_EQ(root.offset[0], 0);
    EXPECT_EQ(root.size[0], 6 * 160);  // the @attr line is not a screen line
    EXPECT_EQ((std::vector<int>(root.type.begin() + 1, root.type.begin() + 6)), (std::vector<int>{1, 0, 2, 9, 13}));

    // The menu page is scrambled: descrambled it shows the screen's attribute.
    const auto page = descrambled(b.file, start, 160 * 6);
    EXPECT_EQ(page[1], 0x17);
    EXPECT_EQ(page[160 + 2 * 2], 'S');
    EXPECT_EQ(page[160 + 2 * 2 + 1], 0x1F);

    // Item 1, an article, stored scrambled byte for byte.
    builder::Diagnostics diag;
    const std::string source(reinterpret_cast<const char*>(read_bytes(kFixture / "articles/welcome.txt").data()),
                             read_bytes(kFixture / "articles/welcome.txt").size());
    const auto expected = builder::compile_article(source, "welcome.txt", diag).bytes;
    ASSERT_EQ(static_cast<std::size_t>(root.size[1]), expected.size());
    EXPECT_EQ(descrambled(b.file, start + static_cast<std::size_t>(root.offset[1]), expected.size()), expected);

    // Pictures are plain; the title picture and item 1's picture are one copy.
    EXPECT_EQ(root.picture[1], d.well_known[issue::kTitlePicture]);
    EXPECT_EQ(std::string(b.file.begin() + static_cast<std::ptrdiff_t>(start) + root.picture[1],
                          b.file.begin() + static_cast<std::ptrdiff_t>(start) + root.picture[1] + 6),
              "GIF89a");

    // The options record is plain and carries the manifest's settings.
    const auto options = issue::decode_options(
        std::span(b.file).subspan(start + static_cast<std::size_t>(d.well_known[issue::kOptionsRecord])).first<7>());
    EXPECT_EQ(options.music_volume, 12);
    EXPECT_EQ(options.tune, 3);
    EXPECT_EQ(options.mouse_support, 1);
    EXPECT_EQ(options.rotate_music, 0);
    EXPECT_EQ(options.brightness, 7);
    EXPECT_EQ(options.font, 2);
    EXPECT_EQ(d.well_known[issue::kReserved], 0);
    EXPECT_EQ(d.well_known[issue::kSoundBank], 0);

    // Item 2 opens a submenu whose record is stored scrambled.
    const auto more_bytes = descrambled(b.file, start + static_cast<std::size_t>(root.offset[2]), issue::kMenuRecordBytes);
    const auto more = issue::decode_menu_record(std::span(more_bytes).first<issue::kMenuRecordBytes>());
    EXPECT_EQ(more.left_count, 5);
    EXPECT_EQ(more.right_count, 0);
    EXPECT_EQ(more.size[0], 7 * 160);
    // Its quiz item passes the data file through, scrambled.
    EXPECT_EQ(more.type[3], 6);
    const auto quiz = read_bytes(kFixture / "data/quiz.bin");
    ASSERT_EQ(more.size[3], static_cast<std::int32_t>(quiz.size()));
    EXPECT_EQ(descrambled(b.file, start + static_cast<std::size_t>(more.offset[3]), quiz.size()), quiz);
    // The sectioned article ends in its table number, which counts in the size;
    // the directory points search at its page and holds its section table:
    // section 1 from the top, the others on their heading lines, entry 8 the size.
    const auto diary_bytes = read_bytes(kFixture / "articles/diary.txt");
    const auto diary = builder::compile_article(std::string(diary_bytes.begin(), diary_bytes.end()), "diary.txt", diag);
    EXPECT_EQ(more.size[2], static_cast<std::int32_t>(diary.bytes.size()) + 1);
    EXPECT_EQ(descrambled(b.file, start + static_cast<std::size_t>(more.offset[2] + more.size[2] - 1), 1)[0], 2);
    EXPECT_EQ(d.sectioned_offset[2], more.offset[2]);
    EXPECT_EQ(d.sectioned_offset[1], 0);
    const issue::SectionTable& table = d.section_table[2];
    const std::vector<std::pair<std::string, int>> want{{"JUNE 6", 0},        {"JUNE 7", 6 * 160},  {"JUNE 8", 9 * 160},
                                                       {"JUNE 9", 12 * 160}, {"JUNE 10", 15 * 160}, {"JUNE 11", 18 * 160},
                                                       {"JUNE 12", 21 * 160}, {"", static_cast<int>(diary.bytes.size())}};
    for (std::size_t k = 0; k < 8; ++k) {
      EXPECT_EQ(table[k].heading, want[k].first) << k;
      EXPECT_EQ(table[k].start, want[k].second) << k;
    }
    // The unlisted item carries nothing.
    EXPECT_EQ(more.type[5], 42);
    EXPECT_EQ(more.offset[5], 0);
    EXPECT_EQ(more.size[5], 0);

    // The locked item: the password, then the locked menu's record.
    const auto password = descrambled(b.file, start + static_cast<std::size_t>(root.offset[4]), 11);
    EXPECT_EQ(std::string(password.begin(), password.end()), "OPEN SESAME");
    EXPECT_EQ(root.size[4], 11);
    const auto vault_bytes =
        descrambled(b.file, start + static_cast<std::size_t>(root.offset[4]) + 11, issue::kMenuRecordBytes);
    const auto vault = issue::decode_menu_record(std::span(vault_bytes).first<issue::kMenuRecordBytes>());
    EXPECT_EQ(vault.left_count, 1);
    EXPECT_EQ(vault.type[1], 127);

    // Plain text keeps one byte a character: two lines of 80.
    EXPECT_EQ(root.size[3], 160);
    EXPECT_EQ(descrambled(b.file, start + static_cast<std::size_t>(root.offset[3]) + 81, 5),
              (std::vector<std::uint8_t>{'P', 'l', 'a', 'i', 'n'}));

    struct stat st {};
    ASSERT_EQ(stat(b.output.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(BuilderIssue, SameSourcesGiveTheSameBytes) {
    Built a;
    Built b;
    build_small(a);
    build_small(b);
    EXPECT_EQ(a.file, b.file);
}

TEST(BuilderIssue, CheckAcceptsTheBuildAndRejectsDamage) {
    Built b;
    build_small(b);
    std::string error;
    const auto view = builder::open_issue(b.output, error);
    ASSERT_TRUE(view) << error;
    EXPECT_EQ(builder::check_issue(*view), std::vector<std::string>{});

    // Cut short: the stored content length no longer fits.
    const auto cut = b.dir.write("cut", std::string(b.file.begin(), b.file.end() - 100));
    EXPECT_FALSE(builder::open_issue(cut, error));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;

    // A record pointing past the end, and a sectioned article with a bad table number.
    builder::IssueView damaged = *view;
    damaged.directory.root.size[1] = damaged.directory.content_length;
    const auto problems = builder::check_issue(damaged);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with("root menu item 1 (article): ")) << problems[0];

    builder::IssueView wrong_table = *view;
    const auto more = wrong_table.record_at(wrong_table.directory.root.offset[2]);
    const std::size_t t_at = static_cast<std::size_t>(wrong_table.content_start() + more.offset[2] + more.size[2] - 1);
    wrong_table.file[t_at] = 7 ^ issue::kScrambleConstant;
    EXPECT_EQ(builder::check_issue(wrong_table),
              std::vector<std::string>{"menu 2 item 2 (sectioned): section table 7, not 1..4"});

    // A picture the reader would refuse, stored once and named twice: its
    // image marked interlaced (byte 9 of the descriptor behind a 2-entry
    // colour table).
    builder::IssueView interlaced = *view;
    const std::int64_t picture = interlaced.directory.well_known[issue::kTitlePicture];
    interlaced.file[static_cast<std::size_t>(interlaced.content_start() + picture + 13 + 6 + 9)] |= 0x40;
    const std::string why = "the picture at offset " + std::to_string(picture) + " cannot be shown: it is interlaced";
    EXPECT_EQ(builder::check_issue(interlaced),
              (std::vector<std::string>{"title picture: " + why, "root menu item 1 (article) picture: " + why}));
}

TEST(BuilderIssue, InspectAndExtract) {
    Built b;
    build_small(b);
    std::string error;
    const auto view = builder::open_issue(b.output, error);
    ASSERT_TRUE(view) << error;
    std::ostringstream listing;
    builder::inspect_issue(*view, listing);
    const std::string text = listing.str();
    for (const char* want : {"options             music_volume 12, sound_volume 12, tune 3, rotate_music off, mouse_support on",
                             "  1 1 article ", "\"Welcome\"", "  4 A locked ", "        5 5 type 42 ",
                             "\"Plain words on a plain page.\""}) {
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    }

    struct Case {
        const char* path;
        bool text;
        std::string want;  // the start of the result
    };
    const Case cases[] = {
        {"page", true, "\n  SMALL ISSUE\n"},
        {"2/page", true, "\n  More things\n"},
        {"1", true, "\n                                    Welcome\n\n This is the small issue."},
        {"3", true, "\n Plain words on a plain page.\n"},
        {"4", true, "OPEN SESAME\n"},
        {"2/3", false, std::string("T\0\x06\0\x0E\0", 6)},  // the quiz header: 84 lines, boxes in column 6
        {"2/3", true, "title: How well did you read the Gazette?\n"},
        {"2/1", true, "\n\nRED BLINK   X\n"},  // ANSI art starts on line 2
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(builder::extract_item(*view, c.path, c.text, out, error)) << c.path << ": " << error;
        EXPECT_EQ(std::string(out.begin(), out.end()).substr(0, c.want.size()), c.want) << c.path;
    }
    for (const char* bad : {"9", "5", "1/1", "2/page/1", "x"}) {
        std::vector<std::uint8_t> out;
        EXPECT_FALSE(builder::extract_item(*view, bad, false, out, error)) << bad;
    }
}

// ANSI art in an issue starts on line 2, below the status bar, unless the
// manifest keeps it where it was drawn. banner.ans draws on its first line;
// logo.ans was drawn with an empty first line for the status bar.
TEST(BuilderIssue, AnsiArtStartsBelowTheStatusBarUnlessToldOtherwise) {
    const path art = path(LQG_SOURCE_DIR) / "tests/fixtures/builder/art";
    const std::string banner = (art / "banner.ans").string();
    const std::string logo = (kFixture / "art/logo.ans").string();
    const std::string banner_text = "\n\u2580\u2580\u2580 THE BANNER \u2580\u2580\u2580\n  blue\nlast\n";
    struct Case {
        const char* name;
        std::string menu;  // keys of the menu table
        std::string item;  // keys of its one item
        const char* path;  // what to extract
        std::string want;  // the extracted text, or the start of the error
    };
    const std::string scr = "page = \"" + (kFixture / "pages/more.scr").string() + "\"\n";
    const std::string article = "type = \"article\", file = \"" + banner + "\"";
    const Case cases[] = {
        {"art on line 1 of an article", scr, article, "1", banner_text},
        {"the default said out loud", scr, article + ", art_starts_at_line = 2", "1", banner_text},
        {"art on line 1 of a menu page", "page = \"" + banner + "\"\n", "type = \"back\"", "page", banner_text},
        {"art kept on the status line", scr, article + ", art_starts_at_line = 1", "1",
         banner + ":1: line 1 is the reader's status bar; leave it empty (column 1 holds '\u2580'); without "
                  "art_starts_at_line = 1 the art starts on line 2"},
        {"menu page kept on the status line", "page = \"" + banner + "\"\nart_starts_at_line = 1\n", "type = \"back\"",
         "page", banner + ":1: line 1 is the reader's status bar"},
        {"art drawn with an empty line 1, kept", scr,
         "type = \"article\", file = \"" + logo + "\", art_starts_at_line = 1", "1", "\nRED BLINK   X\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const path manifest = dir.write("issue.toml", "[issue]\nname = \"t\"\n[menus.root]\n" + c.menu +
                                                          "first_row = 5\nleft_column = 2\nleft_width = 20\n"
                                                          "left = [ { " + c.item + " } ]\n");
        const path reader = dir.write("reader", builder_test::fake_reader());
        builder::Diagnostics d;
        if (!builder::build_issue(manifest, reader, dir / "ISSUE", d)) {
            EXPECT_TRUE(d.to_string().starts_with(c.want)) << c.name << "\n" << d.to_string();
            EXPECT_EQ(d.all().size(), 1u) << c.name << "\n" << d.to_string();
            continue;
        }
        std::string error;
        const auto view = builder::open_issue(dir / "ISSUE", error);
        ASSERT_TRUE(view) << error;
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(builder::extract_item(*view, c.path, true, out, error)) << c.name << ": " << error;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.want) << c.name;
    }
}

TEST(BuilderIssue, RefusesToWriteWhenAnythingIsWrong) {
    ScratchDir dir;
    const path output = dir / "ISSUE";
    const std::string reader = builder_test::fake_reader();
    struct Case {
        const char* name;
        std::string reader;
        path manifest;
        const char* message;
    };
    std::string carrying = reader;
    carrying[reader.find(issue::kDirectoryMagic) + 16 + 474 + 28] = 1;  // content length 1
    const Case cases[] = {
        {"no directory", "just some program", kFixture / "issue.toml", "reader has no issue directory"},
        {"two directories", reader + reader, kFixture / "issue.toml", "reader has several issue directories"},
        {"already an issue", carrying, kFixture / "issue.toml", "reader already carries an issue"},
        {"bad manifest", reader, dir.write("bad.toml", "[issue]\nname = 1\n"), "bad.toml:2: name must be a string"},
    };
    for (const Case& c : cases) {
        const path reader_path = dir.write("reader", c.reader);
        builder::Diagnostics d;
        EXPECT_FALSE(builder::build_issue(c.manifest, reader_path, output, d)) << c.name;
        EXPECT_NE(d.to_string().find(c.message), std::string::npos) << c.name << ": " << d.to_string();
        // Neither the output nor a temporary file is left behind.
        for (const auto& entry : builder_test::fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "reader" || name == "bad.toml") << c.name << " left " << name;
        }
    }
}

// The command line: exit codes, messages on standard error, and no output
// file after a failed build.
TEST(BuilderIssue, CommandLine) {
    ScratchDir dir;
    const path tool = path(LQG_BINARY_DIR) / "lqg-build";
    const path reader = dir.write("reader", builder_test::fake_reader());
    const path manifest = dir.write("issue.toml", "[issue]\nname = \"t\"\ntune = 99\n");
    auto run = [&](const std::string& args) {
        const std::string command = tool.string() + " " + args + " >" + (dir / "out.txt").string() + " 2>" +
                                    (dir / "err.txt").string();
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto file = [&](const char* name) {
        const auto bytes = read_bytes(dir / name);
        return std::string(bytes.begin(), bytes.end());
    };

    EXPECT_EQ(run("build " + manifest.string() + " --reader " + reader.string() + " -o " + (dir / "X").string()), 1);
    EXPECT_EQ(file("err.txt"), manifest.string() + ":3: tune must be 0..12, not 99\n" + manifest.string() +
                                   ":1: the manifest defines no menus; it needs at least [menus.root]\n");
    EXPECT_FALSE(builder_test::fs::exists(dir / "X"));

    const path issue = dir / "GOOD";
    EXPECT_EQ(run("build " + (kFixture / "issue.toml").string() + " --reader " + reader.string() + " -o " + issue.string()), 0)
        << file("err.txt");
    EXPECT_EQ(run("check " + issue.string()), 0);
    EXPECT_EQ(file("out.txt"), "ok\n");
    EXPECT_EQ(run("check " + reader.string()), 1);  // a bare reader carries no issue
    EXPECT_EQ(run("extract " + issue.string() + " 4 -o - --text"), 0);
    EXPECT_EQ(file("out.txt"), "OPEN SESAME\n");
    EXPECT_EQ(run("frobnicate"), 2);
}

}  // namespace
