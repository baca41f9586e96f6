// The PCX reader on small crafted pictures: run-length decoding across planes
// and rows, plane bits, colour tables and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_fixtures.h"

namespace picture_test {
namespace {

using Rows = std::vector<std::string>;

// The reader's warning when it cannot use a colour table; the grey-level cases compare err with it
// byte for byte, including the double blank.
const char kGreyWarning[] = "Error reading PCX colormap.  Using grayscale.";

std::string Hex(const char *text) { return Bytes().hex(text).str(); }

// Builds a spec from a size, not from header bounds. The header keeps the last column and row, so
// a width of 3 is stored as xmax 2 and a height of 2 as ymax 1. Fields not set here keep their
// PcxSpec defaults. The tail goes after the raster and holds a colour table or whatever bytes a
// case needs there.
PcxSpec Pcx(int bits, int planes, int width, int height, int bytes_per_row, const char *raster,
            std::string tail = "") {
  PcxSpec s;
  s.bits = bits;
  s.planes = planes;
  s.xmax = width - 1;
  s.ymax = height - 1;
  s.bytes_per_row = bytes_per_row;
  s.raster = Hex(raster);
  s.tail = std::move(tail);
  return s;
}

struct PcxCase {
  const char *label;
  PcxSpec spec;
  Rows expected;  // palette indices, top row first
};

void PrintTo(const PcxCase &c, std::ostream *os) { *os << c.label; }

class PcxRaster : public ::testing::TestWithParam<PcxCase> {};

// The image is checked with ASSERT so that Indices is never handed a null image. Every decoding
// case must also leave err empty.
TEST_P(PcxRaster, GivesIndices) {
  const PcxCase &c = GetParam();
  ReadResult r = ReadPcx(MakePcx(c.spec));
  ASSERT_TRUE(r.image) << r.err;
  EXPECT_EQ(Indices(r.image.get()), c.expected);
  EXPECT_EQ(r.err, "");
}

// Shifts the origin and keeps the size. The offset is taken from the old xmin and ymin before they
// are overwritten; in the other order it would be zero. With xmin 0 and xmax 1, moving to 7 gives
// xmax 8, still two columns wide.
PcxSpec Moved(PcxSpec s, int xmin, int ymin) {
  s.xmax += xmin - s.xmin;
  s.ymax += ymin - s.ymin;
  s.xmin = xmin;
  s.ymin = ymin;
  return s;
}

// Run bytes have both top bits set, and their low six bits count copies of the next byte. In the
// first case c5 01 gives five 01s: three pixels and the padding byte of row 0, then row 1's first
// pixel; 02 03 04 finish row 1, with 04 as padding. In the four-plane case plane p adds 2^p for
// each set bit, so the top four bits of af, 6f and 1f give pixels 1, 2, 3 and 4. c5 00 then fills
// row 0's last plane and all of row 1.
INSTANTIATE_TEST_SUITE_P(
    Decoding, PcxRaster,
    ::testing::Values(
        // Rows of 4 bytes for 3 pixels: the fourth byte is padding.
        PcxCase{"Bits8RunCrossesRowsPaddingDropped", Pcx(8, 1, 3, 2, 4, "c501 02 03 04", PcxColourTable()),
                {"111", "123"}},
        PcxCase{"CountZeroRepeatsNothing", Pcx(8, 1, 2, 1, 2, "01 c009 02", PcxColourTable()), {"12"}},
        PcxCase{"LiteralBelowC0StandsForItself", Pcx(8, 1, 2, 1, 2, "bf c1c0", PcxColourTable()), {"??"}},
        PcxCase{"StopsAfterLastRowLeavingTable", Pcx(8, 1, 1, 1, 1, "c305", PcxColourTable()), {"5"}},
        PcxCase{"OriginMoved", Moved(Pcx(8, 1, 2, 1, 2, "0102", PcxColourTable()), 7, 300), {"12"}},
        // Four planes of one byte a row; bits past the width of 4 dropped.
        // The run of five zeros goes from row 0's last plane into row 1.
        PcxCase{"Bits1FourPlanesFormIndex", Pcx(1, 4, 4, 2, 1, "af 6f 1f c500"), {"1234", "0000"}},
        PcxCase{"Bits1OnePlane", Pcx(1, 1, 10, 1, 2, "b0 40"), {"1011000001"}},
        PcxCase{"BytesPerRowShortOfWidth", Pcx(8, 1, 4, 2, 2, "0102 0304", PcxColourTable()), {"1200", "3400"}},
        PcxCase{"NoPlanesLeavesZero", Pcx(8, 0, 2, 1, 2, ""), {"00"}},
        PcxCase{"NoBytesPerRowLeavesZero", Pcx(8, 1, 3, 2, 0, "", PcxColourTable()), {"000", "000"}}),
    [](const ::testing::TestParamInfo<PcxCase> &info) { return info.param.label; });

// One bit over four planes gives 16 colours, so the whole palette comes from the header and
// nothing follows the raster.
TEST(PcxReader, HeaderColoursUpToSixteen) {
  ReadResult r = ReadPcx(MakePcx(Pcx(1, 4, 1, 1, 1, "00 00 00 00")));
  ASSERT_TRUE(r.image);
  EXPECT_EQ(gdImageColorsTotal(r.image.get()), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PaletteColour(r.image.get(), i), TableColour(i)) << i;
}

// Colours past 16 come from the table after the byte 0x0C, whatever lies
// between the raster and that byte.
TEST(PcxReader, TableAfterMarkerForMoreColours) {
  struct Case {
    const char *label;
    int bits, planes, entries;
  };
  for (const Case &c : {Case{"Bits8", 8, 1, 256}, Case{"Bits1FivePlanes", 1, 5, 32}}) {
    SCOPED_TRACE(c.label);
    const std::string raster = c.planes == 1 ? "00" : "0000000000";
    // The two bytes ahead of the table are neither the marker nor colours, so the reader must pass
    // over them to find it.
    ReadResult r = ReadPcx(MakePcx(Pcx(c.bits, c.planes, 1, 1, 1, raster.c_str(), "\x01\x02" + PcxColourTable(c.entries))));
    ASSERT_TRUE(r.image);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(gdImageColorsTotal(r.image.get()), c.entries);
    for (int i = 0; i < c.entries; ++i) EXPECT_EQ(PaletteColour(r.image.get(), i), TableColour(i)) << i;
  }
}

// Each tail leaves the 8-bit picture without a whole table: no table, no marker, one byte short,
// or a marker with nothing after it. The raster still decodes, the warning is set, and all 256
// entries become the grey level i, i, i.
TEST(PcxReader, UnreadableTableGivesGreyLevels) {
  const std::string table = PcxColourTable();
  const struct {
    const char *label;
    std::string tail;
  } cases[] = {{"NoTable", ""},
               {"NoMarker", "\x01\x02\x03"},
               {"CutInsideTable", table.substr(0, table.size() - 1)},
               {"MarkerOnly", "\x0c"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ReadResult r = ReadPcx(MakePcx(Pcx(8, 1, 2, 1, 2, "0507", c.tail)));
    ASSERT_TRUE(r.image);
    EXPECT_EQ(r.err, kGreyWarning);
    EXPECT_EQ(Indices(r.image.get()), Rows{"57"});
    EXPECT_EQ(gdImageColorsTotal(r.image.get()), 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(PaletteColour(r.image.get(), i), (Rgb{i, i, i})) << i;
  }
}

// Brightness is (11 red + 16 green + 5 blue) / 32, rounded down.
TEST(PcxReader, EquallyBrightTwoColoursBecomeWhiteOnBlack) {
  // Each case puts two header colours on a one-bit picture. Traced with the formula: 32,0,0 gives
  // 352/32 = 11 and 0,22,0 gives 352/32 = 11, so both are replaced. 0,0,6 gives 30/32 = 0, level
  // with black. 0,2,0 gives 32/32 = 1, one level above black, so that pair is kept.
  const Rgb white{255, 255, 255}, black{0, 0, 0};
  const struct {
    const char *label;
    Rgb c0, c1, want0, want1;
  } cases[] = {
      {"SameColour", {10, 10, 10}, {10, 10, 10}, white, black},
      {"BothWhite", white, white, white, black},
      {"DifferentColoursSameBrightness", {32, 0, 0}, {0, 22, 0}, white, black},
      {"EqualAfterRoundingDown", {0, 0, 6}, {0, 0, 0}, white, black},
      {"BlackOnWhiteKept", black, white, black, white},
      {"OneLevelApartKept", {0, 2, 0}, {0, 0, 0}, {0, 2, 0}, black},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    PcxSpec s = Pcx(1, 1, 8, 1, 1, "0f");
    s.header_colours = {c.c0, c.c1};
    ReadResult r = ReadPcx(MakePcx(s));
    ASSERT_TRUE(r.image);
    EXPECT_EQ(Indices(r.image.get()), Rows{"00001111"});
    EXPECT_EQ(PaletteColour(r.image.get(), 0), c.want0);
    EXPECT_EQ(PaletteColour(r.image.get(), 1), c.want1);
  }
}

class PcxRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PcxRefusal, GivesNoImageAndItsMessage) { ExpectRefusal(ReadPcx(GetParam().file), GetParam()); }

// Starts from a valid 2 by 2 eight-bit picture with a table and applies one change, so each
// refusal comes from that change alone. The cases pass captureless lambdas, which convert to this
// function pointer.
std::string PcxFile(void (*change)(PcxSpec &)) {
  PcxSpec s = Pcx(8, 1, 2, 2, 2, "01020304", PcxColourTable());
  change(s);
  return MakePcx(s);
}

const char kSizeMessage[] = "PCX picture of %s pixels refused (each side must be 1 to 16384)\n";

std::string SizeMessage(const char *size) {
  char msg[128];
  snprintf(msg, sizeof msg, kSizeMessage, size);
  return msg;
}

// Width is xmax - xmin + 1: xmin 5 with xmax 4 gives 0, ymin 10 with ymax 0 gives -9, xmax 16384
// gives 16385, and xmax 0xffff gives 65536. These strings are defined above the suites so they are
// built first, because the cases hold pointers into them.
const std::string kZeroWide = SizeMessage("0 x 2");
const std::string kNegativeHigh = SizeMessage("2 x -9");
const std::string kOverLimit = SizeMessage("16385 x 2");
const std::string kAtMost = SizeMessage("65536 x 1");

// The header is 128 bytes, so 127 is one short. Two 8-bit planes or nine 1-bit planes would mean
// more than 256 colours, while three 8-bit planes get the 24-bit message. RasterCut keeps three of
// the four raster bytes; in the last case c4 announces a run whose byte never comes.
INSTANTIATE_TEST_SUITE_P(
    Headers, PcxRefusal,
    ::testing::Values(
        RefusalCase{"HeaderCut", PcxFile([](PcxSpec &) {}).substr(0, 127), "EOF reached in PCX header.\n"},
        RefusalCase{"Empty", "", "EOF reached in PCX header.\n"},
        RefusalCase{"OtherManufacturer", PcxFile([](PcxSpec &s) { s.manufacturer = 0x0B; }),
                    "unrecognized magic number"},
        RefusalCase{"VersionSix", PcxFile([](PcxSpec &s) { s.version = 6; }), "unrecognized magic number"},
        RefusalCase{"Bits8TwoPlanes", PcxFile([](PcxSpec &s) { s.planes = 2; }),
                    "No more than 256 colors allowed in PCX file."},
        RefusalCase{"Bits1NinePlanes", PcxFile([](PcxSpec &s) { s.bits = 1, s.planes = 9; }),
                    "No more than 256 colors allowed in PCX file."},
        RefusalCase{"EncodingZero", PcxFile([](PcxSpec &s) { s.encoding = 0; }), "Unsupported PCX encoding format."},
        RefusalCase{"TrueColour", PcxFile([](PcxSpec &s) { s.planes = 3; }), "Canno load 24 bit PCX file."},
        RefusalCase{"Bits2", PcxFile([](PcxSpec &s) { s.bits = 2; }), "Unsupported # of bits per plane."},
        RefusalCase{"Bits4", PcxFile([](PcxSpec &s) { s.bits = 4; }), "Unsupported # of bits per plane."},
        RefusalCase{"RasterCut", PcxFile([](PcxSpec &s) { s.raster = Hex("010203"), s.tail = ""; }),
                    "PCX file appears to be truncated."},
        RefusalCase{"RasterCutAfterRunCount", PcxFile([](PcxSpec &s) { s.raster = Hex("010203c4"), s.tail = ""; }),
                    "PCX file appears to be truncated."}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.label; });

// Each side must be 1 to 16384 and the area at most 32000000 pixels. 16384 by 1954 is 32014336 and
// is refused, while 1953 rows would give 31997952.
INSTANTIATE_TEST_SUITE_P(
    Hostile, PcxRefusal,
    ::testing::Values(RefusalCase{"MaxBeforeMin", PcxFile([](PcxSpec &s) { s.xmin = 5, s.xmax = 4; }),
                                  kZeroWide.c_str()},
                      RefusalCase{"NegativeHeight", PcxFile([](PcxSpec &s) { s.ymin = 10, s.ymax = 0; }),
                                  kNegativeHigh.c_str()},
                      RefusalCase{"WidthOverLimit", PcxFile([](PcxSpec &s) { s.xmax = 16384; }),
                                  kOverLimit.c_str()},
                      RefusalCase{"WidestField", PcxFile([](PcxSpec &s) { s.xmax = 0xffff, s.ymax = 0; }),
                                  kAtMost.c_str()},
                      RefusalCase{"PixelsOverLimit", PcxFile([](PcxSpec &s) { s.xmax = 16383, s.ymax = 1953; }),
                                  "PCX picture of 16384 x 1954 pixels refused (more than 32000000 pixels)\n"}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.label; });

// Every cut of a few small pictures, and every byte of their headers set to
// 0xFF, gives an image within bounds or none; the sanitizer build checks
// that no read or write strays.
TEST(PcxReader, EveryCutAndHeaderByteIsSafe) {
  const std::string files[] = {
      MakePcx(Pcx(8, 1, 3, 2, 4, "c501 02 03 04", PcxColourTable(20))),
      MakePcx(Pcx(1, 4, 4, 2, 1, "af 6f 1f c500")),
  };
  for (const std::string &file : files) {
    for (size_t n = 0; n <= file.size(); ++n) {
      std::string variant = file.substr(0, n);
      // Below 128 the cut is replaced: the variant becomes the whole file with header byte n set
      // to 0xFF. Prefixes shorter than the header are therefore not read here.
      if (n < 128) variant = file, variant[n] = '\xff';
      ReadResult r = ReadPcx(variant, Source::kMemoryStream);
      if (!r.image) continue;
      EXPECT_LE(gdImageSX(r.image.get()), picture::kMaxSide) << n;
      EXPECT_LE(gdImageSY(r.image.get()), picture::kMaxSide) << n;
    }
  }
}

// A null stream is refused with exactly this text on stderr, with no line feed.
TEST(PcxReader, NullStreamRefused) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(picture::gdImageCreateFromPcx(nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open file");
}

}  // namespace
}  // namespace picture_test
