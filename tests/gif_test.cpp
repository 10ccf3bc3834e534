// The GIF decoder against giflib: generated pictures of the three sizes
// decoded into video memory in the linear and planar layouts, the result
// codes, a real picture, and the LZW stage on a conformance suite.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "build.h"
#include "builder_test_support.h"
#include "graphics/gif.h"
#include "graphics/picture.h"
#include "input/handlers.h"
#include "input/mouse.h"
#include "issue/container.h"
#include "host/png.h"
#include "picture.h"
#include "support/issue_fixture.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "support/headless.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// --- giflib as encoder and oracle ---

int write_to_vector(GifFileType* gif, const GifByteType* data, int n) {
  // giflib's output callback: UserData holds the Bytes vector that encode passes to EGifOpen, each
  // block giflib writes is appended to it, and returning n tells giflib that every byte was taken.
  auto& out = *static_cast<Bytes*>(gif->UserData);
  out.insert(out.end(), data, data + n);
  return n;
}

// A picture encoded by giflib: `colours` table entries (a power of two),
// pixels from `pixel(i)`.
template <typename F>
Bytes encode(int width, int height, int colours, F pixel) {
  // Builds the file through giflib's low-level calls in the order giflib requires: open, then the
  // screen descriptor with the global table, one image descriptor, height lines of width pixels
  // each, and finally close, which writes the trailer into out.
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, &write_to_vector, &error);
  // Each entry's colour is derived from its index (red 7i, green 255−i, blue 3i+1), so index 2 is
  // (14, 253, 7); the tests that check shown colours read them back from the file at offset 13.
  std::vector<GifColorType> table(static_cast<std::size_t>(colours));
  for (int i = 0; i < colours; ++i) {
    table[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(i * 7), static_cast<GifByteType>(255 - i),
                                          static_cast<GifByteType>(i * 3 + 1)};
  }
  ColorMapObject* map = GifMakeMapObject(colours, table.data());
  // Colour resolution 8 and background 0; passing the map here makes it the global colour table.
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  // One image covering the whole screen from (0, 0), not interlaced and with no local table; the
  // header tests below set these flags afterwards by patching the packed byte at separator + 9.
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) line[static_cast<std::size_t>(x)] = pixel(y * width + x);
    EGifPutLine(gif, line.data(), width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// A read cursor over a borrowed byte vector, used both by giflib's input callback and by the
// emulated decoder's source; the vector must outlive the reader.
struct MemoryReader {
  const Bytes* bytes;
  std::size_t at = 0;
};

int read_from_vector(GifFileType* gif, GifByteType* data, int n) {
  auto& r = *static_cast<MemoryReader*>(gif->UserData);
  // Clamps the request to what is left, so 10 bytes remaining and 255 asked for gives 10, and a
  // read at the end gives 0.
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), r.bytes->size() - r.at);
  std::memcpy(data, r.bytes->data() + r.at, k);
  r.at += k;
  return static_cast<int>(k);
}

// giflib's decode: the colour indices of the first image.
Bytes giflib_decode(const Bytes& file) {
  MemoryReader r{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&r, &read_from_vector, &error);
  EXPECT_NE(gif, nullptr);
  // DGifSlurp reads every image into SavedImages; only the first is used, and its RasterBits hold
  // one colour index per pixel, row by row.
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  const SavedImage& image = gif->SavedImages[0];
  Bytes pixels(image.RasterBits, image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
  DGifCloseFile(gif, &error);
  return pixels;
}

// --- The decoder on the emulated machine ---

bool read_memory(void* context, std::uint8_t* buffer, std::uint16_t count, std::uint16_t& done) {
  // Same clamping as read_from_vector, but with the decoder's interface: the count is 16-bit, done
  // reports how many bytes arrived, and true is returned even at the end, so a short file shows
  // only as done below count.
  auto& r = *static_cast<MemoryReader*>(context);
  const std::size_t k = std::min<std::size_t>(count, r.bytes->size() - r.at);
  // Skips the copy entirely once nothing is left to read.
  if (k != 0) std::memcpy(buffer, r.bytes->data() + r.at, k);
  r.at += k;
  done = static_cast<std::uint16_t>(k);
  return true;
}

// Runs decode_gif over a file held in memory; the work area is static, so a single kGifWorkBytes
// block serves every call, and palette_mode defaults to kPaletteLater.
std::uint8_t decode(const Bytes& file, std::uint8_t palette_mode = graphics::kPaletteLater) {
  static std::array<std::uint8_t, graphics::kGifWorkBytes> work;
  MemoryReader r{&file};
  return graphics::decode_gif(graphics::GifSource{&read_memory, &r}, work.data(), palette_mode);
}

// What the screen holds, row by row, in the layout of the picture's mode.
Bytes screen_pixels(int width, int height) {
  Bytes out;
  out.reserve(static_cast<std::size_t>(width * height));
  // 320x240 is planar: pixel x sits in plane x & 3 at byte x / 4 of a 128-byte row, so pixel (5,
  // 2) is plane 1, byte 2 × 128 + 1 = 257.
  if (width == 320 && height == 240) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        out.push_back(video::plane_byte(x & 3, static_cast<std::uint16_t>(y * 128 + x / 4)));
      }
    }
  } else if (width == 640) {
    // 640x480 is 307,200 bytes read through five 64 KB VESA windows; the last holds only 307,200 −
    // 4 × 65,536 = 45,056 bytes, hence the min.
    for (std::uint16_t w = 0; w < 5; ++w) {
      video::vesa_set_window(0, w);
      const std::uint8_t* window = video::graphics_window();
      const std::size_t n = std::min<std::size_t>(65536, 307200 - w * 65536u);
      out.insert(out.end(), window, window + n);
    }
  } else {
    // 320x200 is linear: 64,000 bytes straight from the window.
    const std::uint8_t* window = video::graphics_window();
    out.assign(window, window + width * height);
  }
  return out;
}

// Byte 0x49 of the BIOS data area holds the current video mode, which shows whether the decoder
// set one.
std::uint8_t video_mode() { return machine::bios_data()[0x49]; }

class GifTest : public ::testing::Test {
 protected:
  // Each test constructs its own headless machine for the decoder to draw into.
  test::HeadlessMachine machine_;
};

// Generated pictures of every size, table sizes 2..256 (minimum code sizes
// 2..8), smooth and noisy content: noise fills the table so that the
// encoder sends clear codes, and the larger files cross several reads, with
// sub-blocks cut by the end of a read.
TEST_F(GifTest, DecodesLikeGiflibInEveryLayout) {
  struct Size {
    int width, height;
  };
  // The three sizes the reader accepts, one for each layout that screen_pixels reads back.
  const Size sizes[] = {{320, 200}, {320, 240}, {640, 480}};
  // A fixed seed keeps the noisy pictures the same on every run.
  std::mt19937 random(1994);
  for (int bits = 1; bits <= 8; ++bits) {
    const int colours = 1 << bits;
    for (const Size size : sizes) {
      for (const bool noisy : {false, true}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " colours " << colours
                                        << (noisy ? " noise" : " bands"));
        const int w = size.width;
        const Bytes file = encode(w, size.height, colours, [&](int i) {
          // Noise draws from the whole table; bands repeat a value over strips 7 pixels wide and 5
          // high, shifting by one for each step, e.g. x = 14, y = 10 gives (2 + 2) % colours.
          if (noisy) return static_cast<GifPixelType>(random() % static_cast<unsigned>(colours));
          return static_cast<GifPixelType>(((i % w) / 7 + (i / w) / 5) % colours);
        });
        ASSERT_EQ(decode(file), graphics::kGifDrawn);
        // giflib's indices are the reference; equality means every pixel landed at its place in
        // the layout of its mode.
        EXPECT_EQ(screen_pixels(w, size.height), giflib_decode(file));
      }
    }
  }
}

// Pixel i at offset i: the 65,536th pixel ends window 0 and the next one
// starts window 1.
TEST_F(GifTest, VesaWindowMovesAfterEvery64Kilobytes) {
  const Bytes file = encode(640, 480, 256, [](int i) { return static_cast<GifPixelType>((i >> 8) ^ i); });
  ASSERT_EQ(decode(file), graphics::kGifDrawn);
  // Selecting window 0 and then window 1 reads the last byte before and the first byte after the
  // first 64 KB boundary.
  video::vesa_set_window(0, 0);
  EXPECT_EQ(video::graphics_window()[65535], static_cast<std::uint8_t>((65535 >> 8) ^ 65535));
  video::vesa_set_window(0, 1);
  EXPECT_EQ(video::graphics_window()[0], static_cast<std::uint8_t>((65536 >> 8) ^ 65536));
}

TEST_F(GifTest, PaletteEntriesBeyondTheTableKeepTheirValues) {
  // Marks the whole palette first; a 16-colour table covers only 48 bytes, so bytes 48 to 767 must
  // still hold 0x2A afterwards.
  graphics::picture_palette.fill(0x2A);
  const Bytes file = encode(320, 200, 16, [](int i) { return static_cast<GifPixelType>(i % 16); });
  ASSERT_EQ(decode(file), graphics::kGifDrawn);
  for (std::size_t i = 0; i < 768; ++i) {
    // The global table starts at byte 13, after the 6-byte signature and the 7-byte screen
    // descriptor; each 8-bit component is shifted right by 2 into the VGA DAC's 6-bit range, so
    // 255 becomes 63.
    const std::uint8_t expected = i < 48 ? static_cast<std::uint8_t>(file[13 + i] >> 2) : 0x2A;
    ASSERT_EQ(graphics::picture_palette[i], expected) << "byte " << i;
  }
}

// The header checks, each before the mode is touched.
TEST_F(GifTest, ResultCodes) {
  // Four colours, with pixel i taking i & 3, so the global table is always 12 bytes and the
  // offsets below are fixed.
  auto make = [](int w, int h) { return encode(w, h, 4, [](int i) { return static_cast<GifPixelType>(i & 3); }); };
  // 13 header bytes plus 4 entries of 3 bytes put the image descriptor at byte 25; byte 9 of the
  // descriptor is its packed field.
  const std::size_t descriptor = 13 + 4 * 3;  // the image separator
  struct Case {
    const char* name;
    Bytes file;
    std::uint8_t result;
  };
  std::vector<Case> cases;
  Bytes gif89 = make(320, 200);
  // Only the signature is overwritten: GIF89a must still decode, while another version is refused.
  std::memcpy(gif89.data(), "GIF89a", 6);
  cases.push_back({"GIF89a", gif89, graphics::kGifDrawn});
  Bytes wrong = make(320, 200);
  std::memcpy(wrong.data(), "GIF88a", 6);
  cases.push_back({"other signature", wrong, graphics::kGifNotSupported});
  cases.push_back({"640x200", make(640, 200), graphics::kGifBadSize});
  cases.push_back({"320x480", make(320, 480), graphics::kGifBadSize});
  cases.push_back({"641 wide", make(641, 2), graphics::kGifBadSize});
  cases.push_back({"40x40", make(40, 40), graphics::kGifBadSize});
  Bytes interlaced = make(320, 200);
  // Sets the image descriptor's interlace bit.
  interlaced[descriptor + 9] |= 0x40;
  cases.push_back({"interlaced", interlaced, graphics::kGifNotSupported});
  Bytes no_table = make(320, 200);
  // Byte 10 is the screen descriptor's packed field; clearing bit 7 drops the global-table flag
  // while the table's bytes stay in the file.
  no_table[10] &= 0x7F;
  cases.push_back({"no global colour table", no_table, graphics::kGifNotSupported});
  Bytes truncated = make(320, 240);
  // Half of a 320x240 file keeps a whole header, so the failure comes from the data reads rather
  // than the header checks.
  truncated.resize(truncated.size() / 2);
  cases.push_back({"truncated data", truncated, graphics::kGifReadError});
  Bytes header_only = make(320, 200);
  // Twenty bytes end inside the colour table, which fills bytes 13 to 24.
  header_only.resize(20);
  cases.push_back({"truncated colour table", header_only, graphics::kGifReadError});
  Bytes empty;
  // An empty file fails the signature check and is reported as not supported, not as a read error.
  cases.push_back({"empty file", empty, graphics::kGifNotSupported});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts in text mode, so the check below can tell whether the decoder changed the
    // mode.
    video::set_mode(video::kModeText);
    EXPECT_EQ(decode(c.file), c.result);
    // Only header refusals must leave the mode alone; read errors come after the header is
    // accepted, so the mode is not checked for them.
    if (c.result == graphics::kGifNotSupported || c.result == graphics::kGifBadSize) {
      EXPECT_EQ(video_mode(), video::kModeText) << "the mode was touched";
    }
  }
}

// A code beyond the next free code, and a data stream without a leading
// clear code, written by hand (code size 3, clear 4, end 5).
TEST_F(GifTest, BrokenAndClearlessDataStreams) {
  // Codes, 3 bits each, least significant bit first.
  auto pack = [](std::initializer_list<unsigned> codes) {
    Bytes data;
    unsigned acc = 0, bits = 0;
    for (unsigned c : codes) {
      // Each code goes in above the bits still waiting, and whole bytes leave lowest first: codes
      // 4, 1, 6, 5 give 4 + 8 + 384 = 396, emit 0x8C, and the remaining 1 + 5 × 2 = 11 becomes
      // 0x0B.
      acc |= c << bits;
      bits += 3;
      while (bits >= 8) {
        data.push_back(static_cast<std::uint8_t>(acc));
        acc >>= 8;
        bits -= 8;
      }
    }
    // Bits left over at the end are flushed as one final partial byte.
    if (bits) data.push_back(static_cast<std::uint8_t>(acc));
    // A single sub-block: a length byte, the data, then a zero byte that ends the chain, hence the
    // + 2.
    Bytes blocks(data.size() + 2, 0);
    blocks[0] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), blocks.begin() + 1);
    return blocks;
  };
  std::array<std::uint8_t, 4> px{};
  // With code size 2, clear is 4, end is 5 and the first free code is 6; code 6 arrives exactly
  // when it is next free, so it means the previous string plus its own first byte, 1 1, giving
  // three pixels.
  EXPECT_EQ(graphics::decode_lzw(pack({4, 1, 6, 5}), 2, px), 3);  // 6 = next free: 1, 1 1
  EXPECT_EQ(px, (std::array<std::uint8_t, 4>{1, 1, 1, 0}));
  // Without a leading clear, 2 and 3 decode directly and define 6 as 2 3, so 6 repeats the pair.
  EXPECT_EQ(graphics::decode_lzw(pack({2, 3, 6, 5}), 2, px), 4);  // no clear code first
  EXPECT_EQ(px, (std::array<std::uint8_t, 4>{2, 3, 2, 3}));
  // A result of −1 marks a broken stream; what px holds after a failure is not checked.
  EXPECT_EQ(graphics::decode_lzw(pack({4, 1, 7, 5}), 2, px), -1);  // 7 is not defined yet
  // Right after a clear there is no previous string, so code 6 cannot be built from anything.
  EXPECT_EQ(graphics::decode_lzw(pack({4, 6, 5}), 2, px), -1);     // a string first after a clear
}

// --- The builder's pictures ---

// Every picture the reader would refuse is an author error naming the
// manifest line and the reason.
TEST(BuilderPictures, MistakesNameFileLineAndReason) {
  builder_test::ScratchDir dir;
  // A minimal menu page for the root menu that the manifest below names.
  dir.write("p.scr", "\n menu\n");
  auto make = [](int w, int h) { return encode(w, h, 4, [](int i) { return static_cast<GifPixelType>(i & 3); }); };
  const std::size_t separator = 13 + 4 * 3;
  auto as_text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  // A 320x240 indexed PNG with two palette entries, a size the reader shows; small.png at 100x80
  // is not one, and fake.png has the name of a PNG but not its bytes.
  builder::IndexedImage png_image{320, 240, Bytes(320 * 240, 1), {0, 0, 0, 255, 200, 100}};
  std::string error;
  ASSERT_TRUE(builder::write_indexed_png(dir / "good.png", png_image, error)) << error;
  png_image = {100, 80, Bytes(100 * 80, 0), {0, 0, 0}};
  ASSERT_TRUE(builder::write_indexed_png(dir / "small.png", png_image, error)) << error;
  dir.write("fake.png", "not a picture at all");

  struct Case {
    const char* name;
    Bytes gif;            // written as picture.gif when not empty
    const char* file;     // the file the manifest names
    const char* message;  // the reason, or "" when the picture is fine
  };
  std::vector<Case> cases;
  cases.push_back({"fine", make(320, 200), "picture.gif", ""});
  Bytes gif89 = make(640, 480);
  std::memcpy(gif89.data(), "GIF89a", 6);
  cases.push_back({"GIF89a", gif89, "picture.gif", ""});
  Bytes other = make(320, 200);
  std::memcpy(other.data(), "GIF88a", 6);
  cases.push_back({"signature", other, "picture.gif", "it does not start with GIF87a or GIF89a"});
  Bytes no_table = make(320, 200);
  no_table[10] &= 0x7F;
  cases.push_back({"no table", no_table, "picture.gif", "it has no global colour table"});
  Bytes extension = make(320, 200);
  // A comment extension: introducer 0x21, label 0xFE, one 3-byte sub-block and the zero
  // terminator, inserted just before the image separator.
  const Bytes comment = {0x21, 0xFE, 3, 'L', 'Q', 'G', 0};
  extension.insert(extension.begin() + separator, comment.begin(), comment.end());
  cases.push_back({"extension", extension, "picture.gif", "an extension block (a comment, transparency or animation)"});
  cases.push_back({"size", make(640, 200), "picture.gif", "it is 640x200 pixels; the reader shows 320x200, 320x240 and 640x480"});
  Bytes interlaced = make(320, 240);
  interlaced[separator + 9] |= 0x40;
  cases.push_back({"interlaced", interlaced, "picture.gif", "it is interlaced"});
  Bytes local = make(320, 240);
  // Sets the local colour table flag in the image descriptor's packed byte without adding any
  // table bytes.
  local[separator + 9] |= 0x80;
  cases.push_back({"local table", local, "picture.gif", "it has a local colour table"});
  Bytes cut = make(320, 200);
  cut.resize(cut.size() / 2);
  cases.push_back({"cut short", cut, "picture.gif", "the image data ends early"});
  cases.push_back({"PNG", {}, "good.png", ""});
  cases.push_back({"PNG of another size", {}, "small.png", "it is 100x80 pixels"});
  cases.push_back({"PNG that is none", {}, "fake.png", "it is not a PNG file"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The PNG cases write no GIF, because their manifest names the PNG file instead.
    if (!c.gif.empty()) dir.write("picture.gif", as_text(c.gif));
    // title_picture is on the manifest's third line, so each diagnostic must point at
    // issue.toml:3.
    const auto manifest = dir.write("issue.toml", std::string("[issue]\nname = \"t\"\ntitle_picture = \"") + c.file +
                                                      "\"\n\n[menus.root]\npage = \"p.scr\"\nfirst_row = 3\n"
                                                      "left_column = 2\nleft_width = 20\nleft = [ { type = \"back\" } ]\n");
    builder::Diagnostics d;
    const bool built = builder::compile_issue(manifest, d).has_value();
    // An empty message means the picture is fine and the build must succeed.
    if (*c.message == '\0') {
      EXPECT_TRUE(built) << d.to_string();
      continue;
    }
    // Exactly one diagnostic is expected: the picture mistake and nothing else.
    ASSERT_EQ(d.all().size(), 1u) << d.to_string();
    const std::string want = std::string("issue.toml:3: '") + c.file + "' is no picture the reader can show: " + c.message;
    std::string got = d.all()[0].to_string();
    // Drops the directory part of the path so only "issue.toml:3: ..." is compared; starts_with
    // allows further text after the reason.
    got.erase(0, got.rfind('/') + 1);
    EXPECT_TRUE(got.starts_with(want)) << "got:  " << got << "\nwant: " << want;
  }
}

// PNG pictures become GIFs the reader shows with the PNG's own colours:
// exact where the PNG has 256 colours or fewer (indexed or not), close for
// a full-colour PNG; giflib reads each GIF to the same pixels.
TEST_F(GifTest, PngPicturesShowTheirOwnColours) {
  builder_test::ScratchDir dir;
  std::mt19937 random(2026);
  struct Case {
    const char* name;
    int width, height;
    // A tolerance of 0 demands exact colours.
    int tolerance;  // largest error of a colour component
  };
  const Case cases[] = {{"indexed, 16 colours", 320, 200, 0},
                        {"RGB, 200 colours of noise", 640, 480, 0},
                        {"RGB, a smooth full-colour gradient", 320, 240, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t n = static_cast<std::size_t>(c.width * c.height);
    std::vector<std::uint32_t> colours(n);  // what each pixel should show, 0xRRGGBB
    const auto path = dir / "picture.png";
    std::string error;
    // Only the first case is written as an indexed PNG; the other two are written as RGB frames.
    if (c.tolerance == 0 && std::string(c.name).starts_with("indexed")) {
      builder::IndexedImage image{c.width, c.height, Bytes(n), {}};
      for (int k = 0; k < 16; ++k) image.palette.insert(image.palette.end(), {static_cast<std::uint8_t>(k * 16), 40, static_cast<std::uint8_t>(255 - k * 9)});
      for (std::size_t i = 0; i < n; ++i) {
        image.pixels[i] = static_cast<std::uint8_t>(random() % 16);
        const std::uint8_t* e = &image.palette[3u * image.pixels[i]];
        // The expected colour is the chosen palette entry packed as 0xRRGGBB.
        colours[i] = static_cast<std::uint32_t>(e[0] << 16 | e[1] << 8 | e[2]);
      }
      ASSERT_TRUE(builder::write_indexed_png(path, image, error)) << error;
    } else {
      host::Frame frame{c.width, c.height, 4, 3, std::vector<std::uint32_t>(n)};
      for (std::size_t i = 0; i < n; ++i) {
        const int x = static_cast<int>(i) % c.width, y = static_cast<int>(i) / c.width;
        // In the noise case, 200 values times 0x010305 give at most 200 distinct colours (2 gives
        // 0x02060A), which fit a 256-entry table; the gradient sets red by x, green by y and blue
        // to (x + y) % 64, far more colours than fit.
        frame.pixels[i] = c.tolerance == 0 ? static_cast<std::uint32_t>(random() % 200) * 0x010305u
                                           : static_cast<std::uint32_t>((x * 255 / (c.width - 1)) << 16 | (y * 255 / (c.height - 1)) << 8 | ((x + y) % 64));
      }
      colours = frame.pixels;
      ASSERT_TRUE(host::write_png(path.string(), frame, &error)) << error;
    }
    Bytes gif;
    // Converts the PNG into the GIF bytes that the issue would carry.
    ASSERT_TRUE(builder::picture_for_issue(path, gif, error)) << error;
    ASSERT_EQ(decode(gif), graphics::kGifDrawn);
    const Bytes shown = screen_pixels(c.width, c.height);
    // The emulated decoder and giflib must agree on every index.
    EXPECT_EQ(shown, giflib_decode(gif));
    int worst = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // The shown colour is read from the GIF's global table at offset 13 and compared at full 8
      // bits with the PNG pixel; worst keeps the largest component difference over all pixels.
      const std::uint8_t* e = &gif[13 + 3u * shown[i]];
      for (int k = 0; k < 3; ++k) {
        const int want = static_cast<int>(colours[i] >> (16 - 8 * k) & 0xFF);
        worst = std::max(worst, std::abs(want - e[k]));
      }
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

// --- Files from outside the project ---

const std::filesystem::path kFixtures = std::filesystem::path(LQG_FIXTURES_DIR) / "gif";

Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST_F(GifTest, RealPictureDecodesToItsColours) {
  // The fixtures are optional; without them the test is skipped rather than failed.
  if (!std::filesystem::exists(kFixtures / "porsche.gif")) GTEST_SKIP() << "no fixtures";
  const Bytes file = read_bytes(kFixtures / "porsche.gif");
  const Bytes rgb = read_bytes(kFixtures / "porsche.rgb");
  // Decoded with kPaletteBefore, after which the mode must be 320x200 graphics.
  ASSERT_EQ(decode(file, graphics::kPaletteBefore), graphics::kGifDrawn);
  EXPECT_EQ(video_mode(), video::kModeGraphics);
  const Bytes pixels = screen_pixels(320, 200);
  // The .rgb file holds three bytes per pixel, the colour each pixel should show.
  ASSERT_EQ(rgb.size(), pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Compares the file's full 8-bit table entry, not the DAC value, so the 6-bit rounding plays
    // no part.
    const std::uint8_t* entry = &file[13 + 3 * pixels[i]];
    ASSERT_TRUE(std::equal(entry, entry + 3, &rgb[3 * i])) << "pixel " << i;
  }
  // Two more fixtures must be refused: one for its size and one for being interlaced.
  EXPECT_EQ(decode(read_bytes(kFixtures / "solid2.gif")), graphics::kGifBadSize);
  EXPECT_EQ(decode(read_bytes(kFixtures / "treescap-interlaced.gif")), graphics::kGifNotSupported);
}

// The conformance suite's single-image cases, through the LZW stage: the
// image data is found by walking the blocks, as a full decoder would.
TEST(GifLzw, ConformanceCases) {
  const auto dir = kFixtures / "lzw-cases";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no fixtures";
  const char* names[] = {"depth1", "depth2", "depth3", "depth4", "depth5", "depth6", "depth7", "depth8",
                         "four-colors", "all-reds", "all-greens", "all-blues", "local-color-table",
                         "missing-pixels", "extra-pixels", "extra-data", "no-clear", "no-eoi",
                         "no-clear-and-eoi", "many-clears", "double-clears", "invalid-code", "invalid-colors",
                         "4095-codes-clear", "4095-codes", "255-codes", "large-codes", "max-codes",
                         "overflow-codes", "overflow-codes-max"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const Bytes gif = read_bytes(dir / (std::string(name) + ".gif"));
    std::ifstream conf_in(dir / (std::string(name) + ".conf"));
    std::stringstream conf_text;
    conf_text << conf_in.rdbuf();
    const std::string conf = conf_text.str();
    // A conf file whose frames line is empty marks a stream that must be rejected.
    const bool must_fail = conf.find("frames = \n") != std::string::npos ||
                           conf.find("frames =\n") != std::string::npos;
    std::string rgba_name;
    if (const auto at = conf.find("pixels = "); at != std::string::npos) {
      // The text after "pixels = " up to the line end names the expected RGBA canvas.
      rgba_name = conf.substr(at + 9, conf.find('\n', at) - at - 9);
    }

    ASSERT_GE(gif.size(), 13u);
    // Logical screen width and height, little-endian, at bytes 6 to 9.
    const int canvas_w = gif[6] | gif[7] << 8;
    const int canvas_h = gif[8] | gif[9] << 8;
    std::size_t at = 13;
    const std::uint8_t* table = nullptr;
    int table_size = 0;
    if (gif[10] & 0x80) {
      table = &gif[at];
      // Table size is 2 to the power of the field plus one, so a field of 7 gives 256 entries, 768
      // bytes.
      table_size = 2 << (gif[10] & 7);
      at += 3u * static_cast<unsigned>(table_size);
    }
    // Skips each extension: the introducer and label (2 bytes), then sub-blocks by their length
    // bytes, up to the zero terminator.
    while (at < gif.size() && gif[at] == 0x21) {  // extensions
      at += 2;
      while (at < gif.size() && gif[at] != 0) at += gif[at] + 1u;
      ++at;
    }
    ASSERT_LT(at + 10, gif.size());
    ASSERT_EQ(gif[at], 0x2C);
    // Image descriptor: position and size as little-endian pairs, then the packed byte; when
    // present, a local table replaces the global one for colour lookup.
    const int left = gif[at + 1] | gif[at + 2] << 8;
    const int top = gif[at + 3] | gif[at + 4] << 8;
    const int w = gif[at + 5] | gif[at + 6] << 8;
    const int h = gif[at + 7] | gif[at + 8] << 8;
    const std::uint8_t packed = gif[at + 9];
    at += 10;
    if (packed & 0x80) {
      table = &gif[at];
      table_size = 2 << (packed & 7);
      at += 3u * static_cast<unsigned>(table_size);
    }
    ASSERT_LE(left + w, canvas_w);
    ASSERT_LE(top + h, canvas_h);
    // The minimum code size byte comes just before the data sub-blocks.
    const int min_code_size = gif[at++];
    Bytes pixels(static_cast<std::size_t>(w * h));
    // decode_lzw gets everything after that byte and returns the number of pixels produced, or a
    // negative value for a broken stream.
    const long produced =
        graphics::decode_lzw(std::span<const std::uint8_t>(gif).subspan(at), min_code_size, pixels);
    bool ok = produced >= 0;
    if (ok) {
      // An index outside the active table also counts as a failure.
      for (long i = 0; i < std::min<long>(produced, w * h); ++i) ok = ok && pixels[static_cast<std::size_t>(i)] < table_size;
    }
    if (must_fail) {
      EXPECT_FALSE(ok);
      continue;
    }
    ASSERT_TRUE(ok) << "produced " << produced << " of " << w * h << ", table " << table_size;
    const Bytes rgba = read_bytes(dir / rgba_name);
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(canvas_w * canvas_h) * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // Maps image pixel i to its canvas position, offset by the descriptor's left and top.
      const std::size_t c = static_cast<std::size_t>((top + static_cast<int>(i) / w) * canvas_w + left +
                                                     static_cast<int>(i) % w);
      // Pixels the stream did not produce must be transparent (alpha 0) in the expected canvas.
      if (static_cast<long>(i) >= produced) {
        ASSERT_EQ(rgba[4 * c + 3], 0) << "pixel " << i << " is missing but expected";
        continue;
      }
      const std::uint8_t* entry = table + 3 * pixels[i];
      // Produced pixels must match the table colour exactly and be opaque.
      ASSERT_TRUE(std::equal(entry, entry + 3, &rgba[4 * c]) && rgba[4 * c + 3] == 255) << "pixel " << i;
    }
  }
}

}  // namespace

// Show picture waits at full brightness until a key, a left click or a
// right click, whichever comes (the mouse driver initialised, as it is
// for every picture after the title).
TEST(PictureShow, EndsOnAKeyOrAClick) {
  const Bytes gif = encode(320, 200, 16, [](int i) { return static_cast<GifPixelType>(i % 16); });
  const std::string dir = test::make_temp_dir();
  test::write_file(dir + "/picture.gif", std::string(gif.begin(), gif.end()));
  for (const char* ending : {"press Space", "click 100 60 left", "click 100 60 right"}) {
    SCOPED_TRACE(ending);
    // Enter at 9 s ends a wait that missed the input.
    test::HeadlessMachine machine(std::string("wait 3s\n") + ending + "\nwait 6s\npress Enter\n");
    input::install_timer_handler();
    input::install_keyboard_handler();
    // Each ending starts from a zeroed mouse state before the driver is initialised.
    input::mouse = {};
    input::initialise_mouse();
    std::vector<std::uint8_t> buffer(issue::kWorkBufferBytes);
    issue::work_buffer = buffer.data();
    // The GIF is opened as the issue file with content starting at 0, so its data begins at the
    // file's first byte.
    issue::content_start = 0;
    ASSERT_TRUE(dos::open(issue::issue_file, dir + "/picture.gif", dos::Access::kRead));
    const machine::Nanos start = machine::now();
    graphics::show_picture(0);
    const double seconds = static_cast<double>(machine::now() - start) / 1e9;
    // The input comes at 3 s, so an earlier return means there was no wait; staying under 5 s
    // leaves time for the fade out but rules out the Enter at 9 s.
    EXPECT_GT(seconds, 3.0) << "it did not wait";
    EXPECT_LT(seconds, 5.0) << "it did not end at once";  // the input, the fade out
    EXPECT_EQ(video_mode(), video::kModeGraphics);
    dos::close(issue::issue_file);
    input::restore_keyboard_vector();
    // Clears the global pointer before the buffer is destroyed at the end of the iteration.
    issue::work_buffer = nullptr;
  }
  std::filesystem::remove_all(dir);
}

// --- End to end: the reader shows the pictures of an issue ---

namespace {

// Gives the colour the host frame shows for a table index: the 8-bit component cut to the DAC's 6
// bits, then widened with rounding, so 255 → 63 → 255 and 100 → 25 → (25 × 255 + 31) / 63 = 101.
std::uint32_t screen_colour(const Bytes& file, std::uint8_t index) {
  std::uint32_t rgb = 0;
  for (int k = 0; k < 3; ++k) {
    const unsigned six = file[13 + 3 * index + static_cast<unsigned>(k)] >> 2;
    rgb = rgb << 8 | (six * 255 + 31) / 63;
  }
  return rgb;
}

bool frame_shows(const std::string& png, const Bytes& file, int width, int height) {
  host::Frame frame;
  std::string error;
  // A frame of another size means the picture's mode was not set, which counts as not showing it.
  if (!host::read_png(png, frame, &error) || frame.width != width || frame.height != height) return false;
  const Bytes pixels = giflib_decode(file);
  // Every pixel must match, so a frame still in mid-fade fails.
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if ((frame.pixels[i] & 0xFFFFFF) != screen_colour(file, pixels[i])) return false;
  }
  return true;
}

// The title picture waits for a key; the picture on the root menu's first
// item (opened by itself) flashes and the article comes after it.
TEST(PictureReader, TitleWaitsForAKeyAndAnItemFlashesItsPicture) {
  // The title varies only along x, in bands 10 pixels wide over 32 colours; the flash is 320x240
  // with 64 colours, so the two differ in both size and content.
  const Bytes title = encode(320, 200, 32, [](int i) { return static_cast<GifPixelType>((i % 320) / 10); });
  const Bytes flash = encode(320, 240, 64, [](int i) { return static_cast<GifPixelType>((i / 320 + i % 320) % 64); });
  const std::string manifest = R"(
[issue]
name = "Picture test issue"
title_picture = "title.gif"

[menus.root]
page = "root.scr"
first_row = 14
left_column = 9
left_width = 30
left = [
  { title = "Short", type = "article", file = "short.txt", picture = "flash.gif" },
]
)";
  // The issue is built from in-memory files; an empty path means the build failed, and its output
  // says why.
  const test::BuiltIssue issue = test::build_issue({{"issue.toml", manifest},
                                                    {"root.scr", test::menu_page(1, 0)},
                                                    {"short.txt", test::numbered_article(10)},
                                                    {"title.gif", std::string(title.begin(), title.end())},
                                                    {"flash.gif", std::string(flash.begin(), flash.end())}});
  ASSERT_FALSE(issue.path.empty()) << issue.output;
  // Two snaps 4 s apart must both show the title, which shows it waits instead of moving on.
  std::string script = "wait 4s\nsnap title\nwait 4s\nsnap still\npress Space\n";
  // The flash is brief, so 150 snaps 20 ms apart, about 3 s in all, look for one frame that shows
  // it whole.
  for (int k = 0; k < 150; ++k) script += "wait 20ms\nsnap flash" + std::to_string(k) + "\n";
  script += "wait 2s\nsnap article\npress Esc\nwait 2s\nsnap menu\npress Esc\nwait 2s\npress Esc\n";
  const test::ProcessResult r = test::run_headless(issue.path, script);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(frame_shows(r.out_dir + "/title.png", title, 320, 200));
  EXPECT_TRUE(frame_shows(r.out_dir + "/still.png", title, 320, 200)) << "the title picture did not wait";
  bool flashed = false;
  for (int k = 0; k < 150 && !flashed; ++k) {
    flashed = frame_shows(r.out_dir + "/flash" + std::to_string(k) + ".png", flash, 320, 240);
  }
  EXPECT_TRUE(flashed);
  // The 10-line numbered article comes after the flash.
  EXPECT_NE(test::read_file(r.out_dir + "/article.txt").find("Line 001"), std::string::npos);
  EXPECT_NE(test::read_file(r.out_dir + "/menu.txt").find("1 LEFT ITEM"), std::string::npos)
      << test::read_file(r.out_dir + "/menu.txt");
}

// The reader form ends with the issue's after-form picture, which waits for
// a key; the menu comes back after it.
TEST(PictureReader, TheReaderFormEndsWithTheAfterFormPicture) {
  const Bytes thanks = encode(320, 200, 16, [](int i) { return static_cast<GifPixelType>((i / 320) % 16); });
  const std::string manifest = R"(
[issue]
name = "After-form picture test issue"
after_form_picture = "thanks.gif"

[menus.root]
page = "root.scr"
first_row = 14
left_column = 9
left_width = 30
left = [
  { title = "Letters", type = "reader_form", data = "letters.bin" },
]
)";
  // letters.bin is 53 × 160 zero bytes, the form's data.
  const test::BuiltIssue issue = test::build_issue({{"issue.toml", manifest},
                                                    {"root.scr", test::menu_page(1, 0)},
                                                    {"letters.bin", std::string(53 * 160, '\0')},
                                                    {"thanks.gif", std::string(thanks.begin(), thanks.end())}});
  ASSERT_FALSE(issue.path.empty()) << issue.output;
  // The issue opens its item 1, the form, by itself; Esc and F10 leave it.
  const std::string script = "wait 3s\npress Esc\nwait 500ms\npress F10\nwait 4s\nsnap thanks\nwait 2s\nsnap still\n"
                             "press Space\nwait 3s\nsnap menu\npress Esc\nwait 2s\npress Esc\n";
  const test::ProcessResult r = test::run_headless(issue.path, script);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The snap at 4 s and another 2 s later must both show the picture; only then does Space bring
  // the menu back.
  EXPECT_TRUE(frame_shows(r.out_dir + "/thanks.png", thanks, 320, 200));
  EXPECT_TRUE(frame_shows(r.out_dir + "/still.png", thanks, 320, 200)) << "the picture did not wait";
  EXPECT_NE(test::read_file(r.out_dir + "/menu.txt").find("1 LEFT ITEM"), std::string::npos)
      << test::read_file(r.out_dir + "/menu.txt");
}

}  // namespace
