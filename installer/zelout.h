// The installer's Hangul text without X: the built-in fonts, syllable
// composition, measuring, and the two string forms (byte strings of ASCII
// and two-byte Johab codes; 16-bit strings of one element per character).
// Drawing (Writef) is in zelout_x11.h, the one place here that needs X.
#pragma once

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
