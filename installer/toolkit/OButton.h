// A push button window: the base of the picture buttons.
#pragma once

#include "installer/toolkit/OWindow.h"

class OAppWin;

class OButton : public OWindow {
 public:
  const char* label = nullptr;
  int (*action)(int) = nullptr;
  int action_args = 0;

  // The window is (width + 1) x (height + 1), border 0.
  void Create(OWindow* container, int x, int y, unsigned width, unsigned height, unsigned long fg, unsigned long bg,
              const char* label_text, int (*button_action)(int), int data);
  void SetAction(int (*button_action)(int), int data);
};
