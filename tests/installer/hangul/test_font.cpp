// The installer's built-in fonts: the data as loaded against the tables the
// format defines (typed here independently of the generator), syllable
// composition, measuring and the string conversions.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "installer/hangul/font_data.h"
#include "installer/hangul/zelout.h"

namespace {

using Cell = std::array<unsigned char, 28>;

// Le16 reads two bytes low byte first, so {0x0F, 0x00} gives 15; Le32 joins two such halves with
// the low half first, which is how the raw font files store their numbers whatever the host.
unsigned Le16(const unsigned char* p) { return p[0] | p[1] << 8; }
unsigned long Le32(const unsigned char* p) { return Le16(p) | static_cast<unsigned long>(Le16(p + 2)) << 16; }
// Machine16 reads in host byte order instead, for the combination table as loaded, whose numbers
// the loader writes as native values; it agrees with Le16 only on a little-endian host.
unsigned Machine16(const unsigned char* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Each TEST_F loads the fonts first and closes them after, so no test sees another's state; an
// InitHanDll result other than 1 stops the test before its body runs.
class Font : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitHanDll(), 1); }
  void TearDown() override { CloseHanDll(); }
};

// ---- The font data -------------------------------------------------------

struct SegmentHeader {
  const char* name;
  const unsigned char* data;
  unsigned long size;
  // Expected values of the first ten header bytes: a 32-bit size, then the segment type and the
  // first code, last code and glyph count of its range.
  unsigned type, start, end, count;
};

// Both segments share the em size and bounding box fields checked after the per-segment ones; the
// Latin range 0 to 133 holds 134 glyphs.
TEST_F(Font, SegmentHeadersHoldTheirFields) {
  const SegmentHeader cases[] = {
      {"Latin", zelfont::kLatinSegment, 3774, 16, 0, 133, 134},
      {"Hangul", zelfont::kHangulSegment, 13334, 18, 0x8000, 0xFFFF, 451},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Le32(c.data), c.size);
    EXPECT_EQ(Le16(c.data + 4), c.type);
    EXPECT_EQ(Le16(c.data + 6), c.start);
    EXPECT_EQ(Le16(c.data + 8), c.end);
    EXPECT_EQ(Le16(c.data + 10), c.count);
    EXPECT_EQ(Le16(c.data + 12), 15u);  // em size
    EXPECT_EQ(Le16(c.data + 14), 0u);   // bounding box: position (0, 15), size 14 x 14
    EXPECT_EQ(Le16(c.data + 16), 15u);
    EXPECT_EQ(Le16(c.data + 18), 14u);
    EXPECT_EQ(Le16(c.data + 20), 14u);
  }
  // The Hangul header was read last.
  EXPECT_EQ(0, std::memcmp(SegHdr, zelfont::kHangulSegment, 24));
}

// The width table starts 128 bytes into the file; its size of 278 is its 10-byte header plus 134
// widths of 2 bytes each, the widths starting at 138.
TEST_F(Font, WidthTableAgreesWithTheGlyphs) {
  const unsigned char* table = zelfont::kWidthFile + 128;
  EXPECT_EQ(Le32(table), 278u);
  EXPECT_EQ(Le16(table + 4), 0u);
  EXPECT_EQ(Le16(table + 6), 133u);
  EXPECT_EQ(Le16(table + 8), 1u);
  EXPECT_EQ(0, std::memcmp(zelfont::kWidthFile + 18, "Variable width(Pixel)", 21));
  for (int ch = 0; ch < 134; ++ch) {
    SCOPED_TRACE(ch);
    const int width = lpEngWidthTbl[ch];
    EXPECT_EQ(width, static_cast<int>(Le16(zelfont::kWidthFile + 138 + 2 * ch)));
    EXPECT_GE(width, 3);
    EXPECT_LE(width, 13);
    for (int row = 0; row < 14; ++row) {
      // Each 28-byte glyph has 14 rows of two bytes, high byte first, so the leftmost pixel is bit
      // 15; 0xFFFF >> width keeps only columns at or past the width, e.g. width 9 leaves 0x007F,
      // the 7 rightmost columns, which must be blank.
      const unsigned bits = lpEngGlyph[ch * 28 + 2 * row] << 8 | lpEngGlyph[ch * 28 + 2 * row + 1];
      EXPECT_EQ(bits & (0xFFFFu >> width), 0u) << "ink right of the width, row " << row;
    }
  }
  // Printable ASCII has ink (the space excepted); 'A' is 9 pixels wide.
  for (int ch = 33; ch < 127; ++ch) {
    Cell cell{};
    // GetEngFont writes one 14-row cell in the same 28-byte layout as lpEngGlyph.
    GetEngFont(ch, cell.data());
    EXPECT_NE(cell, Cell{}) << ch;
  }
  EXPECT_EQ(lpEngWidthTbl['A'], 9);
}

// The combination table of the format, typed from its description.
constexpr int kInitialGroup[32] = {0, 1, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3,
                                   1, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// fill ㅏ ㅐ ㅑ ㅒ ㅓ ㅔ ㅕ ㅖ ㅗ ㅘ ㅙ ㅚ ㅛ ㅜ ㅝ ㅞ ㅟ ㅠ ㅡ ㅢ ㅣ (22 to 24) ㆍ (26 to 31)
constexpr int kMedialGroup[32] = {0, 0, 5, 0, 6, 1, 2, 3, 4, 7, 9, 10, 11, 7, 8, 12,
                                  13, 12, 8, 14, 11, 15, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0};
// (without final, with final) by medial group.
constexpr int kInitialVariant[16][2] = {{0, 8}, {0, 8}, {1, 9},  {0, 8},  {1, 9},  {1, 9},  {1, 9},  {2, 10},
                                        {3, 10}, {4, 11}, {5, 11}, {4, 11}, {6, 12}, {7, 12}, {2, 10}, {0, 8}};
// A final takes variant 1 except after medial groups 0 and 9, where it keeps variant 0; with no
// final the variant is never looked at.
constexpr int kFinalVariant[16][2] = {{0, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1},
                                      {0, 1}, {0, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
// Medial variant without final by initial group and medial group; with a
// final it is 3 more.
constexpr int kMedialVariant[4][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// The loaded table is 684 bytes: a size and a 0x090F word, the counts 19, 25 and 27 of initials,
// medials and finals, 3 x 32 base indices from byte 8, the group counts 4, 16 and 2 at 200, three
// 32-byte group maps from 204 and three 128-byte rule tables from 300, 428 and 556, the last
// ending at 684.
TEST_F(Font, CombinationTableAsLoaded) {
  const unsigned char* t = lpHanCombTbl;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Machine16(t), 684u);
  EXPECT_EQ(Machine16(t + 2), 0x090Fu);
  EXPECT_EQ(t[4], 19);
  EXPECT_EQ(t[5], 25);
  EXPECT_EQ(t[6], 27);
  EXPECT_EQ(t[7], 0);
  EXPECT_EQ(t[200], 4);
  EXPECT_EQ(t[201], 16);
  EXPECT_EQ(t[202], 2);
  EXPECT_EQ(t[203], 0);

  // Counts turned into base indices; the slots of no jamo keep 0.
  const int count[3] = {19, 25, 27}, start[3] = {0, 247, 397}, step[3] = {13, 6, 2};
  for (int cls = 0; cls < 3; ++cls)
    for (int k = 0; k < 32; ++k) {
      // Bases follow from 13 variants per initial, 6 per medial and 2 per final: 19 x 13 = 247
      // starts the medials, 247 + 25 x 6 = 397 the finals, and 397 + 27 x 2 = 451 matches the
      // Hangul glyph count; medial 3 starts at 247 + 6 x 2 = 259.
      const unsigned expected = k >= 1 && k <= count[cls] ? start[cls] + step[cls] * (k - 1) : 0;
      EXPECT_EQ(Machine16(t + 8 + 2 * (32 * cls + k)), expected) << "class " << cls << " index " << k;
    }
  // The raw data still hold the counts, little-endian.
  const unsigned char* raw = zelfont::kHangulSegment + 22;
  // In the file each slot holds its jamo's variant count, not a base, so loading turned counts
  // into running bases; slot 28 of the finals, past the 27 finals, stays 0.
  EXPECT_EQ(Le16(raw + 8 + 2 * 1), 13u);
  EXPECT_EQ(Le16(raw + 8 + 2 * (32 + 25)), 6u);
  EXPECT_EQ(Le16(raw + 8 + 2 * (64 + 27)), 2u);
  EXPECT_EQ(Le16(raw + 8 + 2 * (64 + 28)), 0u);

  for (int k = 0; k < 32; ++k) {
    EXPECT_EQ(t[204 + k], kInitialGroup[k]) << "initial " << k;
    EXPECT_EQ(t[236 + k], kMedialGroup[k]) << "medial " << k;
    EXPECT_EQ(t[268 + k], k == 0 ? 0 : 1) << "final " << k;
  }
  for (int gi = 0; gi < 4; ++gi)
    for (int gm = 0; gm < 16; ++gm)
      for (int gf = 0; gf < 2; ++gf) {
        // One rule per initial group, medial group and final flag, 4 x 16 x 2 = 128 in each table;
        // initial group 1, medial group 7 with a final gives (16 + 7) x 2 + 1 = 47.
        const int rule = (gi * 16 + gm) * 2 + gf;
        SCOPED_TRACE(testing::Message() << "rule " << rule);
        EXPECT_EQ(t[300 + rule], kInitialVariant[gm][gf]);
        EXPECT_EQ(t[428 + rule], kMedialVariant[gi][gm] + 3 * gf);
        EXPECT_EQ(t[556 + rule], kFinalVariant[gm][gf]);
      }
}

// Maps each class's 5-bit field to a jamo index at table[32 x class + field]; index 0 is the fill
// (initial field 1, medial field 2), and 255 marks medial fields that name nothing.
TEST_F(Font, JamoIndexTable) {
  struct Row {
    int cls, field, index;
  };
  const Row rows[] = {
      {0, 1, 0},  {0, 2, 1},   {0, 20, 19}, {0, 0, 20},  {0, 21, 21}, {0, 31, 31},
      {1, 2, 0},  {1, 3, 1},   {1, 7, 5},   {1, 10, 6},  {1, 15, 11}, {1, 18, 12},
      {1, 23, 17}, {1, 26, 18}, {1, 29, 21}, {1, 17, 22}, {1, 24, 23}, {1, 25, 24},
      {1, 30, 25}, {1, 31, 26}, {1, 0, 255}, {1, 1, 255}, {1, 8, 255}, {1, 9, 255},
      {1, 16, 255}, {2, 1, 0},  {2, 2, 1},   {2, 17, 16}, {2, 19, 17}, {2, 29, 27},
      {2, 0, 28}, {2, 18, 29}, {2, 30, 30}, {2, 31, 31},
  };
  for (const Row& r : rows)
    EXPECT_EQ(table[32 * r.cls + r.field], r.index) << "class " << r.cls << " field " << r.field;
}

// ---- Composition ------------------------------------------------------------

Cell Piece(int glyph) {
  Cell cell{};
  // Glyphs are 28 bytes each, so glyph g starts at byte 28 x g of lpHanGlyph.
  std::memcpy(cell.data(), lpHanGlyph + glyph * 28, 28);
  return cell;
}

Cell Compose(uint16_t code) {
  Cell cell;
  // The code's high byte goes first, as the first argument; the fill of 0xAA makes a composer that
  // only ORs pieces into the cell fail the comparison.
  cell.fill(0xAA);  // composition must clear what was there
  GetHanFont(static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code), cell.data());
  return cell;
}

// Tracing 0xD065: the bits after the top one are initial field 20 (index 19, ㅎ, group 3), medial
// field 3 (index 1, ㅏ, group 0) and final field 5 (index 4); the rules give initial variant 8,
// medial variant 0 + 3 and final variant 0, so the glyphs are 234 + 8, 250 and 397 + 2 x 3.
TEST_F(Font, SyllablesComposeFromTheirPieces) {
  struct Case {
    const char* what;
    uint16_t code;
    std::vector<int> glyphs;  // the pieces ORed together
  };
  const Case cases[] = {
      {"가: ㄱ variant 0, ㅏ variant 0", 0x8861, {0, 247}},
      {"한: ㅎ variant 8, ㅏ variant 3, final ㄴ variant 0", 0xD065, {13 * 18 + 8, 247 + 3, 397 + 2 * 3}},
      {"아 alone: the vowel ㅏ after the fill initial", 0x8461, {247}},
      {"고: ㄱ over ㅗ, which takes medial variant 1", 0x89A1, {2, 247 + 6 * 8 + 1}},
      {"ㆍ with ㅎ and final ㄴ (0xD3C5)", 0xD3C5, {13 * 18 + 10, 247 + 6 * 24 + 3, 397 + 2 * 3 + 1}},
      {"ㄱ with medial field 8 (no jamo): the initial alone", 0x8901, {0}},
      {"a final alone", 0x8445, {397 + 2 * 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cell expected{};
    for (int g : c.glyphs) {
      const Cell piece = Piece(g);
      // An empty piece would make the OR trivially equal, so each expected piece must carry ink.
      EXPECT_NE(piece, Cell{}) << "piece " << g << " is drawn";
      for (int i = 0; i < 28; ++i) expected[i] |= piece[i];
    }
    EXPECT_EQ(Compose(c.code), expected);
  }
}

// Each code below leaves the composer with no initial and no medial that name a jamo, or with
// values past the medials or finals, and the result must be a cleared cell, not the 0xAA fill.
TEST_F(Font, CodesNamingNoJamoDrawAnEmptyCell) {
  const uint16_t codes[] = {
      0x8000,  // every field 0
      0x8441,  // all three fields fill
      0xD441,  // initial field 21, medial and final fill
      0x87E1,  // fill initial, medial field 31 (index 26, beyond the medials)
      0x841F,  // fill initial, medial field 0, final field 31
      0x8452,  // final field 18
      0xFFFF,
  };
  for (uint16_t code : codes) EXPECT_EQ(Compose(code), Cell{}) << std::hex << code;
}

// Every code composes without reading outside the glyph set (the sanitizer
// build checks the reads); every piece of a rule stays clear of the others.
TEST_F(Font, EveryCodeComposesInsideTheGlyphSet) {
  for (unsigned code = 0; code < 0x10000; ++code) {
    Cell cell;
    // The cell is not examined; what is checked is only that the call reads and writes nothing out
    // of bounds.
    GetHanFont(static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code), cell.data());
  }
}

// Covers all 19 x 25 x 28 initial, medial and final combinations, final 0 meaning none and drawn
// as an empty cell; the initial and medial must share no pixel, and the final none with either.
TEST_F(Font, PiecesOfEveryRuleNeverOverlap) {
  for (int i = 1; i <= 19; ++i)
    for (int m = 1; m <= 25; ++m)
      for (int f = 0; f <= 27; ++f) {
        const int gm = kMedialGroup[m], gi = kInitialGroup[i], gf = f ? 1 : 0;
        const Cell initial = Piece(13 * (i - 1) + kInitialVariant[gm][gf]);
        const Cell medial = Piece(247 + 6 * (m - 1) + kMedialVariant[gi][gm] + 3 * gf);
        const Cell final_ = f ? Piece(397 + 2 * (f - 1) + kFinalVariant[gm][gf]) : Cell{};
        for (int b = 0; b < 28; ++b)
          ASSERT_EQ(0, (initial[b] & medial[b]) | ((initial[b] | medial[b]) & final_[b]))
              << "initial " << i << " medial " << m << " final " << f;
      }
}

// ---- Widths and conversions -------------------------------------------------

TEST_F(Font, ByteStringWidths) {
  struct Case {
    const char* what;
    std::string text;
    int count;
    int width;
  };
  // Width counts bytes: 'A' is 9 and 가 13; a lead byte with no trail inside the count adds 6, so
  // with count 3 over two syllables the second lead is cut off and the total is 13 + 6.
  const Case cases[] = {
      {"empty", "", 5, 0},
      {"A and 가", "A\x88\x61", 3, 9 + 13},
      {"a lone trailing lead byte adds 6", "A\x88\x61\xB0", 4, 22 + 6},
      {"a lead byte that is the last one counted", "\x88\x61\x88\x61", 3, 13 + 6},
      {"stops at 0", std::string("AA\0AA", 5), 5, 18},
      {"count 0", "AAA", 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HanGetTextWidth(reinterpret_cast<const unsigned char*>(c.text.c_str()), c.count), c.width) << c.what;
}

// Here each element is one character and a 0 element ends the text, so counting 4 elements still
// gives 9 + 13; any code from 0x8000 is 13 wide even if it names no jamo, and Latin codes past 133
// are 0.
TEST_F(Font, WideStringAndCharacterWidths) {
  const unsigned short text[] = {0x41, 0x8861, 0, 0x41};
  EXPECT_EQ(HanGetTextWidth(text, 4), 22);
  EXPECT_EQ(HanGetTextWidth(text, 1), 9);
  EXPECT_EQ(HanGetCharWidth(0x8861), 13);
  EXPECT_EQ(HanGetCharWidth(0x8000), 13);
  EXPECT_EQ(HanGetCharWidth('A'), 9);
  EXPECT_EQ(HanGetCharWidth(200), 0);  // beyond the Latin set
}

// The output is filled with 0xEEEE beforehand and trimmed to the expected length, so only the
// written prefix with its 0 is compared; the capacity counts that 0, so "ABC" in 3 slots keeps A
// and B.
TEST(FontConversions, Char2Int) {
  struct Case {
    const char* what;
    std::string in;
    int capacity;
    std::vector<unsigned short> out;  // with the terminating 0
  };
  const Case cases[] = {
      {"ASCII and a syllable", "A\x88\x61", 10, {0x41, 0x8861, 0}},
      {"a lone lead byte at the end is dropped", "A\x88", 10, {0x41, 0}},
      {"a lead byte before a byte below 33 is dropped", "\x88\x20" "A", 10, {0x20, 0x41, 0}},
      {"cut at the capacity", "ABC", 3, {0x41, 0x42, 0}},
      {"empty", "", 1, {0}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned short> out(c.capacity, 0xEEEE);
    char2int(reinterpret_cast<const unsigned char*>(c.in.c_str()), out.data(), c.capacity);
    out.resize(c.out.size());
    EXPECT_EQ(out, c.out) << c.what;
  }
}

// A code from 0x8000 is written as two bytes, high byte first, and must fit with the terminating
// 0: at capacity 3, 'A' takes one byte and 0xB0A1 would need two more plus the 0, so it is left
// out.
TEST(FontConversions, Int2Char) {
  struct Case {
    const char* what;
    std::vector<unsigned short> in;  // with the terminating 0
    int capacity;
    std::string out;                 // without the terminating 0
  };
  const Case cases[] = {
      {"A and 가", {0x0041, 0xB0A1, 0}, 10, "\x41\xB0\xA1"},
      {"127 to 0x7FFF are dropped", {0x7F, 0x100, 0x7FFF, 0x41, 0}, 10, "A"},
      {"a syllable that does not fit whole is cut", {0x41, 0xB0A1, 0}, 3, "A"},
      {"empty", {0}, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> out(c.capacity, 0xEE);
    int2char(c.in.data(), out.data(), c.capacity);
    // The result is read as a C string, so int2char must have written its terminating 0 inside the
    // 0xEE-filled buffer.
    const std::string got(reinterpret_cast<const char*>(out.data()));
    EXPECT_EQ(got, c.out) << c.what;
  }
}

// hstrlen counts elements up to the first 0; or_img ORs the first n bytes of the source into the
// destination, 0x30 | 0x0F = 0x3F and 0x01 | 0xF0 = 0xF1, and leaves byte 2 alone with n = 2.
TEST(FontConversions, HstrlenAndOrImg) {
  const unsigned short text[] = {1, 0x8861, 3, 0, 5};
  EXPECT_EQ(hstrlen(text), 3);
  EXPECT_EQ(hstrlen(text + 3), 0);
  const unsigned char source[3] = {0x0F, 0xF0, 0x00};
  unsigned char destination[3] = {0x30, 0x01, 0x80};
  or_img(source, destination, 2);
  EXPECT_EQ(destination[0], 0x3F);
  EXPECT_EQ(destination[1], 0xF1);
  EXPECT_EQ(destination[2], 0x80);
}

// A plain TEST with no fixture, so the fonts start unloaded; CloseHanDll answers 1 only when it
// freed something and 0 otherwise.
TEST(FontLifecycle, LoadsOnceAndCloses) {
  EXPECT_EQ(CloseHanDll(), 0);  // nothing loaded yet
  EXPECT_EQ(InitHanDll(), 1);
  const unsigned char* glyphs = lpHanGlyph;
  EXPECT_EQ(InitHanDll(), 1);   // a second call keeps what is loaded
  EXPECT_EQ(lpHanGlyph, glyphs);
  EXPECT_EQ(fLoadFont, 1);
  EXPECT_EQ(CloseHanDll(), 1);
  EXPECT_EQ(fLoadFont, 0);
  EXPECT_EQ(lpHanGlyph, nullptr);
  EXPECT_EQ(CloseHanDll(), 0);
  // Without fonts nothing is drawn and nothing is wide.
  Cell cell;
  cell.fill(0xFF);
  // Unloaded, GetHanFont must still clear the 0xFF-filled cell, and widths fall to 0 until
  // InitHanDll loads again.
  GetHanFont(0x88, 0x61, cell.data());
  EXPECT_EQ(cell, Cell{});
  EXPECT_EQ(HanGetCharWidth('A'), 0);
  EXPECT_EQ(InitHanDll(), 1);
  EXPECT_EQ(HanGetCharWidth('A'), 9);
  CloseHanDll();
}

}  // namespace
