// The PCX reader: see readers.h for what it accepts and refuses.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "picture/byte_stream.h"
#include "picture/readers.h"

namespace picture {
namespace {

constexpr int kHeaderSize = 128;
constexpr int kHeaderColours = 16;
constexpr int kPaletteMarker = 0x0C;

struct PcxHeader {
  int manufacturer;
  int version;
  int encoding;
  int bits_per_pixel;  // in one plane
  int width;
  int height;
  int planes;
  int bytes_per_row;  // of one plane
  const uint8_t *colour_map;
};

int U16(const uint8_t *p) { return p[0] | (p[1] << 8); }

PcxHeader ParseHeader(const uint8_t *h) {
  PcxHeader p;
  p.manufacturer = h[0];
  p.version = h[1];
  p.encoding = h[2];
  p.bits_per_pixel = h[3];
  p.width = U16(h + 8) - U16(h + 4) + 1;
  p.height = U16(h + 10) - U16(h + 6) + 1;
  p.colour_map = h + 16;
  p.planes = h[65];
  p.bytes_per_row = U16(h + 66);
  return p;
}

gdImagePtr Fail(const char *msg) {
  pcxError(msg);
  return nullptr;
}

// Puts one decoded row (all its planes, one after the other) into the image.
// Bytes and bits past the width are dropped.
void StoreRow(const PcxHeader &h, const uint8_t *row, unsigned char *out, int width) {
  if (h.planes < 1) return;
  if (h.bits_per_pixel == 8) {
    // An empty row (no bytes per row) has no buffer to copy from.
    const int count = std::min(width, h.bytes_per_row);
    if (count > 0) memcpy(out, row, static_cast<size_t>(count));
    return;
  }
  const int count = static_cast<int>(std::min<int64_t>(width, int64_t{h.bytes_per_row} * 8));
  for (int p = 0; p < h.planes; ++p) {
    const uint8_t *plane = row + static_cast<size_t>(p) * h.bytes_per_row;
    const unsigned char bit = static_cast<unsigned char>(1u << p);
    for (int x = 0; x < count; ++x) {
      if (plane[x >> 3] & (0x80 >> (x & 7))) out[x] |= bit;
    }
  }
}

// Run-length decoding: a byte of 0xC0 or more repeats the byte after it by
// its low 6 bits, any other byte stands for itself. Runs go on across planes
// and rows; decoding stops after the last plane of the last row, leaving the
// rest of the file for the colour table. Returns false when the file ended
// first.
bool DecodeRaster(ByteStream &in, const PcxHeader &h, gdImagePtr image) {
  const size_t row_len = static_cast<size_t>(h.bytes_per_row) * h.planes;
  std::vector<uint8_t> row(row_len);
  int run = 0;
  int value = 0;
  for (int y = 0; y < gdImageSY(image); ++y) {
    size_t filled = 0;
    while (filled < row_len) {
      if (run == 0) {
        int c = in.Get();
        if (c < 0) return false;
        if (c >= 0xC0) {
          run = c & 0x3F;
          value = in.Get();
          if (value < 0) return false;
        } else {
          run = 1;
          value = c;
        }
        continue;
      }
      size_t take = std::min(static_cast<size_t>(run), row_len - filled);
      memset(row.data() + filled, value, take);
      filled += take;
      run -= static_cast<int>(take);
    }
    StoreRow(h, row.data(), image->pixels[y], gdImageSX(image));
  }
  return true;
}

// Brightness of a palette entry, as the white/black rule weighs it.
int Brightness(gdImagePtr image, int i) {
  return (11 * image->red[i] + 16 * image->green[i] + 5 * image->blue[i]) / 32;
}

void ReadPalette(ByteStream &in, const PcxHeader &h, int colors, gdImagePtr image) {
  if (colors <= kHeaderColours) {
    for (int i = 0; i < colors; ++i) {
      const uint8_t *c = h.colour_map + 3 * i;
      SetPaletteEntry(image, i, c[0], c[1], c[2]);
    }
    return;
  }
  for (int c = in.Get(); c >= 0 && c != kPaletteMarker; c = in.Get()) {
  }
  uint8_t table[gdMaxColors * 3];
  in.Read(table, static_cast<size_t>(colors) * 3);
  if (in.AtEnd() || in.Failed()) {
    pcxError("Error reading PCX colormap.  Using grayscale.");
    for (int i = 0; i < gdMaxColors; ++i) SetPaletteEntry(image, i, i, i, i);
    return;
  }
  for (int i = 0; i < colors; ++i) SetPaletteEntry(image, i, table[3 * i], table[3 * i + 1], table[3 * i + 2]);
}

}  // namespace

gdImagePtr gdImageCreateFromPcx(FILE *file) {
  if (file == nullptr) return Fail("unable to open file");
  ByteStream in(file);
  uint8_t raw[kHeaderSize];
  if (in.Read(raw, kHeaderSize) != kHeaderSize || in.Failed()) {
    return Fail("EOF reached in PCX header.\n");
  }
  const PcxHeader h = ParseHeader(raw);
  if (h.manufacturer != 0x0A || h.version >= 6) return Fail("unrecognized magic number");
  const bool true_colour = h.bits_per_pixel == 8 && h.planes == 3;
  const int bits = h.bits_per_pixel * h.planes;
  if (bits > 8 && !true_colour) return Fail("No more than 256 colors allowed in PCX file.");
  if (h.encoding != 1) return Fail("Unsupported PCX encoding format.");
  if (h.width < 1 || h.width > kMaxSide || h.height < 1 || h.height > kMaxSide) {
    char msg[128];
    snprintf(msg, sizeof msg, "PCX picture of %d x %d pixels refused (each side must be 1 to %d)\n",
             h.width, h.height, kMaxSide);
    return Fail(msg);
  }
  if (static_cast<long>(h.width) * h.height > kMaxPixels) {
    char msg[128];
    snprintf(msg, sizeof msg, "PCX picture of %d x %d pixels refused (more than %ld pixels)\n", h.width,
             h.height, kMaxPixels);
    return Fail(msg);
  }
  // Both refusals come before anything is allocated for the picture.
  if (true_colour) return Fail("Canno load 24 bit PCX file.");
  if (h.bits_per_pixel != 1 && h.bits_per_pixel != 8) return Fail("Unsupported # of bits per plane.");

  ImageHolder image(gdImageCreate(h.width, h.height));
  if (!image) return Fail("couldn't malloc image'");
  if (!DecodeRaster(in, h, image.get()) || in.AtEnd() || in.Failed()) {
    return Fail("PCX file appears to be truncated.");
  }
  const int colors = 1 << bits;
  ReadPalette(in, h, colors, image.get());
  if (colors == 2 && Brightness(image.get(), 0) == Brightness(image.get(), 1)) {
    SetPaletteEntry(image.get(), 0, 255, 255, 255);
    SetPaletteEntry(image.get(), 1, 0, 0, 0);
  }
  return image.release();
}

}  // namespace picture
