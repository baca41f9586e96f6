/*
 * Picture buttons of a dialog: each records itself in its container's button array, draws itself
 * up or pressed, and moves the keyboard focus among the container's buttons and text fields. Focus
 * goes through FocusWindow, which grabs the keyboard for the focused button and marks it with a
 * dashed rectangle, while the container remembers its index in which_button. A press draws the
 * button pressed and the release runs the action, whether it comes from the mouse or from Space or
 * Return.
 */
#include "installer/toolkit/ODrawButton.h"

#include <X11/keysym.h>

#include "installer/toolkit/OContainer.h"
#include "installer/toolkit/OText.h"

namespace {

// Only the top-left part of a picture shows on a button.
constexpr int kShownWidth = 32;
constexpr int kShownHeight = 38;

}  // namespace

ODrawButton::~ODrawButton() {
  if (!theDisp) return;
  if (PicPixmap_Up) XFreePixmap(theDisp, PicPixmap_Up);
  if (PicPixmap_Down) XFreePixmap(theDisp, PicPixmap_Down);
}

void ODrawButton::Create(OAppWin* container, int x_pos, int y_pos, unsigned w, unsigned h, OPicture up,
                         OPicture down, int (*button_action)(int), int data) {
  _Container = container;
  focus = 0;
  OButton::Create(container, x_pos, y_pos, w, h, container->FgColor, container->BgColor, nullptr, button_action,
                  data);
  PicPixmap_Up = CreatePicture(up);
  PicPixmap_Down = CreatePicture(down);
  if (container->total_button < kMaxChildren) container->_ButtonWindow[container->total_button++] = this;
}

void ODrawButton::DrawButton(int pressed) {
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // On a one-bit display the pressed state is only a 5-pixel frame inset by 5, drawn over what is
  // already there, with no picture or bevel.
  if (pressed && theDepth == 1) {
    Pen(FgColor, 5);
    XDrawRectangle(theDisp, xid, theGC, 5, 5, width - 10, height - 10);
    Pen(FgColor, 1);
    return;
  }
  XSetForeground(theDisp, theGC, pressed ? Up : Normal);
  XFillRectangle(theDisp, xid, theGC, 0, 0, width + 1, height + 1);
  const Pixmap picture = pressed ? PicPixmap_Down : PicPixmap_Up;
  // The shown part is centred: a 48 x 50 button puts it at (8, 6).
  if (picture)
    XCopyArea(theDisp, picture, xid, theGC, 0, 0, kShownWidth, kShownHeight, (w - kShownWidth) / 2,
              (h - kShownHeight) / 2);
  // Raised when up, sunken when pressed.
  Pen(pressed ? Up : Down, 1);
  XDrawLine(theDisp, xid, theGC, 0, h, w, h);
  XDrawLine(theDisp, xid, theGC, w, 0, w, h);
  Pen(pressed ? Down : Up, 1);
  XDrawLine(theDisp, xid, theGC, 0, 0, w, 0);
  XDrawLine(theDisp, xid, theGC, 0, 0, 0, h);
}

void ODrawButton::FocusWindow(int mode, ODrawButton* target) {
  if (!target) return;
  // Taking the focus away redraws the button up, which also erases the dashed focus rectangle.
  if (mode == 1) {
    target->focus = 0;
    XUngrabKey(theDisp, AnyKey, AnyModifier, target->xid);
    target->DrawButton(0);
    return;
  }
  OAppWin* container = target->_Container;
  // Any mode other than 1 gives the focus; all other fields and buttons lose it first.
  container->DropFocusExcept(target);
  target->focus = 1;
  const int index = container->IndexOfButton(target);
  if (index >= 0) container->which_button = index;
  XGrabKeyboard(theDisp, target->xid, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  XSetForeground(theDisp, theGC, blackC);
  XSetLineAttributes(theDisp, theGC, 1, LineOnOffDash, CapButt, JoinMiter);
  XDrawRectangle(theDisp, target->xid, theGC, 5, 5, target->width - 10, target->height - 10);
  XSetLineAttributes(theDisp, theGC, 1, LineSolid, CapButt, JoinMiter);
}

void ODrawButton::Activate() {
  DrawButton(0);
  FocusWindow(0, this);
  XFlush(theDisp);
  // The action may end the dialog: nothing of this button is used after it.
  if (action) action(action_args);
}

// Forward goes to the next button, past the last button to the first text field, or back to the
// first button when there are no fields. Backwards mirrors this with the last text field and the
// last button. Leaving for a text field resets which_button to 0.
void ODrawButton::MoveFocusByTab(bool backwards) {
  OAppWin* c = _Container;
  const int index = c->IndexOfButton(this);
  FocusWindow(1, this);
  if (backwards) {
    if (index > 0) {
      FocusWindow(0, c->_ButtonWindow[index - 1]);
    } else if (c->total_text > 0) {
      OText* last = c->_TextWindow[c->total_text - 1];
      c->which_button = 0;
      last->FocusWindow(0, last);
    } else {
      FocusWindow(0, c->_ButtonWindow[c->total_button - 1]);
    }
    return;
  }
  if (index + 1 < c->total_button) {
    FocusWindow(0, c->_ButtonWindow[index + 1]);
  } else if (c->total_text > 0) {
    c->which_button = 0;
    c->_TextWindow[0]->FocusWindow(0, c->_TextWindow[0]);
  } else {
    FocusWindow(0, c->_ButtonWindow[0]);
  }
}

void ODrawButton::MoveFocusByArrow(bool backwards) {
  OAppWin* c = _Container;
  const int count = c->total_button;
  const int index = c->IndexOfButton(this);
  FocusWindow(1, this);
  // Wraps around: backwards from index 0 of 3 buttons gives (0 + 3 - 1) % 3 = 2.
  const int next = backwards ? (index + count - 1) % count : (index + 1) % count;
  FocusWindow(0, c->_ButtonWindow[next]);
}

void ODrawButton::Handler() {
  theEvent.xany.window = xid;
  switch (theEvent.type) {
    case Expose:
      if (theEvent.xexpose.count != 0) return;
      DrawButton(0);
      // With no text fields, the first button takes the focus when it is shown. A button that
      // already holds the focus draws its focus rectangle again, which DrawButton has just painted
      // over.
      if (_Container->total_text == 0 && _Container->_ButtonWindow[0] == this) {
        FocusWindow(0, this);
      } else if (focus) {
        FocusWindow(0, this);
      }
      return;
    case ButtonPress:
      // The remembered button loses its focus, and with it its dashed rectangle, before this one
      // is drawn pressed; the release then gives the focus to this button.
      if (_Container->total_button > 0) FocusWindow(1, _Container->_ButtonWindow[_Container->which_button]);
      DrawButton(1);
      return;
    case ButtonRelease:
      Activate();
      return;
    case KeyPress: {
      const KeySym key = XLookupKeysym(&theEvent.xkey, 0);
      if (key == XK_space || key == XK_Return) DrawButton(1);
      if (key == XK_Tab) OTabBackwards();
      return;
    }
    case KeyRelease: {
      const KeySym key = XLookupKeysym(&theEvent.xkey, 0);
      if (key == XK_space || key == XK_Return) {
        Activate();
      } else if (key == XK_Tab || key == XK_ISO_Left_Tab) {
        MoveFocusByTab(OTabBackwards());
      } else if (key == XK_Left || key == XK_Right) {
        MoveFocusByArrow(key == XK_Left);
      }
      return;
    }
    default:
      return;
  }
}
