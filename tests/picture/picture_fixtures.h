// Small pictures built byte by byte for the reader tests, and what a reader
// made of them: the image's palette indices as text, and standard error.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "picture/readers.h"

namespace picture_test {

// Little-endian bytes.
class Bytes {
 public:
  Bytes &u8(int v) {
    s_.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  Bytes &u16(int v) { return u8(v).u8(v >> 8); }
  Bytes &u32(int64_t v) { return u16(static_cast<int>(v & 0xFFFF)).u16(static_cast<int>((v >> 16) & 0xFFFF)); }
  Bytes &hex(const char *text);  // "0a 1b ..." (blanks ignored)
  Bytes &raw(const std::string &bytes) {
    s_ += bytes;
    return *this;
  }
  Bytes &fill(size_t n, int v) {
    s_.append(n, static_cast<char>(v));
    return *this;
  }
  const std::string &str() const { return s_; }
  size_t size() const { return s_.size(); }

 private:
  std::string s_;
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// A bitmap file. Sizes and offsets follow from the fields unless overridden.
struct BmpSpec {
  int64_t info_size = 40;  // 40 or 64: long layout; anything else: short
  int64_t width = 1;
  int64_t height = 1;
  int planes = 1;
  int bits = 8;
  int64_t compression = 0;
  int64_t clr_used = 0;
  int table_entries = -1;   // colour table entries written; -1: what the header implies
  int gap = 0;              // bytes between colour table and pixel data (long layout)
  int64_t off_bits = -1;    // -1: where the pixel data starts
  std::string pixels;       // the pixel data as stored
};
std::string MakeBmp(const BmpSpec &spec);

// Colour i of the tables MakeBmp and MakePcx write.
Rgb TableColour(int i);

// A PCX file: the 128-byte header, the raster as given (already run-length
// encoded) and whatever follows it.
struct PcxSpec {
  int manufacturer = 0x0A;
  int version = 5;
  int encoding = 1;
  int bits = 8;
  int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  int planes = 1;
  int bytes_per_row = 1;
  std::vector<Rgb> header_colours;  // up to 16; the rest are TableColour(i)
  std::string raster;
  std::string tail;
};
std::string MakePcx(const PcxSpec &spec);
// The byte 0x0C and a 256-entry colour table of TableColour(i).
std::string PcxColourTable(int entries = 256);

// A reader's result: the image (or null) and everything it wrote to stderr.
struct ReadResult {
  picture::ImageHolder image;
  std::string err;
};

enum class Source { kRegularFile, kMemoryStream };
ReadResult ReadBmp(const std::string &bytes, Source source = Source::kRegularFile);
ReadResult ReadPcx(const std::string &bytes, Source source = Source::kRegularFile);

// The image's palette indices, one string a row from the top: '0'-'9' for
// 0-9, 'a'-'z' for 10-35, '?' above.
std::vector<std::string> Indices(gdImagePtr image);
Rgb PaletteColour(gdImagePtr image, int i);

// A picture a reader must refuse, with the message it must write.
struct RefusalCase {
  const char *label;
  std::string file;
  const char *err;
};

inline void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.label; }

void ExpectRefusal(const ReadResult &result, const RefusalCase &c);

}  // namespace picture_test
