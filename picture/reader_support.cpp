// What the two picture readers share: their messages and palette filling.
#include <cstdio>

#include "picture/readers.h"

namespace picture {

void bmpError(const char *msg) { fprintf(stderr, "%s\n", msg); }

void pcxError(const char *msg) { fputs(msg, stderr); }

void SetPaletteEntry(gdImagePtr image, int i, int red, int green, int blue) {
  if (i < 0 || i >= gdMaxColors) return;
  image->red[i] = red;
  image->green[i] = green;
  image->blue[i] = blue;
  image->alpha[i] = gdAlphaOpaque;
  image->open[i] = 0;
  if (image->colorsTotal <= i) image->colorsTotal = i + 1;
}

}  // namespace picture
