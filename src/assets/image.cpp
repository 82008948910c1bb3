// Image decoding (PNG through libpng, BMP by hand) and PNG encoding.
#include "assets/image.h"

#include <png.h>

#include <cstring>

#include "core/little_endian.h"

namespace kovalmi::assets {

namespace {

// Larger images are refused before any pixel memory is reserved.
constexpr uint32_t kMaxSide = 8192;
// 2^24 pixels take 64 MiB as RGBA. This limit bites apart from the side limit: 8192 x 2048 just
// fits, 8192 x 2049 is refused.
constexpr uint64_t kMaxPixels = uint64_t{1} << 24;

// Returns false so a caller can report and leave in one statement; `error` may be null.
bool fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

bool sizeAllowed(uint64_t w, uint64_t h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// Reads in two steps, header then pixels, so the size is checked before the pixel buffer exists.
// `out` is written only after both succeed.
bool decodePng(const uint8_t* data, std::size_t size, Image& out, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size))
    return fail(error, image.message[0] ? image.message : "damaged PNG header");
  if (!sizeAllowed(image.width, image.height)) {
    // The header step leaves libpng state allocated inside `image`, so giving up before the finish
    // call has to release it.
    png_image_free(&image);
    return fail(error, "PNG image too large");
  }
  // Must be set before PNG_IMAGE_SIZE, which depends on the format; libpng then converts grey,
  // palette or 16-bit files to 8-bit RGBA.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return fail(error, image.message[0] ? image.message : "damaged PNG data");
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba = std::move(pixels);
  return true;
}

// Value of the bits of `pixel` under `mask`, scaled to 0..255.
uint8_t channel(uint32_t pixel, uint32_t mask) {
  // Gives opaque alpha when no alpha mask exists, and keeps the loop below from searching a zero
  // mask for a set bit.
  if (mask == 0) return 255;
  int shift = 0;
  while (!((mask >> shift) & 1u)) ++shift;
  const uint32_t max = mask >> shift;
  const uint32_t v = (pixel & mask) >> shift;
  // Adding max / 2 rounds to nearest: value 16 under a 5-bit mask gives (16 * 255 + 15) / 31 =
  // 132. The product needs 64 bits for wide masks.
  return static_cast<uint8_t>((uint64_t{v} * 255 + max / 2) / max);
}

// Windows bitmaps: a 14-byte file header, then an info header of 40 bytes or
// more; 1, 4 and 8 bits with a palette, 16 and 32 bits (plain or with bit
// fields), 24 bits. Rows are bottom-up unless the height is negative; each
// row is padded to four bytes. Compressed (RLE) bitmaps are refused.
bool decodeBmp(const uint8_t* data, std::size_t size, Image& out, std::string* error) {
  if (size < 14 + 40) return fail(error, "BMP file too short");
  const uint32_t pixelOffset = loadU32(data + 10);
  const uint8_t* info = data + 14;
  const uint32_t infoSize = loadU32(info);
  if (infoSize < 40 || infoSize > size - 14) return fail(error, "unsupported BMP header");
  const auto width = static_cast<int32_t>(loadU32(info + 4));
  const auto rawHeight = static_cast<int32_t>(loadU32(info + 8));
  const uint32_t bits = loadU16(info + 14);
  const uint32_t compression = loadU32(info + 16);
  uint32_t paletteCount = loadU32(info + 32);
  const bool topDown = rawHeight < 0;
  // Widened before negating, because -2^31 has no positive counterpart in 32 bits.
  const int64_t height = topDown ? -int64_t{rawHeight} : int64_t{rawHeight};
  if (width <= 0 || !sizeAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
    return fail(error, "bad BMP size");

  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  if (compression == 3 && (bits == 16 || bits == 32)) {
    // Bit fields follow a 40-byte header; larger headers hold them inside.
    if (size < 14 + 40 + 12) return fail(error, "BMP file too short");
    for (int i = 0; i < 3; ++i) masks[i] = loadU32(info + 40 + 4 * i);
    // The alpha mask occupies header bytes 52 to 55, hence the 56-byte minimum.
    if (infoSize >= 56) masks[3] = loadU32(info + 52);
  } else if (compression != 0) {
    return fail(error, "compressed BMP not supported");
  } else if (bits == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bits == 32) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return fail(error, "unsupported BMP bit depth");

  const uint8_t* palette = nullptr;
  if (bits <= 8) {
    // A count of 0 stands for the full palette, such as 16 entries at 4 bits.
    if (paletteCount == 0 || paletteCount > (1u << bits)) paletteCount = 1u << bits;
    const uint64_t paletteStart = 14 + uint64_t{infoSize} + (compression == 3 ? 12 : 0);
    if (paletteStart + uint64_t{paletteCount} * 4 > size)
      return fail(error, "BMP palette cut short");
    palette = data + paletteStart;
  }

  // Rounds up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, so 16 bytes with one of
  // padding.
  const uint64_t rowBytes = ((uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32) * 4;
  // The offset is tested first so the subtraction cannot wrap. Every row read below relies on this
  // check.
  if (pixelOffset > size || rowBytes * static_cast<uint64_t>(height) > size - pixelOffset)
    return fail(error, "BMP pixel data cut short");

  out.width = width;
  out.height = static_cast<int>(height);
  // The 255 fill supplies the alpha for palette and 24-bit images, whose branches write only three
  // bytes per pixel.
  out.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
  for (int64_t y = 0; y < height; ++y) {
    const int64_t srcRow = topDown ? y : height - 1 - y;
    const uint8_t* row = data + pixelOffset + static_cast<std::size_t>(srcRow) * rowBytes;
    uint8_t* dst =
        out.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    for (int32_t x = 0; x < width; ++x, dst += 4) {
      if (bits <= 8) {
        const uint64_t bit = uint64_t{static_cast<uint32_t>(x)} * bits;
        const uint32_t byte = row[bit / 8];
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12: byte 1,
        // shift 8 - 4 - 4 = 0, the low half.
        const uint32_t index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // A palette may be shorter than the bit depth allows; indexes past its end turn black
        // instead of reading beyond it.
        if (index < paletteCount) {
          dst[0] = palette[index * 4 + 2];
          dst[1] = palette[index * 4 + 1];
          dst[2] = palette[index * 4 + 0];
        } else {
          dst[0] = dst[1] = dst[2] = 0;
        }
      } else if (bits == 24) {
        const uint8_t* p = row + static_cast<std::size_t>(x) * 3;
        dst[0] = p[2];
        dst[1] = p[1];
        dst[2] = p[0];
      } else {
        const uint32_t pixel = bits == 16 ? loadU16(row + static_cast<std::size_t>(x) * 2)
                                          : loadU32(row + static_cast<std::size_t>(x) * 4);
        dst[0] = channel(pixel, masks[0]);
        dst[1] = channel(pixel, masks[1]);
        dst[2] = channel(pixel, masks[2]);
        dst[3] = channel(pixel, masks[3]);
      }
    }
  }
  return true;
}

}  // namespace

// The leading bytes alone choose the decoder, and each size test comes before the bytes are read.
bool decodeImage(const uint8_t* data, std::size_t size, Image& out, std::string* error) {
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data && size >= 8 && std::memcmp(data, kPngSignature, 8) == 0)
    return decodePng(data, size, out, error);
  if (data && size >= 2 && data[0] == 'B' && data[1] == 'M')
    return decodeBmp(data, size, out, error);
  return fail(error, "not a PNG or BMP image");
}

bool encodePng(const Image& image, std::vector<uint8_t>& out) {
  // Signs are checked before the casts to unsigned; the exact size match guarantees libpng finds
  // every row it reads.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() !=
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    return false;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  // With a null buffer libpng only reports the size needed in `bytes`; the second call does the
  // writing.
  if (!png_image_write_to_memory(&png, nullptr, &bytes, 0, image.rgba.data(), 0, nullptr))
    return false;
  out.resize(bytes);
  if (!png_image_write_to_memory(&png, out.data(), &bytes, 0, image.rgba.data(), 0, nullptr))
    return false;
  // The second call sets `bytes` to the length actually written, so any excess is cut off.
  out.resize(bytes);
  return true;
}

Image whiteImage8x8() {
  Image image;
  image.width = image.height = 8;
  image.rgba.assign(8 * 8 * 4, 255);
  return image;
}

}  // namespace kovalmi::assets
