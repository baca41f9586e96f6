// A check box: flips on a click, takes no keyboard focus.
#pragma once

#include "installer/toolkit/OWindow.h"

class OAppWin;

class OToggle : public OWindow {
 public:
  ~OToggle() override;
  int state = NO;
  Pixmap PicPixmap_Up = 0, PicPixmap_Down = 0;  // off, on

  void Create(OAppWin* container, int x, int y, unsigned width, unsigned height, unsigned long fg, unsigned long bg,
              int initial_state);
  // 18 x 18 in the container's colours.
  void Create(OAppWin* container, int x, int y, int initial_state);
  void DrawToggle();
  void Handler() override;
};
