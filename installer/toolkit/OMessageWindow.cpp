/*
 * Message windows write each line of their table on the last Expose event, at x 5 and y 5 + 20 *
 * i, so the third line sits at y 45.
 */
#include "installer/toolkit/OMessageWindow.h"

#include <cstring>

#include "installer/toolkit/OContainer.h"
#include "installer/toolkit/zelout_x11.h"

void OMessageWindow::Create(OAppWin* container, int x_pos, int y_pos, unsigned w, unsigned h,
                            const char* const* table) {
  message = table;
  width = w;
  height = h;
  FgColor = container->FgColor;
  BgColor = container->BgColor;
  bdwidth = 0;
  CreateWidgetWindow(container->xid, x_pos, y_pos, w, h, blackC, ExposureMask);
}

void OMessageWindow::SetInfoString() {
  XSetForeground(theDisp, theGC, blackC);
  XSetBackground(theDisp, theGC, BgColor);
  // A null table draws nothing; the loop stops at the first null entry.
  for (int i = 0; message && message[i]; ++i) {
    const auto* line = reinterpret_cast<const unsigned char*>(message[i]);
    Writef(xid, theGC, 5, 5 + 20 * i, line, static_cast<int>(strlen(message[i])));
  }
  XFlush(theDisp);
}

void OMessageWindow::Handler() {
  if (theEvent.type == Expose && theEvent.xexpose.count == 0) SetInfoString();
}
