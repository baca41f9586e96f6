// Drawing the installer's text on X with the built-in fonts: glyphs are
// drawn opaque in the GC's foreground and background, top-left at (x, y).
#pragma once

#include <X11/Xlib.h>

void Writef(Window window, GC gc, int x, int y, const unsigned char* text, int count);
void Writef(Window window, GC gc, int x, int y, const unsigned short* text, int count);
