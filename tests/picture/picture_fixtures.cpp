/*
 * Builds small BMP and PCX files byte by byte from spec structs, runs the picture readers on them,
 * and turns the resulting image into text that tests can compare. MakeBmp first writes the info
 * header, colour table and gap into one buffer, so the file header can state the total size and
 * the pixel-data offset derived from that buffer. Colour tables come from TableColour, so tests
 * check a palette entry against the same function. Read captures standard error only around the
 * reader call, so each test sees exactly what that reader wrote.
 */
#include "picture_fixtures.h"

#include <cctype>
#include <cstdlib>
#include <memory>

namespace picture_test {

// Keeps only the hex digits, then parses them in pairs, so "0a 1b" becomes bytes 0x0A, 0x1B; a
// final unpaired digit is dropped.
Bytes &Bytes::hex(const char *text) {
  std::string digits;
  for (const char *p = text; *p != '\0'; ++p) {
    if (isxdigit(static_cast<unsigned char>(*p))) digits.push_back(*p);
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) u8(static_cast<int>(strtol(digits.substr(i, 2).c_str(), nullptr, 16)));
  return *this;
}

// Every channel differs from the others, so a swapped red and blue shows.
Rgb TableColour(int i) { return Rgb{(i * 3 + 1) & 0xFF, (i * 7 + 2) & 0xFF, (255 - i) & 0xFF}; }

namespace {

// An explicit table_entries wins; above 8 bits no table is written; otherwise clr_used, or 2^bits
// when it is 0, e.g. 16 entries for 4 bits.
int TableEntries(const BmpSpec &s) {
  if (s.table_entries >= 0) return s.table_entries;
  if (s.bits > 8) return 0;
  return s.clr_used != 0 ? static_cast<int>(s.clr_used) : 1 << s.bits;
}

// The 12-byte layout stores width and height in 16 bits each; every other size gets the 40-byte
// fields, with the image size taken from the pixel bytes and zeros padding the header out to
// info_size.
void WriteInfoHeader(const BmpSpec &s, Bytes &b) {
  b.u32(s.info_size);
  if (s.info_size == 12) {
    b.u16(static_cast<int>(s.width)).u16(static_cast<int>(s.height)).u16(s.planes).u16(s.bits);
    return;
  }
  // 40 and 64 bytes, and the longer headers of later writers, all start so.
  b.u32(s.width).u32(s.height).u16(s.planes).u16(s.bits).u32(s.compression);
  b.u32(static_cast<int64_t>(s.pixels.size())).u32(2835).u32(2835).u32(s.clr_used).u32(0);
  if (s.info_size > 40) b.fill(static_cast<size_t>(s.info_size - 40), 0);
}

}  // namespace

std::string MakeBmp(const BmpSpec &s) {
  // Only 40 and 64 count as long, so a 108-byte header gets no gap even when one is set.
  const bool long_layout = s.info_size == 40 || s.info_size == 64;
  const int entries = TableEntries(s);
  const int entry_size = s.info_size == 12 ? 3 : 4;
  Bytes info;
  WriteInfoHeader(s, info);
  for (int i = 0; i < entries; ++i) {
    const Rgb c = TableColour(i);
    info.u8(c.b).u8(c.g).u8(c.r);
    if (entry_size == 4) info.u8(0);
  }
  const int gap = long_layout ? s.gap : 0;
  info.fill(static_cast<size_t>(gap), 0xEE);
  // The default points just past the table and gap; for a 40-byte header and 16 four-byte entries
  // that is 14 + 40 + 64 = 118.
  const int64_t off_bits = s.off_bits >= 0 ? s.off_bits : 14 + static_cast<int64_t>(info.size());
  Bytes file;
  // The file size counts the 14-byte file header, everything in info and the pixel bytes.
  file.raw("BM").u32(14 + static_cast<int64_t>(info.size() + s.pixels.size())).u16(0).u16(0).u32(off_bits);
  return file.raw(info.str()).raw(s.pixels).str();
}

// The fields written before the fill come to 70 bytes, so 58 zero bytes pad the header to 128
// before the raster and tail.
std::string MakePcx(const PcxSpec &s) {
  Bytes b;
  b.u8(s.manufacturer).u8(s.version).u8(s.encoding).u8(s.bits);
  b.u16(s.xmin).u16(s.ymin).u16(s.xmax).u16(s.ymax).u16(72).u16(72);
  for (int i = 0; i < 16; ++i) {
    const Rgb c = i < static_cast<int>(s.header_colours.size()) ? s.header_colours[i] : TableColour(i);
    b.u8(c.r).u8(c.g).u8(c.b);
  }
  b.u8(0).u8(s.planes).u16(s.bytes_per_row).u16(1);
  b.fill(128 - b.size(), 0);
  return b.raw(s.raster).raw(s.tail).str();
}

// Entries are written red, green, blue, the reverse of the BMP table order.
std::string PcxColourTable(int entries) {
  Bytes b;
  b.u8(0x0C);
  for (int i = 0; i < entries; ++i) {
    const Rgb c = TableColour(i);
    b.u8(c.r).u8(c.g).u8(c.b);
  }
  return b.str();
}

namespace {

struct FileCloser {
  void operator()(FILE *f) const { fclose(f); }
};

// The bytes as a stream the way the program opens pictures (a regular file),
// or as a memory stream, which cannot tell its size.
std::unique_ptr<FILE, FileCloser> OpenBytes(const std::string &bytes, Source source, std::string *storage) {
  // An empty input still gets a one-byte buffer so &storage[0] is valid, while the stream's size
  // stays bytes.size().
  if (source == Source::kMemoryStream) {
    *storage = bytes.empty() ? std::string(1, '\0') : bytes;
    return std::unique_ptr<FILE, FileCloser>(fmemopen(&(*storage)[0], bytes.size(), "rb"));
  }
  std::unique_ptr<FILE, FileCloser> f(tmpfile());
  if (f) {
    fwrite(bytes.data(), 1, bytes.size(), f.get());
    fflush(f.get());
    fseek(f.get(), 7, SEEK_SET);  // the readers start from the beginning whatever the position
  }
  return f;
}

ReadResult Read(const std::string &bytes, Source source, gdImagePtr (*reader)(FILE *)) {
  // storage is declared before f, so the memory buffer outlives the stream that points into it.
  std::string storage;
  auto f = OpenBytes(bytes, source, &storage);
  ReadResult result;
  // A stream that cannot be opened fails the test and returns a result with no image.
  if (!f) {
    ADD_FAILURE() << "cannot open a scratch stream";
    return result;
  }
  testing::internal::CaptureStderr();
  result.image.reset(reader(f.get()));
  result.err = testing::internal::GetCapturedStderr();
  return result;
}

}  // namespace

ReadResult ReadBmp(const std::string &bytes, Source source) {
  return Read(bytes, source, picture::gdImageCreateFromBmp);
}

ReadResult ReadPcx(const std::string &bytes, Source source) {
  return Read(bytes, source, picture::gdImageCreateFromPcx);
}

// The first string is y = 0 of the gd image.
std::vector<std::string> Indices(gdImagePtr image) {
  std::vector<std::string> rows;
  for (int y = 0; y < gdImageSY(image); ++y) {
    std::string row;
    for (int x = 0; x < gdImageSX(image); ++x) {
      const int c = gdImageGetPixel(image, x, y);
      row.push_back(c < 10 ? static_cast<char>('0' + c) : c < 36 ? static_cast<char>('a' + c - 10) : '?');
    }
    rows.push_back(row);
  }
  return rows;
}

Rgb PaletteColour(gdImagePtr image, int i) { return Rgb{image->red[i], image->green[i], image->blue[i]}; }

// The message must match exactly, so an extra line or missing newline fails.
void ExpectRefusal(const ReadResult &result, const RefusalCase &c) {
  EXPECT_FALSE(result.image);
  EXPECT_EQ(result.err, c.err);
}

}  // namespace picture_test
