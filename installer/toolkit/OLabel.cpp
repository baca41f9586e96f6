/*
 * Labels draw one line of text on a dialog face, either centred or at a position set by
 * Set_Label_String, and redraw it on the last of each run of Expose events.
 */
#include "installer/toolkit/OLabel.h"

#include <algorithm>
#include <cstring>

#include "installer/toolkit/OContainer.h"
#include "installer/toolkit/zelout_x11.h"

void OLabel::Create(OAppWin* container, int x_pos, int y_pos, unsigned w, unsigned h, const char* text) {
  label = text ? text : "";
  width = w;
  height = h;
  FgColor = container->FgColor;
  BgColor = container->BgColor;
  bdwidth = 0;
  CreateWidgetWindow(container->xid, x_pos, y_pos, w, h, blackC, ExposureMask | KeyPressMask | ButtonPressMask);
}

void OLabel::Create(OAppWin* container, int x_pos, int y_pos, unsigned w, const char* text) {
  // The width allows 8 pixels per byte plus two more characters: "abc" needs (3 + 2) * 8 = 40.
  const unsigned room = (static_cast<unsigned>(strlen(text ? text : "")) + 2) * 8;
  Create(container, x_pos, y_pos, std::max(w, room), 28, text);
}

void OLabel::Create(OAppWin* container, int x_pos, int y_pos, const char* text) {
  Create(container, x_pos, y_pos, (static_cast<unsigned>(strlen(text ? text : "")) + 2) * 8, 28, text);
}

void OLabel::Set_Label_String(int text_x, int text_y, const char* text) {
  label = text ? text : "";
  text_x_ = text_x;
  text_y_ = text_y;
  Draw();
  XFlush(theDisp);
}

void OLabel::Draw() {
  XSetForeground(theDisp, theGC, BgColor);
  XFillRectangle(theDisp, xid, theGC, 0, 0, width, height);
  const int length = static_cast<int>(label.size());
  int text_x = text_x_, text_y = text_y_;
  // Centring counts bytes at 8 pixels each and a text height of 14: 5 bytes in a 100 x 28 label
  // start at (30, 7). Passing a negative x to Set_Label_String brings centring back.
  if (text_x < 0) {
    text_x = (static_cast<int>(width) - 8 * length) / 2;
    text_y = (static_cast<int>(height) - 14) / 2;
  }
  XSetForeground(theDisp, theGC, blackC);
  XSetBackground(theDisp, theGC, BgColor);
  Writef(xid, theGC, text_x, text_y, reinterpret_cast<const unsigned char*>(label.c_str()), length);
}

void OLabel::Handler() {
  if (theEvent.type == Expose && theEvent.xexpose.count == 0) Draw();
}
