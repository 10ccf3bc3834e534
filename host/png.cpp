/*
 * Writes and reads composed frames as 8-bit RGB PNG files through libpng's simplified png_image
 * interface, converting between the frame's 0x00RRGGBB words and packed three-byte pixels; a
 * failure's message is libpng's, prefixed with the path.
 */
#include "host/png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace host {

bool write_png(const std::string& path, const Frame& frame, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.width);
  image.height = static_cast<png_uint_32>(frame.height);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame.width) * frame.height * 3);
  // Bounded by both sizes: a frame with fewer pixels than width * height leaves black at the end,
  // extra pixels are dropped, and each word's top byte is ignored.
  for (std::size_t i = 0; i < frame.pixels.size() && i * 3 + 2 < rgb.size(); ++i) {
    const std::uint32_t p = frame.pixels[i];
    rgb[i * 3] = static_cast<std::uint8_t>(p >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(p);
  }
  if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
    if (error != nullptr) *error = path + ": " + image.message;
    return false;
  }
  return true;
}

bool read_png(const std::string& path, Frame& frame, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    if (error != nullptr) *error = path + ": " + image.message;
    return false;
  }
  // Setting the format after begin_read asks libpng to convert the file's pixels to RGB, so
  // PNG_IMAGE_SIZE sizes the buffer at three bytes a pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    if (error != nullptr) *error = path + ": " + image.message;
    return false;
  }
  // Only width, height and pixels are set; aspect_w and aspect_h keep what the frame had.
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = (static_cast<std::uint32_t>(rgb[i * 3]) << 16) |
                      (static_cast<std::uint32_t>(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
  }
  return true;
}

}  // namespace host
