/*
 * Manages a container window that owns its child widgets in counted arrays (message windows,
 * labels, text fields, drawn buttons, toggles) plus an optional title window. Create resets the
 * counts, and which_text and which_button pick the child that MapWindow gives the focus, a text
 * field before any button. UnmapWindow takes that focus back before hiding the title. The
 * destructor unregisters every child before deleting any, then frees all and zeroes the counts.
 * IndexOfText and IndexOfButton map a child back to its slot.
 */
#include "installer/toolkit/OContainer.h"

#include "installer/toolkit/ODrawButton.h"
#include "installer/toolkit/OLabel.h"
#include "installer/toolkit/OMessageWindow.h"
#include "installer/toolkit/OText.h"
#include "installer/toolkit/OTitle.h"
#include "installer/toolkit/OTitleWindow.h"
#include "installer/toolkit/OToggle.h"

namespace {

template <typename Widget>
void ForgetAll(Widget* const* children, int count) {
  for (int i = 0; i < count; ++i)
    if (children[i]) children[i]->Unregister();
}

template <typename Widget>
void FreeAll(Widget** children, int& count) {
  for (int i = 0; i < count; ++i) {
    delete children[i];
    children[i] = nullptr;
  }
  // With the count at zero a second call does nothing.
  count = 0;
}

}  // namespace

OAppWin::~OAppWin() {
  // Events already queued for these windows must find no object.
  ForgetAll(_MessageWindow, total_message);
  ForgetAll(_LabelWindow, total_label);
  ForgetAll(_TextWindow, total_text);
  ForgetAll(_ButtonWindow, total_button);
  ForgetAll(_ToggleWindow, total_toggle);
  if (_TitleWindow) {
    if (_TitleWindow->_Title) _TitleWindow->_Title->Unregister();
    _TitleWindow->Unregister();
    // theDisp is checked because the display may already be closed when a container is destroyed.
    if (theDisp) XDestroyWindow(theDisp, _TitleWindow->xid);
  }
  FreeAll(_MessageWindow, total_message);
  FreeAll(_LabelWindow, total_label);
  FreeAll(_TextWindow, total_text);
  FreeAll(_ButtonWindow, total_button);
  FreeAll(_ToggleWindow, total_toggle);
  delete _TitleWindow;
  _TitleWindow = nullptr;
}

void OAppWin::Create(OWindow* parent_win, int x_pos, int y_pos, unsigned w, unsigned h) {
  // Only the counters are reset; which_text and which_button start at the first child.
  total_message = total_label = total_text = which_text = total_button = which_button = total_toggle = 0;
  width = w;
  height = h;
  FgColor = parent_win->FgColor;
  BgColor = parent_win->BgColor;
  bdwidth = 0;
  parent = parent_win->xid;
  Up = whiteC;
  Down = gray50C;
  // The container draws nothing itself and is not registered: its events
  // are dropped.
  xid = XCreateSimpleWindow(theDisp, parent, x_pos, y_pos, w, h, 0, blackC, BgColor);
  XSelectInput(theDisp, xid, ExposureMask | KeyPressMask | ButtonPressMask);
  XMapWindow(theDisp, xid);
}

void OAppWin::MapWindow() {
  if (_TitleWindow) _TitleWindow->MapWindow();
  if (total_text > 0) {
    // FocusWindow(0, ...) gives focus and FocusWindow(1, ...) takes it away, as DropFocusExcept
    // shows by passing 1 to focused widgets.
    OText* field = _TextWindow[which_text];
    field->FocusWindow(0, field);
  } else if (total_button > 0) {
    ODrawButton* button = _ButtonWindow[which_button];
    button->FocusWindow(0, button);
  }
}

void OAppWin::UnmapWindow() {
  if (total_text > 0) {
    OText* field = _TextWindow[which_text];
    field->FocusWindow(1, field);
  } else if (total_button > 0) {
    ODrawButton* button = _ButtonWindow[which_button];
    button->FocusWindow(1, button);
  }
  // The reverse of MapWindow's order: focus is dropped while the title is still shown.
  if (_TitleWindow) _TitleWindow->UnmapWindow();
}

void OAppWin::DropFocusExcept(const OWindow* keep) {
  for (int i = 0; i < total_text; ++i) {
    OText* field = _TextWindow[i];
    // keep, when it is one of ours, keeps its focus; a null keep drops it from all.
    if (field->focus && field != keep) field->FocusWindow(1, field);
  }
  for (int i = 0; i < total_button; ++i) {
    ODrawButton* button = _ButtonWindow[i];
    if (button->focus && button != keep) button->FocusWindow(1, button);
  }
}

// A linear scan; -1 when the field is not one of this container's.
int OAppWin::IndexOfText(const OText* text) const {
  for (int i = 0; i < total_text; ++i)
    if (_TextWindow[i] == text) return i;
  return -1;
}

int OAppWin::IndexOfButton(const ODrawButton* button) const {
  for (int i = 0; i < total_button; ++i)
    if (_ButtonWindow[i] == button) return i;
  return -1;
}
