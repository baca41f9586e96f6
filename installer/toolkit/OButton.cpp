/*
 * Sets up a push button: stores its label and its callback with the int passed to it, draws its
 * face, then opens its window for exposure and mouse presses.
 */
#include "installer/toolkit/OButton.h"

void OButton::Create(OWindow* container, int x_pos, int y_pos, unsigned w, unsigned h, unsigned long fg,
                     unsigned long bg, const char* label_text, int (*button_action)(int), int data) {
  label = label_text;
  action = button_action;
  action_args = data;
  SetPressableFace(w, h, fg, bg);
  CreateWidgetWindow(container->xid, x_pos, y_pos, w + 1, h + 1, fg,
                     ExposureMask | ButtonPressMask | ButtonReleaseMask);
}

// Rebinds the callback without remaking the window.
void OButton::SetAction(int (*button_action)(int), int data) {
  action = button_action;
  action_args = data;
}
