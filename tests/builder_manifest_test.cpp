// Manifest mistakes: each is reported as FILE:LINE: reason, every mistake of
// a run is listed, and a sound manifest passes.
#include <gtest/gtest.h>

#include "build.h"
#include "builder_test_support.h"
#include "picture.h"

namespace {

using builder_test::ScratchDir;

// Lines 1-4 of every case; the root menu's table opens on line 4.
constexpr const char* kHead = "[issue]\nname = \"t\"\n\n[menus.root]\n";
// Lines 5-8: a sound menu layout.
constexpr const char* kRoot = "page = \"p.scr\"\nfirst_row = 3\nleft_column = 2\nleft_width = 20\n";

std::string items(int n, const char* item) {
    std::string s = "left = [\n";
    for (int i = 0; i < n; ++i) s += std::string("  ") + item + ",\n";
    return s + "]\n";
}

std::string menu(const char* name, const char* left) {
    return std::string("\n[menus.") + name + "]\n" + kRoot + "left = [ " + left + " ]\n";
}

// One manifest to compile; name labels every failure, and an empty messages list means the
// manifest must compile.
struct Case {
    const char* name;
    std::string manifest;
    std::vector<std::string> messages;  // each the start of one diagnostic, in order
};

std::vector<Case> cases() {
    const std::string head_root = std::string(kHead) + kRoot;
    const char* back = "{ type = \"back\" }";
    return {
        {"ten keyed left items", head_root + items(10, back),
         {"issue.toml:9: menu 'root' has 10 left items, but the keys 1-9 choose only 9"}},
        {"ten items reached by cursor", head_root + "cursor_only_items = true\n" + items(10, back), {}},
        {"menu page over 25 lines",
         std::string(kHead) + "page = \"long.scr\"\nfirst_row = 3\nleft_column = 2\nleft_width = 20\nleft = [" +
             back + "]\n",
         {"long.scr:26: a menu page has at most 25 lines; this one has 27"}},
        {"missing file", head_root + "left = [ { type = \"article\", file = \"none.txt\" } ]\n",
         {"issue.toml:9: cannot read 'none.txt': No such file or directory"}},
        {"unknown menu", head_root + "left = [ { type = \"submenu\", menu = \"nowhere\" } ]\n",
         {"issue.toml:9: there is no menu 'nowhere' (define it as [menus.nowhere])"}},
        {"cycle",
         head_root + "left = [ { type = \"submenu\", menu = \"a\" } ]\n" +
             menu("a", "{ type = \"submenu\", menu = \"b\" }") + menu("b", "{ type = \"locked\", password = \"X\", menu = \"a\" }"),
         {"issue.toml:23: menu 'a' is reachable from itself: a > b > a"}},
        {"option out of range",
         "[issue]\nname = \"t\"\nmusic_volume = 17\nfont = 12\n\n[menus.root]\n" + std::string(kRoot) + "left = [" + back + "]\n",
         {"issue.toml:3: music_volume must be 0..16, not 17", "issue.toml:4: font must be 0..11, not 12"}},
        {"option of the wrong kind", "[issue]\nname = \"t\"\nrotate_music = 1\n\n[menus.root]\n" + std::string(kRoot) + "left = [" + back + "]\n",
         {"issue.toml:3: rotate_music must be true or false"}},
        {"menu nobody opens", head_root + "left = [" + back + "]\n" + menu("lonely", back),
         {"issue.toml:11: menu 'lonely' cannot be reached from the root menu"}},
        {"misspelt key", head_root + "left = [ { type = \"article\", fille = \"a.txt\" } ]\n",
         {"issue.toml:9: unknown key 'fille' in item 1 of menu 'root'", "issue.toml:9: an article item needs file ="}},
        {"status line not empty",
         std::string(kHead) + "page = \"busy.scr\"\nfirst_row = 3\nleft_column = 2\nleft_width = 20\nleft = [" + back + "]\n",
         {"busy.scr:1: line 1 is the reader's status bar; leave it empty (column 3 holds 'H')"}},
        {"lower-case password", head_root + "left = [ { type = \"game\", password = \"open\" } ]\n",
         {"issue.toml:9: the password must be in upper case"}},
        {"not TOML", std::string(kHead) + "page = \n", {"issue.toml:5:"}},
        {"items below the screen", std::string(kHead) + "page = \"p.scr\"\nfirst_row = 20\nleft_column = 2\nleft_width = 20\n" + items(9, back),
         {"issue.toml:6: the items of menu 'root' run to row 28; the screen ends at row 25"}},
        {"bar past column 80", std::string(kHead) + "page = \"p.scr\"\nfirst_row = 3\nleft_column = 70\nleft_width = 20\nleft = [" + back + "]\n",
         {"issue.toml:8: the left bar of menu 'root' runs to column 89"}},
        {"right items without a right bar", head_root + "right = [" + back + "]\n",
         {"issue.toml:4: menu 'root' needs right_column of at least 1"}},
        {"picture that is no GIF", head_root + "left = [ { type = \"back\", picture = \"a.txt\" } ]\n",
         {"issue.toml:9: 'a.txt' is no picture the reader can show: it does not start with GIF87a or GIF89a"}},
        {"unknown type name", head_root + "left = [ { type = \"artikel\" } ]\n", {"issue.toml:9: unknown item type 'artikel'"}},
        {"data on a type without data", head_root + "left = [ { type = \"search\", file = \"a.txt\" }, { type = 42, data = \"a.txt\" } ]\n",
         {"issue.toml:9: a search item takes no file", "issue.toml:9: an item of unlisted type 42 takes no data"}},
        {"program item without its file", head_root + "left = [ { type = \"program\" } ]\n",
         {"issue.toml:9: a program item needs file = \"...\" or data = \"...\""}},
        {"no items", std::string(kHead) + kRoot, {"issue.toml:4: menu 'root' has no items"}},
        {"no root menu", "[issue]\nname = \"t\"\n\n[menus.main]\n" + std::string(kRoot) + "left = [" + back + "]\n",
         {"issue.toml:1: the manifest needs a [menus.root] table"}},
        // A full screen of art drawn with an empty first line fits a menu page
        // only where it was drawn.
        {"ANSI menu page moved below the status bar",
         std::string(kHead) + "page = \"tall.ans\"\nfirst_row = 3\nleft_column = 2\nleft_width = 20\nleft = [" + back + "]\n",
         {"tall.ans:25: a menu page has at most 25 lines; this one has 26 (the art starts on line 2; if its first line "
          "is empty, art_starts_at_line = 1 starts it on line 1)"}},
        {"ANSI menu page kept where it was drawn",
         std::string(kHead) + "page = \"tall.ans\"\nart_starts_at_line = 1\nfirst_row = 3\nleft_column = 2\n"
                              "left_width = 20\nleft = [" + back + "]\n",
         {}},
        {"art placement for a file that is no art",
         head_root + "left = [ { type = \"article\", file = \"a.txt\", art_starts_at_line = 1 } ]\n",
         {"issue.toml:9: art_starts_at_line places ANSI art, but file 'a.txt' is no .ans file"}},
        {"art placement without a file", head_root + "left = [ { type = \"back\", art_starts_at_line = 2 } ]\n",
         {"issue.toml:9: art_starts_at_line places ANSI art, but there is no file"}},
        {"art placement out of range",
         head_root + "left = [ { type = \"article\", file = \"tall.ans\", art_starts_at_line = 3 } ]\n",
         {"issue.toml:9: art_starts_at_line must be 1..2, not 3"}},
        {"form page not whole lines", head_root + "left = [ { type = \"application\", data = \"a.txt\" } ]\n",
         {"issue.toml:9: 'a.txt' is 6 bytes, not a whole number of 160-byte lines"}},
        // A sectioned article marks exactly seven sections with headings of at
        // most 12 characters, and fits the work buffer.
        {"diary with seven sections", head_root + "left = [ { type = \"sectioned\", file = \"d7.txt\", section = 1 } ]\n", {}},
        {"diary with six sections", head_root + "left = [ { type = \"sectioned\", file = \"d6.txt\", section = 1 } ]\n",
         {"issue.toml:9: 'd6.txt': a sectioned article has 7 sections (@section lines); this one has 6"}},
        {"diary with eight sections", head_root + "left = [ { type = \"sectioned\", file = \"d8.txt\", section = 1 } ]\n",
         {"d8.txt:16: a sectioned article has 7 sections (@section lines); this one has 8"}},
        {"section heading over 12 characters",
         head_root + "left = [ { type = \"sectioned\", file = \"dlong.txt\", section = 1 } ]\n",
         {"dlong.txt:3: the section heading 'SEPTEMBER 30TH' has 14 characters; at most 12 fit",
          "issue.toml:9: 'dlong.txt': a sectioned article has 7 sections (@section lines); this one has 6"}},
        {"diary over 64,000 bytes", head_root + "left = [ { type = \"sectioned\", file = \"dbig.txt\", section = 1 } ]\n",
         {"dbig.txt:400: a sectioned page has at most 400 lines; this one has 408"}},
        {"sectioned data without marked sections",
         head_root + "left = [ { type = \"sectioned\", data = \"line.bin\", section = 1 } ]\n",
         {"issue.toml:9: a sectioned item's file must be a .txt article that marks its seven sections"}},
        // Search reads one article through each table; the same article in
        // two places is still one.
        {"two diaries with one section number",
         head_root + "left = [ { type = \"sectioned\", file = \"d7.txt\", section = 2 },\n"
                     "  { type = \"sectioned\", file = \"d7b.txt\", section = 2 } ]\n",
         {"issue.toml:10: section = 2 is already the article 'd7.txt' (line 9); each of the four section tables "
          "holds one article"}},
        {"one diary listed twice",
         head_root + "left = [ { type = \"sectioned\", file = \"d7.txt\", section = 2 },\n"
                     "  { type = \"sectioned\", file = \"d7.txt\", section = 2 } ]\n",
         {}},
        // Everything wrong at once is listed at once, in the order of the file.
        {"several mistakes",
         "[issue]\nname = \"t\"\ntune = 13\n\n[menus.root]\n" + std::string(kRoot) +
             "left = [ { type = \"submenu\", menu = \"gone\" },\n  { type = \"article\", file = \"none.txt\" } ]\n",
         {"issue.toml:3: tune must be 0..12, not 13", "issue.toml:10: there is no menu 'gone'",
          "issue.toml:11: cannot read 'none.txt'"}},
    };
}

// Every case rewrites issue.toml in one scratch folder, so the content files written first are
// shared by all cases.
TEST(BuilderManifest, MistakesAreListedWithFileAndLine) {
    ScratchDir dir;
    dir.write("p.scr", "\n menu\n");
    // a.txt is six bytes, so it is not a whole 160-byte form line and does not begin with a GIF
    // signature; several cases rely on that.
    dir.write("a.txt", "Hello\n");
    std::string long_page;
    for (int i = 0; i < 27; ++i) long_page += "\n";
    dir.write("long.scr", long_page);
    // The first line begins with two spaces, so column 3 holds 'H', which the status-bar case
    // quotes.
    dir.write("busy.scr", "  Hello\n");
    std::string tall = "\r\n";
    for (int i = 2; i <= 25; ++i) tall += "line " + std::to_string(i) + "\r\n";
    dir.write("tall.ans", tall);
    auto diary = [](int sections, const char* extra, int lines) {
        std::string text = "# Diary\n";
        if (*extra != 0) text += extra;
        for (int k = 1; k <= sections; ++k) text += "@section JUNE " + std::to_string(k) + "\nA day.\n";
        for (int k = 0; k < lines; ++k) text += "\n";
        return text;
    };
    dir.write("d7.txt", diary(7, "", 0));
    // d7b.txt differs from d7.txt only by one extra empty line, so it is a different article with
    // the same sections.
    dir.write("d7b.txt", diary(7, "\n", 0));
    dir.write("d6.txt", diary(6, "", 0));
    dir.write("d8.txt", diary(8, "", 0));
    dir.write("dlong.txt", diary(6, "\n@section SEPTEMBER 30TH\n", 0));
    dir.write("dbig.txt", diary(7, "", 392));
    // Exactly one 160-byte line, a valid form page, but not a .txt article with marked sections.
    dir.write("line.bin", std::string(160, ' '));
    for (const Case& c : cases()) {
        const auto manifest = dir.write("issue.toml", c.manifest);
        builder::Diagnostics d;
        const auto image = builder::compile_issue(manifest, d);
        // An image comes back exactly when the case expects no diagnostics.
        EXPECT_EQ(image.has_value(), c.messages.empty()) << c.name;
        std::vector<std::string> got;
        for (const auto& diagnostic : d.all()) {
            // Messages name content files by their path beside the manifest.
            std::string text = diagnostic.to_string();
            // Removing the scratch folder prefix lets expectations name content files bare, as in
            // "long.scr:26".
            const std::string folder = dir.path().string() + "/";
            if (text.starts_with(folder)) text.erase(0, folder.size());
            got.push_back(text);
        }
        // The counts must match before indexing, so that the loop below stays inside both vectors;
        // the full listing is printed on failure.
        ASSERT_EQ(got.size(), c.messages.size()) << c.name << "\n" << d.to_string();
        for (std::size_t i = 0; i < got.size(); ++i) {
            // A prefix match lets a case pin only the stable start of a message, such as
            // "issue.toml:5:" for the TOML syntax error or "cannot read 'none.txt'" without the
            // system's reason.
            EXPECT_TRUE(got[i].starts_with(c.messages[i])) << c.name << "\n got: " << got[i] << "\nwant: " << c.messages[i];
        }
    }
}

// Files a build makes (programs, pictures) are found in the --search folders
// when they are not beside the manifest.
TEST(BuilderManifest, FilesNotBesideTheManifestComeFromTheSearchFolders) {
    // dir holds the manifest and its page; made holds the two files the manifest names that are
    // not beside it.
    ScratchDir dir, made;
    dir.write("p.scr", "\n menu\n");
    const auto manifest = dir.write("issue.toml", "[issue]\nname = \"t\"\ntitle_picture = \"title.gif\"\n\n[menus.root]\n" +
                                                      std::string(kRoot) +
                                                      "left = [ { type = \"article\", file = \"made.txt\" } ]\n");
    made.write("made.txt", "Made by the build\n");
    // A 320x200 picture with every pixel at index 1 and a black-and-white palette, encoded as real
    // GIF bytes so the picture check accepts it.
    const builder::IndexedImage picture{320, 200, std::vector<std::uint8_t>(320 * 200, 1), {0, 0, 0, 255, 255, 255}};
    const auto gif = builder::encode_gif(picture);
    made.write("title.gif", std::string_view(reinterpret_cast<const char*>(gif.data()), gif.size()));

    builder::Diagnostics without;
    EXPECT_FALSE(builder::compile_issue(manifest, without).has_value());
    // Without search folders, both title.gif and made.txt are missing, which gives exactly two
    // diagnostics.
    EXPECT_EQ(without.all().size(), 2u) << without.to_string();
    builder::Diagnostics with;
    // With made as a search folder, both files are found and the issue compiles.
    EXPECT_TRUE(builder::compile_issue(manifest, with, {made.path()}).has_value()) << with.to_string();
}

}  // namespace
