// A button that shows a picture, up or pressed, and takes the keyboard
// focus in its dialog.
#pragma once

#include "installer/toolkit/OButton.h"

class ODrawButton : public OButton {
 public:
  ~ODrawButton() override;
  OAppWin* _Container = nullptr;
  int focus = 0;
  Pixmap PicPixmap_Up = 0, PicPixmap_Down = 0;

  void Create(OAppWin* container, int x, int y, unsigned width, unsigned height, OPicture up, OPicture down,
              int (*button_action)(int), int data);
  // 0 draws the button up, 1 pressed.
  void DrawButton(int pressed);
  // Mode 0 gives target the focus, mode 1 takes it away.
  void FocusWindow(int mode, ODrawButton* target);
  void Handler() override;

 private:
  void Activate();
  void MoveFocusByTab(bool backwards);
  void MoveFocusByArrow(bool backwards);
};
