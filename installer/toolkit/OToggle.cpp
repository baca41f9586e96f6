/*
 * Toggles are two-state switches that record themselves in their container's toggle array, show
 * the off or on picture, and flip on each mouse press.
 */
#include "installer/toolkit/OToggle.h"

#include "installer/toolkit/OArt.h"
#include "installer/toolkit/OContainer.h"

namespace {

constexpr unsigned kToggleSize = 18;

}  // namespace

OToggle::~OToggle() {
  if (!theDisp) return;
  if (PicPixmap_Up) XFreePixmap(theDisp, PicPixmap_Up);
  if (PicPixmap_Down) XFreePixmap(theDisp, PicPixmap_Down);
}

void OToggle::Create(OAppWin* container, int x_pos, int y_pos, unsigned w, unsigned h, unsigned long fg,
                     unsigned long bg, int initial_state) {
  // Any nonzero initial state counts as YES.
  state = initial_state ? YES : NO;
  SetPressableFace(w, h, fg, bg);
  // The window is 2 pixels larger each way than the face, so the default size of 18 gives 20 x 20.
  CreateWidgetWindow(container->xid, x_pos, y_pos, w + 2, h + 2, fg,
                     ExposureMask | ButtonPressMask | ButtonReleaseMask);
  PicPixmap_Up = CreatePicture(toggle_off_xpm);
  PicPixmap_Down = CreatePicture(toggle_on_xpm);
  // A toggle past the 20th is created but left out of the array.
  if (container->total_toggle < kMaxChildren) container->_ToggleWindow[container->total_toggle++] = this;
}

void OToggle::Create(OAppWin* container, int x_pos, int y_pos, int initial_state) {
  Create(container, x_pos, y_pos, kToggleSize, kToggleSize, container->FgColor, container->BgColor, initial_state);
}

void OToggle::DrawToggle() {
  XSetForeground(theDisp, theGC, Normal);
  XFillRectangle(theDisp, xid, theGC, 0, 0, width + 2, height + 2);
  const Pixmap picture = state == YES ? PicPixmap_Down : PicPixmap_Up;
  if (picture) XCopyArea(theDisp, picture, xid, theGC, 0, 0, width, height, 0, 0);
}

void OToggle::Handler() {
  theEvent.xany.window = xid;
  if (theEvent.type == ButtonPress) {
    // Only the press flips the state; the release, though selected, changes nothing.
    state = state == YES ? NO : YES;
    DrawToggle();
  } else if (theEvent.type == Expose && theEvent.xexpose.count == 0) {
    DrawToggle();
  }
}
