// Rasterises glyphs of a TrueType font as one-bit bitmaps with the font's
// own hinting, at separate horizontal and vertical pixel sizes: the helper
// of tools/derive_font.py, which squeezes letters into the boxes the
// installer's jamo pieces need. Not part of the build; compile it by hand:
//   g++ -O2 -o /tmp/ttf_mono tools/ttf_mono.cpp $(pkg-config --cflags --libs freetype2)
// Reads "codepoint xppem yppem" lines on standard input and answers each with
// "width rows left top advance" and then one line of '#' and '.' per row.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FONT.ttf < requests\n", argv[0]);
    return 2;
  }
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
    std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
    return 1;
  }
  unsigned long code;
  unsigned xppem, yppem;
  while (std::scanf("%lu %u %u", &code, &xppem, &yppem) == 3) {
    if (FT_Set_Pixel_Sizes(face, xppem, yppem) ||
        FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) {
      std::printf("0 0 0 0 0\n");
      std::fflush(stdout);
      continue;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    std::printf("%u %u %d %d %ld\n", bitmap.width, bitmap.rows, face->glyph->bitmap_left,
                face->glyph->bitmap_top, static_cast<long>(face->glyph->advance.x >> 6));
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
      for (unsigned col = 0; col < bitmap.width; ++col)
        std::putchar(line[col >> 3] & (0x80 >> (col & 7)) ? '#' : '.');
      std::putchar('\n');
    }
    std::fflush(stdout);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return 0;
}
