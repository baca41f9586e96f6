// Test driver: draws text with Writef into a window on the display named by
// DISPLAY, as a message window draws its lines (line i at (5, 5 + 20 * i),
// black on white), reads the window back with XGetImage and writes it as a
// PBM picture on standard output, sized as hangul-render sizes its pictures.
//
//   writef-probe [--wide | --on-black] TEXT
//
// TEXT is UTF-8, turned into the installer's byte strings; with --wide each
// line is drawn through the 16-bit Writef (after char2int); with --on-black
// the window is painted black before the text is drawn, to show which
// pixels the glyphs cover.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "installer/hangul/johab.h"
#include "installer/toolkit/xstate.h"
#include "installer/hangul/zelout.h"
#include "installer/toolkit/zelout_x11.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(johab::Utf8ToBytes(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

void WaitFor(Window window, int type) {
  XEvent event;
  do XWindowEvent(theDisp, window, StructureNotifyMask | ExposureMask, &event);
  while (event.type != type);
}

}  // namespace

int main(int argc, char** argv) {
  const bool wide = argc == 3 && std::strcmp(argv[1], "--wide") == 0;
  const bool onBlack = argc == 3 && std::strcmp(argv[1], "--on-black") == 0;
  if (argc != 2 && !wide && !onBlack) {
    std::fputs("usage: writef-probe [--wide | --on-black] TEXT\n", stderr);
    return 2;
  }
  theDisp = XOpenDisplay(nullptr);
  if (!theDisp) {
    std::fputs("writef-probe: cannot open the display\n", stderr);
    return 1;
  }
  theScreen = DefaultScreen(theDisp);
  InitHanDll();

  const std::vector<std::string> lines = Lines(argv[argc - 1]);
  int widest = 0;
  for (const std::string& line : lines) {
    const int w = HanGetTextWidth(reinterpret_cast<const unsigned char*>(line.c_str()), static_cast<int>(line.size()));
    if (w > widest) widest = w;
  }
  const int width = widest + 10, height = 20 * static_cast<int>(lines.size()) + 10;

  XSetWindowAttributes attributes;
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(theDisp, theScreen);
  const Window window = XCreateWindow(theDisp, RootWindow(theDisp, theScreen), 0, 0, width, height, 0,
                                      CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixel, &attributes);
  XSelectInput(theDisp, window, StructureNotifyMask | ExposureMask);
  XMapWindow(theDisp, window);
  WaitFor(window, Expose);

  GC gc = XCreateGC(theDisp, window, 0, nullptr);
  XSetForeground(theDisp, gc, BlackPixel(theDisp, theScreen));
  if (onBlack) XFillRectangle(theDisp, window, gc, 0, 0, width, height);
  XSetBackground(theDisp, gc, WhitePixel(theDisp, theScreen));
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(lines[i].c_str());
    const int y = 5 + 20 * static_cast<int>(i);
    if (wide) {
      std::vector<unsigned short> text(lines[i].size() + 1);
      char2int(bytes, text.data(), static_cast<int>(text.size()));
      Writef(window, gc, 5, y, text.data(), hstrlen(text.data()));
    } else {
      Writef(window, gc, 5, y, bytes, static_cast<int>(lines[i].size()));
    }
  }
  XSync(theDisp, False);

  XImage* image = XGetImage(theDisp, window, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) {
    std::fputs("writef-probe: XGetImage failed\n", stderr);
    return 1;
  }
  const unsigned long black = BlackPixel(theDisp, theScreen);
  std::printf("P4\n%d %d\n", width, height);
  std::vector<unsigned char> row((width + 7) / 8);
  for (int y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < width; ++x)
      if (XGetPixel(image, x, y) == black) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    std::fwrite(row.data(), 1, row.size(), stdout);
  }
  XDestroyImage(image);
  XFreeGC(theDisp, gc);
  XDestroyWindow(theDisp, window);
  XCloseDisplay(theDisp);
  CloseHanDll();
  return 0;
}
