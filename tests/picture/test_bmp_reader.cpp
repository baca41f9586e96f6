// The BMP reader on small crafted bitmaps: layouts, depths, run-length
// escapes, truncation and hostile headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_fixtures.h"

namespace picture_test {
namespace {

using Rows = std::vector<std::string>;

// Readers write this exact text, blank line included, when the data ends early but an image is
// still returned.
const char kTruncated[] = "File appears truncated.  Winging it.\n\n";

// Spaces in fixture strings only group rows or escapes; they add no bytes.
std::string Hex(const char *text) { return Bytes().hex(text).str(); }

// One picture to be read successfully, with its expected indices and standard error.
struct BmpCase {
  const char *label;
  BmpSpec spec;
  Rows expected;    // palette indices, top row first
  const char *err;  // standard error, exactly
};

// Gives gtest the label when it prints a parameter; the same label also names each instantiated
// test.
void PrintTo(const BmpCase &c, std::ostream *os) { *os << c.label; }

class BmpPixels : public ::testing::TestWithParam<BmpCase> {};

// The reader's message is streamed on the assert, so a refused picture shows why; stderr must then
// match exactly, so an empty err means no warning at all.
TEST_P(BmpPixels, GiveIndicesAndWarning) {
  const BmpCase &c = GetParam();
  ReadResult r = ReadBmp(MakeBmp(c.spec));
  ASSERT_TRUE(r.image) << r.err;
  EXPECT_EQ(Indices(r.image.get()), c.expected);
  EXPECT_EQ(r.err, c.err);
}

// Compression 1 is used for the RLE8 cases and 2 for RLE4. Example RunsAndEndOfLine: 0201 writes
// two 1s and 0202 two 2s on the bottom row, 0000 ends the line, 0403 writes four 3s one row up,
// 0000 ends that line, and 0001 ends the bitmap, so read top row first: 0000, 3333, 1122.
BmpSpec Bmp(int width, int height, int bits, const char *pixels, int64_t compression = 0) {
  BmpSpec s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  s.compression = compression;
  // Sixteen 4-byte entries make a 64-byte table instead of 1024, so pixel values in 8-bit fixtures
  // must stay below 16.
  s.clr_used = bits == 8 ? 16 : 0;  // keeps the 8-bit fixtures small
  s.pixels = Hex(pixels);
  return s;
}

// Takes the spec by value and returns the changed copy; captureless lambdas convert to the
// function pointer, so each case is a single expression.
BmpSpec With(BmpSpec s, void (*change)(BmpSpec &)) {
  change(s);
  return s;
}

// Uncompressed rows, layouts and the way to the pixel data.
INSTANTIATE_TEST_SUITE_P(
    Rows, BmpPixels,
    ::testing::Values(
        BmpCase{"Bits8RowsOfFourBytesFirstIsBottom", Bmp(3, 2, 8, "010203ff 040506ff"), {"456", "123"}, ""},
        BmpCase{"Bits4HighNibbleFirst", Bmp(3, 2, 4, "1230ffff 4560ffff"), {"456", "123"}, ""},
        BmpCase{"Bits1MostSignificantFirstPaddingDropped", Bmp(10, 2, 1, "b07fffff 00c0ffff"),
                {"0000000011", "1011000001"}, ""},
        BmpCase{"NegativeHeightIsTopDown", Bmp(3, -2, 8, "010203ff 040506ff"), {"123", "456"}, ""},
        BmpCase{"ShortHeaderThreeByteTableIgnoresOffBits",
                With(Bmp(3, 1, 4, "12300000"), [](BmpSpec &s) { s.info_size = 12, s.off_bits = 999; }),
                {"123"}, ""},
        BmpCase{"SixtyFourByteHeader", With(Bmp(2, 1, 8, "0102ffff"), [](BmpSpec &s) { s.info_size = 64; }),
                {"12"}, ""},
        BmpCase{"GapUpToOffBitsSkipped", With(Bmp(2, 1, 8, "0102ffff"), [](BmpSpec &s) { s.gap = 5; }),
                {"12"}, ""},
        BmpCase{"OffBitsInsideTableIgnored", With(Bmp(2, 1, 8, "0102ffff"), [](BmpSpec &s) { s.off_bits = 20; }),
                {"12"}, ""},
        BmpCase{"EndsInsideRowKeepsBytesThatCame", Bmp(3, 2, 8, "010203ff 0405"), {"450", "123"}, kTruncated},
        BmpCase{"LastRowWithoutItsPaddingWarns", Bmp(3, 1, 8, "010203"), {"123"}, kTruncated},
        BmpCase{"NoPixelDataAllIndexZero", Bmp(2, 2, 8, ""), {"00", "00"}, kTruncated},
        BmpCase{"TrailingBytesIgnored", Bmp(1, 1, 8, "05000000 0909"), {"5"}, ""}),
    [](const ::testing::TestParamInfo<BmpCase> &info) { return info.param.label; });

// RLE8 on a 4 x 3 picture, rows counted from the bottom.
INSTANTIATE_TEST_SUITE_P(
    Rle8, BmpPixels,
    ::testing::Values(
        BmpCase{"RunsAndEndOfLine", Bmp(4, 3, 8, "0201 0202 0000 0403 0000 0001", 1), {"0000", "3333", "1122"}, ""},
        BmpCase{"RunPastWidthDroppedNotWrapped", Bmp(4, 3, 8, "0605 0107 0000 0106 0001", 1),
                {"0000", "6000", "5555"}, ""},
        BmpCase{"DeltaMovesRightAndUp", Bmp(4, 3, 8, "0101 0002 0201 0102 0001", 1), {"0000", "0002", "1000"}, ""},
        BmpCase{"DeltaPastWidthDropsRestOfLine", Bmp(4, 3, 8, "0002 ff00 0109 0000 0108 0001", 1),
                {"0000", "8000", "0000"}, ""},
        BmpCase{"DeltaPastTopEndsPicture", Bmp(4, 3, 8, "0101 0002 0009 0107", 1), {"0000", "0000", "1000"}, ""},
        BmpCase{"AbsoluteOddRunIsPadded", Bmp(4, 3, 8, "0003 010203 00 0104 0001", 1), {"0000", "0000", "1234"}, ""},
        BmpCase{"AbsolutePastWidthDropped", Bmp(4, 3, 8, "0005 0102030405 00 0109 0000 0106 0001", 1),
                {"0000", "6000", "1234"}, ""},
        BmpCase{"EveryRowEndedWithoutEndOfBitmap", Bmp(4, 3, 8, "0000 0000 0201 0000", 1),
                {"1100", "0000", "0000"}, ""},
        BmpCase{"TopDownRowsInFileOrder", Bmp(4, -3, 8, "0201 0000 0202 0001", 1), {"1100", "2200", "0000"}, ""},
        BmpCase{"EndsWithoutEndOfBitmap", Bmp(4, 3, 8, "0201", 1), {"0000", "0000", "1100"}, kTruncated},
        BmpCase{"EndsInsideAbsoluteRun", Bmp(4, 3, 8, "0004 0102", 1), {"0000", "0000", "1200"}, kTruncated},
        BmpCase{"EndsInsideDelta", Bmp(4, 3, 8, "0101 0002 01", 1), {"0000", "0000", "1000"}, kTruncated},
        BmpCase{"EndsBeforePadding", Bmp(4, 3, 8, "0003 010203", 1), {"0000", "0000", "1230"}, kTruncated}),
    [](const ::testing::TestParamInfo<BmpCase> &info) { return info.param.label; });

// RLE4: absolute runs of 3 to 7 pixels (1 and 2 are the end-of-bitmap and
// delta escapes), each followed by one run pixel, which lands wrong if the
// padding to 16 bits is misread.
INSTANTIATE_TEST_SUITE_P(
    Rle4, BmpPixels,
    ::testing::Values(
        BmpCase{"RunsAlternateNibbles", Bmp(6, 1, 4, "0512 0001", 2), {"121210"}, ""},
        BmpCase{"RunNibblesRestartEachRun", Bmp(6, 1, 4, "0312 0334 0001", 2), {"121343"}, ""},
        BmpCase{"AbsoluteRunsPaddedToWords",
                Bmp(8, 5, 4,
                    "0003 1230 0180 0000"
                    "0004 1234 0180 0000"
                    "0005 123450 00 0180 0000"
                    "0006 123456 00 0180 0000"
                    "0007 12345670 0180 0001",
                    2),
                {"12345678", "12345680", "12345800", "12348000", "12380000"}, ""},
        BmpCase{"RunPastWidthDropped", Bmp(3, 2, 4, "0712 0000 0134 0001", 2), {"300", "121"}, ""},
        BmpCase{"EndsInsideAbsoluteRun", Bmp(6, 1, 4, "0005 12", 2), {"120000"}, kTruncated}),
    [](const ::testing::TestParamInfo<BmpCase> &info) { return info.param.label; });

struct PaletteCase {
  const char *label;
  int bits;
  int64_t clr_used;
  int info_size;
  int entries;  // palette entries the image gets
};

void PrintTo(const PaletteCase &c, std::ostream *os) { *os << c.label; }

class BmpPalette : public ::testing::TestWithParam<PaletteCase> {};

// The default spec is 1 x 1, and the four zero bytes are one padded row at 1, 4 or 8 bits, so only
// the table varies; each entry must equal TableColour(i) in file order.
TEST_P(BmpPalette, TakesTableEntriesInFileOrder) {
  const PaletteCase &c = GetParam();
  BmpSpec s;
  s.bits = c.bits;
  s.clr_used = c.clr_used;
  s.info_size = c.info_size;
  s.pixels = Hex("00000000");
  ReadResult r = ReadBmp(MakeBmp(s));
  ASSERT_TRUE(r.image) << r.err;
  EXPECT_EQ(gdImageColorsTotal(r.image.get()), c.entries);
  for (int i = 0; i < c.entries; ++i) EXPECT_EQ(PaletteColour(r.image.get(), i), TableColour(i)) << i;
  EXPECT_EQ(r.err, "");
}

// ClrUsedGivesCount writes and expects 3 entries, since MakeBmp writes clr_used entries when it is
// nonzero; ShortLayoutThreeBytes reads 256 entries of 3 bytes after the 12-byte header.
INSTANTIATE_TEST_SUITE_P(Tables, BmpPalette,
                         ::testing::Values(PaletteCase{"Bits1TwoEntries", 1, 0, 40, 2},
                                           PaletteCase{"Bits4SixteenEntries", 4, 0, 40, 16},
                                           PaletteCase{"Bits8AllEntries", 8, 0, 40, 256},
                                           PaletteCase{"ClrUsedGivesCount", 8, 3, 40, 3},
                                           PaletteCase{"ClrUsedOneOnOneBit", 1, 1, 40, 1},
                                           PaletteCase{"ShortLayoutThreeBytes", 8, 0, 12, 256}),
                         [](const ::testing::TestParamInfo<PaletteCase> &info) { return info.param.label; });

class BmpRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Each case only needs no image and the exact message.
TEST_P(BmpRefusal, GivesNoImageAndItsMessage) { ExpectRefusal(ReadBmp(GetParam().file), GetParam()); }

// Starts from a 2 x 2 8-bit picture, two rows of 2 pixels plus 2 padding bytes, and applies one
// change.
std::string BmpFile(void (*change)(BmpSpec &)) {
  BmpSpec s = Bmp(2, 2, 8, "00000000 00000000");
  change(s);
  return MakeBmp(s);
}

// The unchanged picture, from which the cut cases are taken as prefixes.
const std::string kGood = BmpFile([](BmpSpec &) {});

// The expected messages take two forms: one naming planes when the depth, plane count or
// compression is refused on its own, and one without planes when a depth does not match its
// run-length compression. A prefix of 26 bytes ends after the width and height, before planes and
// bit count, so both read as 0. A prefix of 54 + 4 * 16 - 1 bytes is one byte short of the
// 16-entry table. The short-layout 1-bit case writes one 3-byte entry where 2 are implied.
INSTANTIATE_TEST_SUITE_P(
    Headers, BmpRefusal,
    ::testing::Values(
        RefusalCase{"NotBmSilent", "BA" + kGood.substr(2), ""},
        RefusalCase{"EmptyFileSilent", "", ""},
        RefusalCase{"Bits16", BmpFile([](BmpSpec &s) { s.bits = 16; }),
                    "Bogus BMP File!  (bitCount=16, Planes=1, Compression=0)\n"},
        RefusalCase{"Bits2", BmpFile([](BmpSpec &s) { s.bits = 2; }),
                    "Bogus BMP File!  (bitCount=2, Planes=1, Compression=0)\n"},
        RefusalCase{"TwoPlanes", BmpFile([](BmpSpec &s) { s.planes = 2; }),
                    "Bogus BMP File!  (bitCount=8, Planes=2, Compression=0)\n"},
        RefusalCase{"CompressionThree", BmpFile([](BmpSpec &s) { s.compression = 3; }),
                    "Bogus BMP File!  (bitCount=8, Planes=1, Compression=3)\n"},
        RefusalCase{"Bits4WithRle8", BmpFile([](BmpSpec &s) { s.bits = 4, s.compression = 1; }),
                    "Bogus BMP File!  (bitCount=4, Compression=1)\n"},
        RefusalCase{"Bits8WithRle4", BmpFile([](BmpSpec &s) { s.compression = 2; }),
                    "Bogus BMP File!  (bitCount=8, Compression=2)\n"},
        RefusalCase{"Bits1Compressed", BmpFile([](BmpSpec &s) { s.bits = 1, s.compression = 1; }),
                    "Bogus BMP File!  (bitCount=1, Compression=1)\n"},
        RefusalCase{"Bits24Compressed", BmpFile([](BmpSpec &s) { s.bits = 24, s.compression = 2; }),
                    "Bogus BMP File!  (bitCount=24, Compression=2)\n"},
        RefusalCase{"Bits24", BmpFile([](BmpSpec &s) { s.bits = 24; }), "Cannot support 24 bit bmp\n"},
        // A 108-byte header read in the short layout: planes is the low half
        // of the stored height, bit count its high half.
        RefusalCase{"HeaderOf108BytesReadShort", BmpFile([](BmpSpec &s) { s.info_size = 108; }),
                    "Bogus BMP File!  (bitCount=0, Planes=2, Compression=0)\n"},
        RefusalCase{"CutInsideInfoHeader", kGood.substr(0, 26),
                    "Bogus BMP File!  (bitCount=0, Planes=0, Compression=0)\n"},
        RefusalCase{"CutInsideColourTable", kGood.substr(0, 54 + 4 * 16 - 1), "EOF reached in BMP colormap\n"},
        RefusalCase{"ShortLayoutCutInsideColourTable",
                    BmpFile([](BmpSpec &s) { s.info_size = 12, s.bits = 1, s.table_entries = 1, s.pixels = ""; }),
                    "EOF reached in BMP colormap\n"}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.label; });

// The messages print width and height as signed 32-bit values, e.g. -16385, but clr_used unsigned,
// as 4294967295. With table_entries 0 no table follows the header, so the refusal rests on
// clr_used alone. 16384 x 1954 is 32,014,336 pixels and exceeds the limit, while 16384 x 1953 is
// 31,997,952 and does not.
INSTANTIATE_TEST_SUITE_P(
    Hostile, BmpRefusal,
    ::testing::Values(
        RefusalCase{"ZeroWidth", BmpFile([](BmpSpec &s) { s.width = 0; }),
                    "BMP picture of 0 x 2 pixels refused (each side must be 1 to 16384)\n"},
        RefusalCase{"ZeroHeight", BmpFile([](BmpSpec &s) { s.height = 0; }),
                    "BMP picture of 2 x 0 pixels refused (each side must be 1 to 16384)\n"},
        RefusalCase{"NegativeWidth", BmpFile([](BmpSpec &s) { s.width = -2; }),
                    "BMP picture of -2 x 2 pixels refused (each side must be 1 to 16384)\n"},
        RefusalCase{"WidthOverLimit", BmpFile([](BmpSpec &s) { s.width = 16385; }),
                    "BMP picture of 16385 x 2 pixels refused (each side must be 1 to 16384)\n"},
        RefusalCase{"TopDownHeightOverLimit", BmpFile([](BmpSpec &s) { s.height = -16385; }),
                    "BMP picture of 2 x -16385 pixels refused (each side must be 1 to 16384)\n"},
        RefusalCase{"HugeBoth", BmpFile([](BmpSpec &s) { s.width = 0x7fffffff, s.height = -0x7fffffff - 1; }),
                    "BMP picture of 2147483647 x -2147483648 pixels refused (each side must be 1 to 16384)\n"},
        RefusalCase{"ShortLayoutWidthOverLimit",
                    BmpFile([](BmpSpec &s) { s.info_size = 12, s.width = 60000; }),
                    "BMP picture of 60000 x 2 pixels refused (each side must be 1 to 16384)\n"},
        // Both sides within the limit, the whole over 32 million pixels.
        RefusalCase{"PixelsOverLimit", BmpFile([](BmpSpec &s) { s.width = 16384, s.height = -1954; }),
                    "BMP picture of 16384 x -1954 pixels refused (more than 32000000 pixels)\n"},
        RefusalCase{"LargestSquare", BmpFile([](BmpSpec &s) { s.width = 16384, s.height = 16384; }),
                    "BMP picture of 16384 x 16384 pixels refused (more than 32000000 pixels)\n"},
        RefusalCase{"ColourTableOf257", BmpFile([](BmpSpec &s) { s.clr_used = 257, s.table_entries = 0; }),
                    "BMP colour table of 257 entries refused (at most 256)\n"},
        RefusalCase{"ColourTableOfFourBillion",
                    BmpFile([](BmpSpec &s) { s.clr_used = 0xffffffff, s.table_entries = 0; }),
                    "BMP colour table of 4294967295 entries refused (at most 256)\n"}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.label; });

// A 1-bit row of 16384 pixels needs 2048 bytes, none of which are present, so the image is still
// returned with the truncation warning; this shows the side limit includes 16384.
TEST(BmpReader, LargestSideAccepted) {
  BmpSpec s = Bmp(16384, 1, 1, "");
  ReadResult r = ReadBmp(MakeBmp(s));
  ASSERT_TRUE(r.image);
  EXPECT_EQ(gdImageSX(r.image.get()), 16384);
  EXPECT_EQ(r.err, kTruncated);
}

// Rows and a gap larger than the reader's buffer, from a regular file (the
// gap is sought over) and from a stream of unknown size (the gap is read).
TEST(BmpReader, LargePictureAcrossBufferRefills) {
  // Rows of 300 one-byte pixels are already a multiple of 4, so no padding bytes are written; the
  // whole raster is 90000 bytes.
  const int width = 300, height = 300;
  BmpSpec s = Bmp(width, height, 8, "");
  // Pixel values here reach 255, so the table must have all 256 entries.
  s.clr_used = 0;
  s.gap = 100000;
  Bytes pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.u8((x * 7 + y * 13) & 0xFF);
  }
  s.pixels = pixels.str();
  const std::string file = MakeBmp(s);
  for (Source source : {Source::kRegularFile, Source::kMemoryStream}) {
    ReadResult r = ReadBmp(file, source);
    ASSERT_TRUE(r.image);
    EXPECT_EQ(r.err, "");
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      // y counts stored rows from the bottom, hence height - 1 - y; e.g. x = 1, y = 2 stores 7 +
      // 26 = 33.
      for (int x = 0; x < width; ++x) wrong += gdImageGetPixel(r.image.get(), x, height - 1 - y) != ((x * 7 + y * 13) & 0xFF);
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Every cut of a few small pictures, and every byte of their headers set to
// 0xFF, gives an image within bounds or none; the sanitizer build checks
// that no read or write strays.
TEST(BmpReader, EveryCutAndHeaderByteIsSafe) {
  // An RLE8 picture, an RLE4 picture and a 1-bit top-down picture, covering both escape forms and
  // uncompressed rows.
  const std::string files[] = {
      MakeBmp(Bmp(4, 3, 8, "0605 0002 0301 0005 0102030405 00 0000 0203 0001", 1)),
      MakeBmp(Bmp(6, 2, 4, "0007 12345670 0512 0000 0300 0001", 2)),
      MakeBmp(Bmp(10, -2, 1, "b07fffff 00c0ffff")),
  };
  for (const std::string &file : files) {
    for (size_t n = 0; n <= file.size(); ++n) {
      std::string variant = file.substr(0, n);
      // Below 54, the end of the file header and 40-byte info header, the full file with byte n
      // set to 0xFF is read instead of a prefix; from 54 onward each prefix is a cut.
      if (n < 54) variant = file, variant[n] = '\xff';
      ReadResult r = ReadBmp(variant, Source::kMemoryStream);
      // A refusal is an acceptable outcome; only an image that is returned must stay within
      // kMaxSide on each side.
      if (!r.image) continue;
      EXPECT_LE(gdImageSX(r.image.get()), picture::kMaxSide) << n;
      EXPECT_LE(gdImageSY(r.image.get()), picture::kMaxSide) << n;
    }
  }
}

}  // namespace
}  // namespace picture_test
