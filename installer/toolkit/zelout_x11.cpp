// Drawing the built-in fonts on X: one depth-1 image, pointed at each glyph
// cell in turn and put with the GC's foreground and background.
#include "installer/toolkit/zelout_x11.h"

#include "installer/toolkit/xstate.h"
#include "installer/hangul/zelout.h"

namespace {

constexpr int kCellWidth = 16;
constexpr int kCellRows = 14;
constexpr int kRowBytes = 2;

XImage* ximg = nullptr;  // created on first use, kept until the process ends

struct Target {
  Window window;
  GC gc;
  int x;
  int y;
};

void PutGlyph(void* context, int x, const unsigned char* cell, int width) {
  const Target& t = *static_cast<const Target*>(context);
  if (width <= 0) return;
  if (!ximg) {
    ximg = XCreateImage(theDisp, DefaultVisual(theDisp, theScreen), 1, XYBitmap, 0, nullptr,
                        kCellWidth, kCellRows, 8, kRowBytes);
    if (!ximg) return;
    ximg->byte_order = MSBFirst;
    ximg->bitmap_bit_order = MSBFirst;
  }
  // XPutImage only reads the image data.
  ximg->data = const_cast<char*>(reinterpret_cast<const char*>(cell));
  XPutImage(theDisp, t.window, t.gc, ximg, 0, 0, t.x + x, t.y, static_cast<unsigned>(width), kCellRows);
  ximg->data = nullptr;
}

}  // namespace

void Writef(Window window, GC gc, int x, int y, const unsigned char* text, int count) {
  Target target{window, gc, x, y};
  WalkText(text, count, PutGlyph, &target);
}

void Writef(Window window, GC gc, int x, int y, const unsigned short* text, int count) {
  Target target{window, gc, x, y};
  WalkText(text, count, PutGlyph, &target);
}
