// The BMP reader: see readers.h for what it accepts and refuses.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "picture/byte_stream.h"
#include "picture/readers.h"

namespace picture {
namespace {

constexpr uint32_t kNoCompression = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr int64_t kFileHeaderSize = 14;

// Integers of the headers. Bytes missing at the end of the file read as 0, so
// a header cut short fails the checks that follow.
uint32_t ReadU16(ByteStream &in) {
  uint8_t b[2] = {0, 0};
  in.Read(b, sizeof b);
  return b[0] | (b[1] << 8);
}

uint32_t ReadU32(ByteStream &in) {
  uint8_t b[4] = {0, 0, 0, 0};
  in.Read(b, sizeof b);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

struct BmpHeader {
  uint32_t off_bits = 0;
  uint32_t info_size = 0;
  bool long_layout = false;
  int64_t width = 0;
  int64_t height = 0;  // negative: rows stored top-down
  uint32_t planes = 0;
  uint32_t bit_count = 0;
  uint32_t compression = 0;
  uint32_t clr_used = 0;
};

// The file header after its magic, then the information header in the long
// layout (40 or 64 bytes) or the short one (any other size).
void ReadHeaders(ByteStream &in, BmpHeader *h) {
  ReadU32(in);  // bfSize
  ReadU16(in);  // two reserved words
  ReadU16(in);
  h->off_bits = ReadU32(in);
  h->info_size = ReadU32(in);
  h->long_layout = h->info_size == 40 || h->info_size == 64;
  if (h->long_layout) {
    h->width = static_cast<int32_t>(ReadU32(in));
    h->height = static_cast<int32_t>(ReadU32(in));
    h->planes = ReadU16(in);
    h->bit_count = ReadU16(in);
    h->compression = ReadU32(in);
    ReadU32(in);  // biSizeImage
    ReadU32(in);  // biXPelsPerMeter
    ReadU32(in);  // biYPelsPerMeter
    h->clr_used = ReadU32(in);
    ReadU32(in);  // biClrImportant
  } else {
    h->width = ReadU16(in);
    h->height = ReadU16(in);
    h->planes = ReadU16(in);
    h->bit_count = ReadU16(in);
  }
}

// Every refusal writes its reason through bmpError and yields no image.
gdImagePtr Refuse(const char *msg) {
  bmpError(msg);
  return nullptr;
}

// Depth, planes and compression: true when the reader can go on.
bool CheckDepth(const BmpHeader &h) {
  char msg[128];
  const int bits = static_cast<int>(h.bit_count);
  const int compression = static_cast<int>(h.compression);
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || h.planes != 1 || h.compression > kRle4) {
    snprintf(msg, sizeof msg, "Bogus BMP File!  (bitCount=%d, Planes=%d, Compression=%d)", bits,
             static_cast<int>(h.planes), compression);
    bmpError(msg);
    return false;
  }
  const bool exists = h.compression == kNoCompression || (bits == 8 && h.compression == kRle8) ||
                      (bits == 4 && h.compression == kRle4);
  if (!exists) {
    snprintf(msg, sizeof msg, "Bogus BMP File!  (bitCount=%d, Compression=%d)", bits, compression);
    bmpError(msg);
    return false;
  }
  return true;
}

// Sides of 1 to kMaxSide pixels and at most kMaxPixels in all; the height may
// be negative (top-down rows).
bool CheckSize(const BmpHeader &h) {
  const int64_t height = h.height < 0 ? -h.height : h.height;
  char msg[128];
  if (h.width < 1 || h.width > kMaxSide || height < 1 || height > kMaxSide) {
    snprintf(msg, sizeof msg, "BMP picture of %lld x %lld pixels refused (each side must be 1 to %d)",
             static_cast<long long>(h.width), static_cast<long long>(h.height), kMaxSide);
  } else if (h.width * height > kMaxPixels) {
    snprintf(msg, sizeof msg, "BMP picture of %lld x %lld pixels refused (more than %ld pixels)",
             static_cast<long long>(h.width), static_cast<long long>(h.height), kMaxPixels);
  } else {
    return true;
  }
  bmpError(msg);
  return false;
}

// Entries of the colour table: biClrUsed, or 2^bits when that is 0.
uint32_t ColourCount(const BmpHeader &h) { return h.clr_used != 0 ? h.clr_used : 1u << h.bit_count; }

// The colour table into palette entries 0, 1, 2 ... in file order. False when
// the file ended inside it (or on a read error).
bool ReadColourTable(ByteStream &in, const BmpHeader &h, uint32_t entries, gdImagePtr image) {
  const size_t entry_size = h.long_layout ? 4 : 3;
  uint8_t table[gdMaxColors * 4];
  in.Read(table, entries * entry_size);
  if (in.AtEnd() || in.Failed()) return false;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t *e = table + i * entry_size;  // blue, green, red
    SetPaletteEntry(image, static_cast<int>(i), e[2], e[1], e[0]);
  }
  return true;
}

// Where the pixel loaders put file row y, counted in file order.
class RowMap {
 public:
  RowMap(gdImagePtr image, bool top_down) : image_(image), height_(gdImageSY(image)), top_down_(top_down) {}
  // The image row for file row y, or null when y lies outside the image.
  unsigned char *Row(int y) const {
    if (y < 0 || y >= height_) return nullptr;
    return image_->pixels[top_down_ ? y : height_ - 1 - y];
  }

 private:
  gdImagePtr image_;
  int height_;
  bool top_down_;
};

// One stored row of 1, 4 or 8 bits a pixel; `got` bytes of it came from the
// file, pixels past them keep index 0 and bits past the width are dropped.
void StoreRow(const uint8_t *row, size_t got, int bits, int width, unsigned char *out) {
  const size_t per_byte = 8 / static_cast<size_t>(bits);
  const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(width), got * per_byte));
  if (bits == 8) {
    memcpy(out, row, static_cast<size_t>(count));
  } else if (bits == 4) {
    for (int x = 0; x < count; ++x) out[x] = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
  } else {
    for (int x = 0; x < count; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
}

// Uncompressed rows, each padded to a multiple of 4 bytes, read whole. Returns
// false when the data ended early; the pixels of the bytes that came stay.
bool LoadRows(ByteStream &in, gdImagePtr image, const RowMap &rows, int bits) {
  const int width = gdImageSX(image);
  const size_t row_bytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  std::vector<uint8_t> row(row_bytes);
  for (int y = 0; y < gdImageSY(image); ++y) {
    const size_t got = in.Read(row.data(), row_bytes);
    StoreRow(row.data(), got, bits, width, rows.Row(y));
    if (in.AtEnd() || in.Failed()) return false;
  }
  return true;
}

// Run-length pixels: RLE8 takes whole bytes, RLE4 alternates the high and the
// low nibble, high first. Positions outside the image are dropped; x never
// needs to grow past the width, since only an end of line brings it back.
class RlePainter {
 public:
  RlePainter(gdImagePtr image, const RowMap &rows, bool rle4)
      : rows_(rows), width_(gdImageSX(image)), rle4_(rle4) {}

  // n pixels of one repeated byte.
  void Run(int x, int y, int n, int value) {
    unsigned char *out = rows_.Row(y);
    const int end = std::min(x + n, width_);
    if (out == nullptr || x >= end) return;
    if (!rle4_) {
      memset(out + x, value, static_cast<size_t>(end - x));
      return;
    }
    for (int i = 0; x + i < end; ++i) out[x + i] = Nibble(value, i);
  }

  // n pixels from the bytes of an absolute run.
  void Absolute(int x, int y, int n, const uint8_t *bytes) {
    unsigned char *out = rows_.Row(y);
    const int end = std::min(x + n, width_);
    if (out == nullptr) return;
    for (int i = 0; x + i < end; ++i) out[x + i] = rle4_ ? Nibble(bytes[i >> 1], i) : bytes[i];
  }

  int Advance(int x, int n) const { return std::min(x + n, width_); }

 private:
  static unsigned char Nibble(int value, int i) {
    return static_cast<unsigned char>((i & 1) ? value & 0x0F : value >> 4);
  }

  const RowMap &rows_;
  int width_;
  bool rle4_;
};

// RLE8 and RLE4, rows counted from the first in the file. Returns false when
// the data ended early.
bool LoadRle(ByteStream &in, gdImagePtr image, const RowMap &rows, bool rle4) {
  RlePainter paint(image, rows, rle4);
  const int height = gdImageSY(image);
  int x = 0;
  int y = 0;
  uint8_t absolute[256];
  while (y < height) {
    const int n = in.Get();
    if (n < 0) return false;
    if (n > 0) {
      const int value = in.Get();
      if (value < 0) return false;
      paint.Run(x, y, n, value);
      x = paint.Advance(x, n);
    } else {
      const int escape = in.Get();
      if (escape < 0) return false;
      if (escape == 0) {  // end of line
        x = 0;
        ++y;
      } else if (escape == 1) {  // end of bitmap
        return true;
      } else if (escape == 2) {  // delta: right and on by whole rows
        const int dx = in.Get();
        const int dy = in.Get();
        if (dx < 0 || dy < 0) return false;
        x = paint.Advance(x, dx);
        y += dy;
      } else {  // absolute run, padded to a 16-bit boundary
        const int bytes = rle4 ? (escape + 1) / 2 : escape;
        const int padding = rle4 ? (escape % 4 == 1 || escape % 4 == 2) : (escape & 1);
        const size_t got = in.Read(absolute, static_cast<size_t>(bytes + padding));
        const int have = std::min(static_cast<int>(got), bytes);
        paint.Absolute(x, y, std::min(rle4 ? have * 2 : have, escape), absolute);
        x = paint.Advance(x, escape);
      }
    }
    if (in.AtEnd() || in.Failed()) return false;
  }
  return true;
}

bool LoadPixels(ByteStream &in, const BmpHeader &h, gdImagePtr image) {
  const RowMap rows(image, h.height < 0);
  if (h.compression == kRle8) return LoadRle(in, image, rows, false);
  if (h.compression == kRle4) return LoadRle(in, image, rows, true);
  return LoadRows(in, image, rows, static_cast<int>(h.bit_count));
}

}  // namespace

gdImagePtr gdImageCreateFromBmp(FILE *file) {
  if (file == nullptr) return nullptr;
  ByteStream in(file);
  uint8_t magic[2] = {0, 0};
  if (in.Read(magic, 2) != 2 || magic[0] != 'B' || magic[1] != 'M') return nullptr;
  BmpHeader h;
  ReadHeaders(in, &h);
  if (in.Failed()) return nullptr;
  if (!CheckDepth(h) || !CheckSize(h)) return nullptr;
  // A 24-bit picture is refused before anything is allocated for it.
  if (h.bit_count == 24) return Refuse("Cannot support 24 bit bmp");
  const uint32_t entries = ColourCount(h);
  if (entries > gdMaxColors) {
    char msg[96];
    snprintf(msg, sizeof msg, "BMP colour table of %lu entries refused (at most %d)",
             static_cast<unsigned long>(entries), gdMaxColors);
    return Refuse(msg);
  }

  // The gap counts the bytes between the colour table and bfOffBits.
  int64_t gap = 0;
  if (h.long_layout) {
    in.Skip(h.info_size - 40);
    gap = static_cast<int64_t>(h.off_bits) - kFileHeaderSize - h.info_size - 4 * static_cast<int64_t>(entries);
  }
  const int height = static_cast<int>(h.height < 0 ? -h.height : h.height);
  ImageHolder image(gdImageCreate(static_cast<int>(h.width), height));
  if (!image) return Refuse("couldn't malloc image'");
  if (!ReadColourTable(in, h, entries, image.get())) return Refuse("EOF reached in BMP colormap");
  if (gap > 0) in.Skip(static_cast<uint64_t>(gap));

  if (!LoadPixels(in, h, image.get())) bmpError("File appears truncated.  Winging it.\n");
  return image.release();
}

}  // namespace picture
