/*
 * Title bars keep their own copy of the title, fill themselves with navy, write the title in white
 * at x 27, and draw the icon bitmap after every Expose event.
 */
#include "installer/toolkit/OTitle.h"

#include <cstring>

#include "installer/toolkit/OArt.h"
#include "installer/toolkit/OTitleWindow.h"
#include "installer/toolkit/zelout_x11.h"

OTitle::~OTitle() { delete[] title; }

void OTitle::Create(OTitleWindow* title_window, const char* title_text) {
  // title_text must not be null; OCreateAppWin passes an empty string in its place.
  const size_t length = strlen(title_text);
  char* copy = new char[length + 1];
  memcpy(copy, title_text, length + 1);
  delete[] title;
  title = copy;
  width = title_window->width > 6 ? title_window->width - 6 : 1;
  height = 22;
  FgColor = Color("white");
  BgColor = navyC;
  bdwidth = 0;
  CreateWidgetWindow(title_window->xid, 3, 3, width, height, blackC, ExposureMask);
  // The bar alone keeps its place in its own fields.
  x = y = 3;
}

void OTitle::Handler() {
  if (theEvent.type != Expose) return;
  if (theEvent.xexpose.count == 0) {
    XSetForeground(theDisp, theGC, BgColor);
    XFillRectangle(theDisp, xid, theGC, 0, 0, width, height);
    XSetForeground(theDisp, theGC, FgColor);
    XSetBackground(theDisp, theGC, BgColor);
    // In the 22-pixel bar the text starts at y (22 - 18) / 2 + 3 = 5.
    const int text_y = (static_cast<int>(height) - 18) / 2 + 3;
    Writef(xid, theGC, 27, text_y, reinterpret_cast<const unsigned char*>(title), static_cast<int>(strlen(title)));
  }
  // The icon is drawn on every Expose, not only on the last of a run.
  DrawIcon();
}

void OTitle::DrawIcon() {
  // The bitmap is made anew for each drawing and freed right after.
  Pixmap icon = XCreateBitmapFromData(theDisp, xid, reinterpret_cast<const char*>(title_icon_bits), kTitleIconSize,
                                      kTitleIconSize);
  if (!icon) return;
  // Set bits in the bar's colour, clear bits in the title's.
  XSetForeground(theDisp, theGC, BgColor);
  XSetBackground(theDisp, theGC, FgColor);
  const int at = (static_cast<int>(height) - kTitleIconSize) / 2;
  XCopyPlane(theDisp, icon, xid, theGC, 0, 0, kTitleIconSize, kTitleIconSize, at, at, 1);
  XFreePixmap(theDisp, icon);
}
