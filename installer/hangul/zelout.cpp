// The installer's built-in fonts: loading, syllable composition, measuring
// and the conversions between byte strings and 16-bit strings. No X here.
#include "installer/hangul/zelout.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "installer/hangul/font_data.h"

namespace {

// A glyph cell is 14 rows of two bytes, 14 × 2 = 28, for Latin and Hangul glyphs alike.
constexpr int kCellBytes = 28;
constexpr int kLatinGlyphs = 134;
constexpr int kWidthOffset = 138;      // widths in the width file
constexpr int kGlyphOffset = 22;       // data after the segment header
constexpr int kHeaderCopy = 24;
// The smallest combination table LoadHanFont accepts: the variant rows start at 300 and take 3 ×
// 128 bytes, 300 + 384 = 684, so every fixed offset below lies inside it.
constexpr int kCombTableSize = 684;
// Hangul glyphs draw 12 columns but advance 13, leaving one blank column between syllables.
constexpr int kHangulAdvance = 13;
constexpr int kHangulColumns = 12;
// Width HanGetTextWidth adds for a lead byte that has no trail byte, after which it stops
// measuring.
constexpr int kLoneLeadWidth = 6;

// Offsets inside HanCombTable.
constexpr int kTableId = 2;
constexpr int kCombNChars = 4;         // three counts: initials, medials, finals
constexpr int kCombNFonts = 8;         // 3 x 32 words: counts, then base indices
// The group bytes follow the 3 × 32 words that start at offset 8 (8 + 192 = 200); together the
// groups of the three jamo pick the variant rule.
constexpr int kCombGroups = 204;       // 3 x 32 group numbers
constexpr int kCombRules = 300;        // 3 x 128 variants by rule number
constexpr int kClassSlots = 32;

// The owning buffers; the public lp pointers alias them and are cleared together with them in
// CloseHanDll.
std::unique_ptr<unsigned short[]> engWidths;
std::unique_ptr<unsigned char[]> engGlyphs;
std::unique_ptr<unsigned char[]> hanComb;
std::unique_ptr<unsigned char[]> hanGlyphs;
// Number of Hangul pieces in hanGlyphs, the bound AddPiece checks every piece index against.
int hanGlyphCount = 0;

// Reads the font data's little-endian 16-bit values the same way on any host.
unsigned LittleWord(const unsigned char* p) { return p[0] | p[1] << 8; }

// memcpy keeps unaligned reads defined; the value is in host order, which is how LoadHanFont
// rewrote the table.
uint16_t MachineWord(const unsigned char* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void PutMachineWord(unsigned char* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }

// Base glyph index of jamo `index` of class `cls`, or -1 when the index
// names no glyph of the loaded set.
int PieceBase(int cls, int index) {
  // Slot 0 holds no base and the index may not exceed the class's count byte, so a jamo the font
  // lacks draws nothing.
  if (!hanComb || index < 1 || index >= kClassSlots || index > hanComb[kCombNChars + cls]) return -1;
  return MachineWord(hanComb.get() + kCombNFonts + 2 * (cls * kClassSlots + index));
}

int GroupOf(int cls, int index) {
  // The medial value 255, which table gives where there is no vowel, falls outside the 32 slots
  // and gets group 0.
  return index < kClassSlots ? hanComb[kCombGroups + cls * kClassSlots + index] : 0;
}

// ORs piece `base + variant` into the cell when it lies inside the set.
void AddPiece(int base, int variant, unsigned char* cell) {
  if (base < 0) return;
  const int glyph = base + variant;
  if (glyph < 0 || glyph >= hanGlyphCount) return;
  or_img(hanGlyphs.get() + static_cast<long>(glyph) * kCellBytes, cell, kCellBytes);
}

// Gives 0 while the fonts are not loaded, so Latin text then measures 0 wide.
int LatinWidth(unsigned ch) { return fLoadFont && ch < kLatinGlyphs ? engWidths[ch] : 0; }

}  // namespace

int fLoadFont = 0;
const unsigned short* lpEngWidthTbl = nullptr;
const unsigned char* lpEngGlyph = nullptr;
const unsigned char* lpHanCombTbl = nullptr;
const unsigned char* lpHanGlyph = nullptr;
unsigned char SegHdr[24];

// One row per class, one entry per five-bit field value.
const unsigned char table[96] = {
    // initials: 0 → 20, fill 1 → 0, ㄱ … ㅎ (2 to 20) → 1 to 19, 21 to 31 unchanged
    20, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
    15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
    // medials: 0, 1, 8, 9, 16 → 255 (none); fill 2 → 0; ㅏ … ㅓ → 1 to 5;
    // ㅔ … ㅙ → 6 to 11; 17 → 22; ㅚ … ㅟ → 12 to 17; 24 → 23; 25 → 24;
    // ㅠ … ㅣ → 18 to 21; ㆍ (30) → 25; 31 → 26
    255, 255, 0, 1, 2, 3, 4, 5, 255, 255, 6, 7, 8, 9, 10, 11,
    255, 22, 12, 13, 14, 15, 16, 17, 23, 24, 18, 19, 20, 21, 25, 26,
    // finals: 0 → 28, fill 1 → 0, ㄱ … ㅁ (2 to 17) → 1 to 16, 18 → 29,
    // ㅂ … ㅎ (19 to 29) → 17 to 27, 30 and 31 unchanged
    28, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
    15, 16, 29, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31,
};

// Builds the new buffers first and only then replaces the old ones and the public pointers; always
// returns 1.
int LoadEngFont() {
  const unsigned char* segment = zelfont::kLatinSegment;
  std::memcpy(SegHdr, segment, kHeaderCopy);
  auto glyphs = std::make_unique<unsigned char[]>(kLatinGlyphs * kCellBytes);
  std::memcpy(glyphs.get(), segment + kGlyphOffset, kLatinGlyphs * kCellBytes);
  auto widths = std::make_unique<unsigned short[]>(kLatinGlyphs);
  for (int i = 0; i < kLatinGlyphs; ++i)
    widths[i] = static_cast<unsigned short>(LittleWord(zelfont::kWidthFile + kWidthOffset + 2 * i));
  engGlyphs = std::move(glyphs);
  engWidths = std::move(widths);
  lpEngGlyph = engGlyphs.get();
  lpEngWidthTbl = engWidths.get();
  return 1;
}

int LoadHanFont() {
  const unsigned char* segment = zelfont::kHangulSegment;
  // Bytes left after the segment header; the table and the pieces must both fit in them.
  const int available = zelfont::kHangulSegmentSize - kGlyphOffset;
  std::memcpy(SegHdr, segment, kHeaderCopy);
  const unsigned char* source = segment + kGlyphOffset;
  // The table's first word is its own size in bytes; the piece count comes from bytes 10 and 11 of
  // the header.
  const int size = static_cast<int>(LittleWord(source));
  const int glyphs = static_cast<int>(LittleWord(SegHdr + 10));
  // The last test keeps glyphs × 28 within the bytes that follow the table.
  if (size < kCombTableSize || size > available || glyphs * kCellBytes > available - size) return 0;

  auto comb = std::make_unique<unsigned char[]>(size);
  std::memcpy(comb.get(), source, size);
  // Only the size word, the word at offset 2 and the 96 words from offset 8 are turned into host
  // order; the other fields are single bytes.
  PutMachineWord(comb.get(), static_cast<uint16_t>(LittleWord(source)));
  PutMachineWord(comb.get() + kTableId, static_cast<uint16_t>(LittleWord(source + kTableId)));
  for (int w = 0; w < 3 * kClassSlots; ++w)
    PutMachineWord(comb.get() + kCombNFonts + 2 * w, static_cast<uint16_t>(LittleWord(source + kCombNFonts + 2 * w)));

  // Glyph counts become base indices: each class starts where the
  // previous one's glyphs end.
  int start = 0;
  for (int cls = 0; cls < 3; ++cls) {
    unsigned char* words = comb.get() + kCombNFonts + 2 * cls * kClassSlots;
    // Counts of 32 or more are cut to 31, so k never leaves the class's 32 word slots.
    const int n = comb[kCombNChars + cls] < kClassSlots ? comb[kCombNChars + cls] : kClassSlots - 1;
    int base = start;
    // Example: initial counts 3 and 2 in slots 1 and 2 become bases 0 and 3, and the medials then
    // start at 5. Slot 0 keeps the value it was read with.
    for (int k = 1; k <= n; ++k) {
      const int count = MachineWord(words + 2 * k);
      PutMachineWord(words + 2 * k, static_cast<uint16_t>(base));
      base += count;
    }
    start = base;
  }

  auto pieces = std::make_unique<unsigned char[]>(static_cast<size_t>(glyphs) * kCellBytes);
  std::memcpy(pieces.get(), source + size, static_cast<size_t>(glyphs) * kCellBytes);
  hanComb = std::move(comb);
  hanGlyphs = std::move(pieces);
  hanGlyphCount = glyphs;
  lpHanCombTbl = hanComb.get();
  lpHanGlyph = hanGlyphs.get();
  return 1;
}

int InitHanDll() {
  // A call after a successful load returns at once; after a failed load it tries again.
  if (fLoadFont) return 1;
  // fLoadFont turns on only when both loaders succeed, yet the result is 1 either way; with
  // fLoadFont 0 every glyph comes back blank and every Latin width is 0.
  if (LoadEngFont() && LoadHanFont()) fLoadFont = 1;
  return 1;
}

int CloseHanDll() {
  // Clearing fLoadFont lets a later InitHanDll load afresh.
  if (!fLoadFont) return 0;
  engWidths.reset();
  engGlyphs.reset();
  hanComb.reset();
  hanGlyphs.reset();
  hanGlyphCount = 0;
  lpEngWidthTbl = nullptr;
  lpEngGlyph = nullptr;
  lpHanCombTbl = nullptr;
  lpHanGlyph = nullptr;
  fLoadFont = 0;
  return 1;
}

void GetHanFont(unsigned char lead, unsigned char trail, unsigned char* cell) {
  // Cleared first because the pieces are ORed in; a jamo whose index is 0 or that the font lacks
  // adds nothing.
  std::memset(cell, 0, kCellBytes);
  if (!fLoadFont) return;
  const unsigned code = lead << 8 | trail;
  // Example: 가, code 0x8861 (initial 2, medial 3, final 1), gives i = 1, m = 1, f = 0, so no final
  // piece is drawn.
  const int i = table[code >> 10 & 31];
  const int m = table[32 + (code >> 5 & 31)];
  const int f = table[64 + (code & 31)];
  // Each variant row holds 128 bytes; groups 1, 2 and 1 give rule (16 + 2) × 2 + 1 = 37, so the
  // three pieces use variant[37], variant[165] and variant[293].
  const int rule = (GroupOf(0, i) * 16 + GroupOf(1, m)) * 2 + GroupOf(2, f);
  const unsigned char* variant = hanComb.get() + kCombRules;
  if (i != 0) AddPiece(PieceBase(0, i), variant[rule], cell);
  if (m != 0) AddPiece(PieceBase(1, m), variant[128 + rule], cell);
  if (f != 0) AddPiece(PieceBase(2, f), variant[256 + rule], cell);
}

int GetEngFont(int b, unsigned char* cell) {
  if (!fLoadFont || b < 0 || b >= kLatinGlyphs) {
    std::memset(cell, 0, kCellBytes);
    return 0;
  }
  // The width returned is both the number of columns WalkText draws and how far it moves.
  std::memcpy(cell, engGlyphs.get() + b * kCellBytes, kCellBytes);
  return engWidths[b];
}

int HanGetTextWidth(const unsigned char* text, int count) {
  int width = 0;
  for (int i = 0; i < count && text[i] != 0;) {
    if (text[i] < 0x80) {
      width += LatinWidth(text[i]);
      ++i;
    } else if (i + 1 >= count || text[i + 1] == 0) {
      return width + kLoneLeadWidth;
    } else {
      width += kHangulAdvance;
      i += 2;
    }
  }
  return width;
}

int HanGetTextWidth(const unsigned short* text, int count) {
  int width = 0;
  for (int i = 0; i < count && text[i] != 0; ++i) width += HanGetCharWidth(text[i]);
  return width;
}

// Any element with the top bit set counts as a syllable, whatever its fields hold.
int HanGetCharWidth(unsigned short ch) { return ch & 0x8000 ? kHangulAdvance : LatinWidth(ch); }

void char2int(const unsigned char* in, unsigned short* out, int capacity) {
  if (capacity <= 0) return;
  int n = 0;
  // Stopping at capacity - 1 keeps one slot for the terminator.
  for (int i = 0; in[i] != 0 && n < capacity - 1;) {
    if (in[i] < 0x80) {
      out[n++] = in[i++];
    } else if (in[i + 1] >= 33) {
      out[n++] = static_cast<unsigned short>(in[i] << 8 | in[i + 1]);
      i += 2;
    } else {
      ++i;  // a lead byte without its trail byte is dropped
    }
  }
  out[n] = 0;
}

void int2char(const unsigned short* in, unsigned char* out, int capacity) {
  if (capacity <= 0) return;
  int n = 0;
  for (int i = 0; in[i] != 0; ++i) {
    const unsigned ch = in[i];
    if (ch >= 0x8000) {
      // Example: {0x41, 0x8861} with capacity 4 gives 'A', 0x88, 0x61, 0; with capacity 3 the
      // syllable does not fit and only "A" is written.
      if (n + 2 > capacity - 1) break;  // never half a character
      out[n++] = static_cast<unsigned char>(ch >> 8);
      out[n++] = static_cast<unsigned char>(ch & 0xFF);
    } else if (ch < 127) {
      if (n + 1 > capacity - 1) break;
      out[n++] = static_cast<unsigned char>(ch);
    }
  }
  out[n] = 0;
}

// Counts the elements before the first 0, as strlen does for bytes.
int hstrlen(const unsigned short* text) {
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

void or_img(const unsigned char* source, unsigned char* destination, int count) {
  for (int i = 0; i < count; ++i) destination[i] |= source[i];
}

int WalkText(const unsigned char* text, int count, GlyphSink sink, void* context) {
  unsigned char cell[kCellBytes];
  int x = 0;
  for (int i = 0; i < count && text[i] != 0;) {
    if (text[i] < 0x80) {
      const int width = GetEngFont(text[i], cell);
      sink(context, x, cell, width);
      x += width;
      ++i;
    } else {
      // A lead byte needs its trail byte inside the string.
      if (i + 1 >= count || text[i + 1] == 0) break;
      GetHanFont(text[i], text[i + 1], cell);
      // Draws 12 columns and moves 13, the same advance HanGetTextWidth counts for a syllable.
      sink(context, x, cell, kHangulColumns);
      x += kHangulAdvance;
      i += 2;
    }
  }
  return x;
}

int WalkText(const unsigned short* text, int count, GlyphSink sink, void* context) {
  unsigned char cell[kCellBytes];
  int x = 0;
  for (int i = 0; i < count && text[i] != 0; ++i) {
    const unsigned ch = text[i];
    if (ch >= 0x8000) {
      GetHanFont(static_cast<unsigned char>(ch >> 8), static_cast<unsigned char>(ch & 0xFF), cell);
      sink(context, x, cell, kHangulColumns);
      x += kHangulAdvance;
    } else if (ch < kLatinGlyphs) {
      const int width = GetEngFont(static_cast<int>(ch), cell);
      sink(context, x, cell, width);
      x += width;
    }
  }
  return x;
}
