// The installer's Hangul text without X: the built-in fonts, syllable
// composition, measuring, and the two string forms (byte strings of ASCII
// and two-byte Johab codes; 16-bit strings of one element per character).
// Drawing (Writef) is in zelout_x11.h, the one place here that needs X.
#pragma once

// The loaded fonts, set by InitHanDll and cleared by CloseHanDll.
extern int fLoadFont;                        // 1 while the fonts are loaded
extern const unsigned short* lpEngWidthTbl;  // 134 Latin widths
extern const unsigned char* lpEngGlyph;      // 134 Latin glyphs, 28 bytes each
// The combination table: its 16-bit fields in machine order, the glyph
// counts (offset 8) turned into base glyph indices.
extern const unsigned char* lpHanCombTbl;
extern const unsigned char* lpHanGlyph;      // the Hangul pieces, 28 bytes each
extern unsigned char SegHdr[24];             // the segment header last read
// Johab field value to jamo index: initials, medials, finals, 32 each.
extern const unsigned char table[96];

// The two loaders InitHanDll runs, on the built-in data. 1, or 0 when the
// data do not hold together (nothing is then loaded from them).
int LoadEngFont();
int LoadHanFont();

// Loads both built-in fonts once; later calls do nothing. Returns 1.
int InitHanDll();
// Frees the loaded tables. Returns 1, or 0 when nothing was loaded.
int CloseHanDll();

// Composes the syllable lead * 256 + trail into a 28-byte glyph cell
// (14 rows of 16 bits, most significant bit leftmost).
void GetHanFont(unsigned char lead, unsigned char trail, unsigned char* cell);

// Latin glyph b (0 to 133) as a 28-byte cell and its width; 0 width and a
// cleared cell for any other b.
int GetEngFont(int b, unsigned char* cell);

int HanGetTextWidth(const unsigned char* text, int count);
int HanGetTextWidth(const unsigned short* text, int count);
int HanGetCharWidth(unsigned short ch);

// Conversions between the two string forms; each result ends with 0.
// `capacity` counts the elements of `out`, the terminating 0 included:
// what does not fit is cut.
void char2int(const unsigned char* in, unsigned short* out, int capacity);
void int2char(const unsigned short* in, unsigned char* out, int capacity);
int hstrlen(const unsigned short* text);

void or_img(const unsigned char* source, unsigned char* destination, int count);

// The glyph walk that drawing uses: calls `sink` for every glyph of the
// first `count` elements of a string (stopping at 0) with its x offset from
// the start, its 28-byte cell and the number of columns to draw, and
// returns the offset after the last glyph. Writef and the render tool both
// draw through it, so that the screen and the pictures agree.
using GlyphSink = void (*)(void* context, int x, const unsigned char* cell, int width);
int WalkText(const unsigned char* text, int count, GlyphSink sink, void* context);
int WalkText(const unsigned short* text, int count, GlyphSink sink, void* context);
