// The picture program's own BMP and PCX readers. They carry the graphics
// library's naming, and the library has a BMP reader of the same name, so ours
// live in namespace picture: always call them qualified.
#pragma once
#include <gd.h>

#include <cstdio>
#include <memory>

namespace picture {

// Largest width or height either reader accepts, and the most pixels a
// picture may have: anything larger is refused before an image is allocated,
// since the image takes one byte a pixel.
constexpr int kMaxSide = 16384;
constexpr long kMaxPixels = 32000000;

// Reads a Windows or OS/2 bitmap from the start of `file` into a new palette
// image, or returns null.
//
// Accepts: "BM" files whose information header is 40 or 64 bytes long (the
// long layout: 32-bit width and height, compression, colour count; a 64-byte
// header's last 24 bytes are skipped) or of any other length (the short
// layout, meant for 12 bytes: 16-bit width and height right after the size,
// no compression, colour table right after those 8 bytes); 1, 4 and 8 bits a
// pixel with one plane; uncompressed rows padded to 4 bytes, RLE8 (8 bits) and
// RLE4 (4 bits) with end of line, delta, end of bitmap and absolute runs; a
// colour table of biClrUsed entries (2^bits when 0) of 4 bytes (long layout)
// or 3 bytes (short layout); pixel data at bfOffBits when that lies past the
// colour table (long layout only). A negative height means rows stored
// top-down. Pixel data that ends early gives the image read so far, the rest
// at index 0, with the warning "File appears truncated.  Winging it.".
// Run-length pixels and deltas outside the image are dropped, never wrapped.
//
// Refuses, with a message on standard error: other bit counts, planes other
// than 1, compression other than 0 to 2 or not matching the depth ("Bogus BMP
// File!"), 24 bits ("Cannot support 24 bit bmp"), headers or a colour table
// cut short, a width or height of 0, a negative width, a side over kMaxSide,
// more than kMaxPixels pixels and a colour table of more than 256 entries. Refuses silently a file that
// does not start with "BM" or cannot be read.
gdImagePtr gdImageCreateFromBmp(FILE *file);

// Reads a PCX picture from the start of `file` into a new palette image, or
// returns null.
//
// Accepts: manufacturer 0x0A, version 0 to 5, run-length encoding 1; 8 bits
// and one plane (one byte a pixel, 256 colours from the table that follows
// the byte 0x0C after the raster, or grey levels with the warning "Error
// reading PCX colormap.  Using grayscale." when that table cannot be read);
// 1 bit and 1 to 8 planes whose bits together form the palette index (up to
// 16 colours from the header, more from the table after 0x0C). Runs may cross
// planes and rows; bytes past the width are dropped. A two-colour picture
// whose two colours are equally bright is shown white on black (index 0
// white, index 1 black).
//
// Refuses, with a message on standard error: a null stream, a header cut
// short, another manufacturer or a version of 6 or more, more than 256
// colours, another encoding, 8 bits with 3 planes, bits per plane other than
// 1 or 8, a raster cut short, a width or height under 1 or over kMaxSide, and
// more than kMaxPixels pixels.
gdImagePtr gdImageCreateFromPcx(FILE *file);

// Writes msg and a line feed to standard error (the BMP reader's messages).
void bmpError(const char *msg);
// Writes msg to standard error as it is (the PCX reader's messages).
void pcxError(const char *msg);

struct ImageDeleter {
  void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};
using ImageHolder = std::unique_ptr<gdImage, ImageDeleter>;

// Sets palette entry i (0 to 255) of a palette image and counts it in use.
void SetPaletteEntry(gdImagePtr image, int i, int red, int green, int blue);

}  // namespace picture
