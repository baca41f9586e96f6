// The installer's built-in font data in the word processor's font formats,
// all numbers little-endian. Generated at build time by tools/gen_font.py
// from the glyph pictures in installer/hangul/font/.
#pragma once

namespace zelfont {

constexpr int kLatinSegmentSize = 22 + 134 * 28;             // 3774
constexpr int kWidthFileSize = 128 + 10 + 134 * 2;           // 406
constexpr int kHangulSegmentSize = 22 + 684 + 451 * 28;      // 13334

// Segment header (size, type, code range, glyph count, em size, bounding
// box) and the 134 Latin glyphs of 28 bytes from offset 22.
extern const unsigned char kLatinSegment[kLatinSegmentSize];
// 128-byte file header, then the width table: size, start and end code,
// width type, and the 134 widths from offset 138.
extern const unsigned char kWidthFile[kWidthFileSize];
// Segment header, the combination table from offset 22 (684 bytes), then
// the 451 jamo pieces.
extern const unsigned char kHangulSegment[kHangulSegmentSize];

}  // namespace zelfont
